#include "strided_tables.h"

#include <vector>

#include "image/big_endian.h"
#include "leading_longs.h"
#include "table_entries.h"

namespace corvalis::m68k {

namespace {

// Structures of a pointer and a byte are 6 bytes (words align longs); past
// 64 bytes a row holds so much else that a column says little.
constexpr std::size_t kNarrowest = 6;
constexpr std::size_t kWidest = 64;
// Rows whose field was no entry before: fewer may be chance.
constexpr unsigned kRows = 4;
// Empty fields a column bridges in a row.
constexpr unsigned kNullsInRow = 2;
// Rows one column takes at most, so that a fill of pointer-like values read
// from every offset in it costs a bounded time per offset; a longer array
// goes on as a column of its own.
constexpr unsigned kMostRows = 1024;

enum class Leads : std::uint8_t { Nowhere, Routine, Text };

// JSR, JMP, PEA and LEA of an absolute long, MOVE.L and MOVEA.L of an
// immediate to a register or the stack.
bool takesLong(unsigned word) {
  return word == 0x4EB9 || word == 0x4EF9 || word == 0x4879 || word == 0x2F3C ||
         (word & 0xF1FF) == 0x41F9 || (word & 0xF1FF) == 0x203C || (word & 0xF1FF) == 0x207C;
}

class Columns {
 public:
  Columns(const TableEntries& entries, const CodeMap& map) : entries_(entries), map_(map) {}

  // Where the field at `at` leads, when it is a pointer at all: not the
  // base, more often a number there, nor the operand of an instruction, as
  // in a row of calls or of loads the sweep did not reach.
  Leads leads(std::size_t at, std::uint32_t& target, EntryKind& kind) const {
    kind = entries_.kind(at, target, true);
    if (kind != EntryKind::Pointer && kind != EntryKind::Tail) return Leads::Nowhere;
    if (target == 0 || (at >= 2 && takesLong(word16(&entries_.image()[at - 2])))) {
      return Leads::Nowhere;
    }
    if (map_.hasRoutines() && map_.isRoutine(target)) return Leads::Routine;
    return entries_.isString(target) ? Leads::Text : Leads::Nowhere;
  }

  // The rows of the column from `at` at `stride` whose fields lead the same
  // way as at `at`, from its first row to its last; no new rows when its
  // first rows all hold one value, a number or a fill more often than a
  // pointer.
  struct Column {
    std::size_t last = 0;
    unsigned fresh = 0;  // rows whose field is no long entry yet
  };
  Column follow(std::size_t at, std::size_t stride, Leads way, std::uint32_t first) const {
    Column column{at, 1};
    bool varied = false;
    unsigned rows = 1;
    unsigned nulls = 0;
    for (std::size_t row = at + stride; row + 4 <= entries_.size() && rows < kMostRows;
         row += stride) {
      std::uint32_t target = 0;
      EntryKind kind = EntryKind::None;
      if (leads(row, target, kind) == way) {
        varied = varied || target != first;
        if (++rows == kRows && !varied) return {};
        if (!map_.isLongEntry(row)) ++column.fresh;
        column.last = row;
        nulls = 0;
      } else if (kind != EntryKind::Null || ++nulls > kNullsInRow) {
        break;
      }
    }
    if (!varied) return {};
    return column;
  }

 private:
  const TableEntries& entries_;
  const CodeMap& map_;
};

}  // namespace

void markStridedTables(std::span<const std::uint8_t> image, std::uint32_t base, CodeMap& map) {
  const TableEntries entries(image, base, map);
  const Columns columns(entries, map);
  // A column's first row is a pointer, so it lies where a long may lead
  // into the image.
  forEachLeadingLongs(image, base, 1, [&](const std::size_t at) {
    if (map.isLongEntry(at)) return;
    std::uint32_t first = 0;
    EntryKind kind = EntryKind::None;
    const Leads way = columns.leads(at, first, kind);
    if (way == Leads::Nowhere) return;
    // The stride with the most rows: a multiple of the true one finds fewer.
    Columns::Column best;
    std::size_t bestStride = 0;
    for (std::size_t stride = kNarrowest; stride <= kWidest; stride += 2) {
      const Columns::Column column = columns.follow(at, stride, way, first);
      if (column.fresh > best.fresh) {
        best = column;
        bestStride = stride;
      }
    }
    if (best.fresh < kRows) return;
    map.markTable(static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(best.last + 3));
    for (std::size_t row = at; row <= best.last; row += bestStride) {
      std::uint32_t target = 0;
      if (columns.leads(row, target, kind) == way)
        map.markLongEntry(static_cast<std::uint32_t>(row));
    }
  });
}

}  // namespace corvalis::m68k
