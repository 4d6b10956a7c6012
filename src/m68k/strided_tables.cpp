#include "strided_tables.h"

#include <algorithm>
#include <array>
#include <bit>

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
// Empty fields a column bridges in a row, once its first rows are pointers.
constexpr unsigned kNullsInRow = 2;
constexpr unsigned kFirstRows = 3;
// Rows one column takes at most, so that a fill of pointer-like values read
// from every offset in it costs a bounded time per offset; a longer array
// goes on as a column of its own.
constexpr unsigned kMostRows = 1024;
// Places whose targets are fetched ahead.
constexpr std::size_t kWaiting = 16;

enum class Leads : std::uint8_t { Nowhere, Routine, Text };

// JSR, JMP, PEA and LEA of an absolute long, MOVE.L and MOVEA.L of an
// immediate to a register or the stack.
bool takesLong(unsigned word) {
  return word == 0x4EB9 || word == 0x4EF9 || word == 0x4879 || word == 0x2F3C ||
         (word & 0xF1FF) == 0x41F9 || (word & 0xF1FF) == 0x203C || (word & 0xF1FF) == 0x207C;
}

class Columns {
 public:
  Columns(const TableEntries& entries, std::uint32_t base, const CodeMap& map)
      : entries_(entries), base_(base), map_(map) {}

  // Where the field at `at` leads, when it is a pointer at all: not the
  // base, more often a number there, nor the operand of an instruction, as
  // in a row of calls or of loads the sweep did not reach.
  Leads leads(std::size_t at, std::uint32_t& target, EntryKind& kind) const {
    // A field in code is no entry: the code map lies at hand, the target
    // does not.
    if (map_.isCode(at) || map_.isCode(at + 2)) {
      kind = EntryKind::None;
      return Leads::Nowhere;
    }
    // Without routines only text can be a column's target: that test is the
    // cheaper, and most longs fail it.
    const std::uint32_t value = long32(&entries_.image()[at]);
    if (!map_.hasRoutines() && value != 0 && value != base_ && !entries_.isString(value - base_)) {
      kind = EntryKind::None;
      return Leads::Nowhere;
    }
    kind = entries_.kind(at, target, true);
    if (kind != EntryKind::Pointer && kind != EntryKind::Tail) return Leads::Nowhere;
    if (target == 0 || (at >= 2 && takesLong(word16(&entries_.image()[at - 2])))) {
      return Leads::Nowhere;
    }
    if (map_.isRoutine(target)) return Leads::Routine;
    return entries_.isString(target) ? Leads::Text : Leads::Nowhere;
  }

  // The strides at which the fields of the next two rows after `at` lead
  // into the image, as the first rows of a column must (bit n: stride
  // kNarrowest + 2n): a test on bytes at hand that spares most longs the
  // reads of their targets, and most columns the strides they cannot have.
  std::uint32_t strides(std::size_t at) const {
    const std::span<const std::uint8_t> image = entries_.image();
    std::uint32_t found = 0;
    for (std::size_t stride = kNarrowest; stride <= kWidest; stride += 2) {
      if (leadsInto(image, at + stride) && leadsInto(image, at + 2 * stride)) {
        found |= std::uint32_t{1} << ((stride - kNarrowest) / 2);
      }
    }
    return found;
  }

  // Whether there is any such stride: the same test, done at the first.
  bool mayStart(std::size_t at) const {
    const std::span<const std::uint8_t> image = entries_.image();
    for (std::size_t stride = kNarrowest; stride <= kWidest; stride += 2) {
      if (leadsInto(image, at + stride) && leadsInto(image, at + 2 * stride)) return true;
    }
    return false;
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
      } else if (kind != EntryKind::Null || rows < kFirstRows || ++nulls > kNullsInRow) {
        break;
      }
    }
    if (!varied) return {};
    return column;
  }

 private:
  // A field whose long is no null and leads into the image.
  bool leadsInto(std::span<const std::uint8_t> image, std::size_t row) const {
    if (row + 4 > image.size()) return false;
    const std::uint32_t value = long32(&image[row]);
    return value != 0 && value - base_ < image.size();
  }

  const TableEntries& entries_;
  std::uint32_t base_;
  const CodeMap& map_;
};

}  // namespace

void markStridedTables(std::span<const std::uint8_t> image, std::uint32_t base, CodeMap& map) {
  const std::atomic<std::size_t> settled = image.size();
  markStridedTables(image, base, map, settled);
}

void markStridedTables(std::span<const std::uint8_t> image, std::uint32_t base, CodeMap& map,
                       const std::atomic<std::size_t>& settled) {
  const TableEntries entries(image, base, map);
  const Columns columns(entries, base, map);
  const bool routines = map.hasRoutines();
  const auto tryColumn = [&](const std::size_t at) {
    // An earlier column may have taken it since it was queued. Then the
    // cheaper test first: with routines, the bytes at hand; without, the
    // text the first row leads to, which few longs do.
    if (map.isLongEntry(at)) return;
    if (routines && !columns.mayStart(at)) return;
    std::uint32_t first = 0;
    EntryKind kind = EntryKind::None;
    const Leads way = columns.leads(at, first, kind);
    if (way == Leads::Nowhere) return;
    std::uint32_t strides = columns.strides(at);
    if (strides == 0) return;
    // The stride with the most rows: a multiple of the true one finds fewer.
    // One whose next two rows lead nowhere has too few.
    Columns::Column best;
    std::size_t bestStride = 0;
    for (; strides != 0; strides &= strides - 1) {
      const std::size_t stride =
          kNarrowest + 2 * static_cast<std::size_t>(std::countr_zero(strides));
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
  };
  // A column's first row is a pointer, so it lies where a long may lead
  // into the image. Each place waits a few turns, in order, while the byte
  // its long leads to is fetched.
  std::array<std::size_t, kWaiting> waiting{};
  std::size_t queued = 0;
  // A column from `at` reads (and marks) rows up to kWidest * kMostRows
  // bytes on; the margin keeps those marks off the words the other thread
  // is still writing.
  constexpr std::size_t kReach = kWidest * kMostRows + 4096;
  std::size_t known = 0;
  forEachLeadingLongs(image, base, 1, [&](const std::size_t at) {
    const std::size_t needed = std::min(at + kReach, image.size());
    while (known < needed) {
      known = settled.load(std::memory_order_acquire);
      if (known < needed) settled.wait(known, std::memory_order_acquire);
    }
    // A long in code or already an entry is none of a new column's: ask the
    // map, at hand, before fetching its target.
    if (map.isCode(at) || map.isCode(at + 2) || map.isLongEntry(at)) return;
    __builtin_prefetch(&image[std::min<std::size_t>(long32(&image[at]) - base, image.size() - 1)]);
    if (queued >= kWaiting) tryColumn(waiting[queued % kWaiting]);
    waiting[queued++ % kWaiting] = at;
  });
  for (std::size_t k = queued > kWaiting ? queued - kWaiting : 0; k < queued; ++k) {
    tryColumn(waiting[k % kWaiting]);
  }
}

}  // namespace corvalis::m68k
