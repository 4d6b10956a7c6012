#include "strided_tables.h"

#include <algorithm>
#include <array>
#include <bit>
#include <optional>
#include <vector>

#include "image/big_endian.h"
#include "image/work_threads.h"
#include "leading_longs.h"
#include "table_entries.h"
#include "table_pieces.h"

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

// A column's rows reach (and mark) at most this far past its first.
constexpr std::size_t kReach = kWidest * kMostRows;

// The long entries a column sees: the map's, and those of the columns
// found before it from `from` up to `end`, kept aside until all pieces
// agree. Their bits come with the first: most pieces have none.
class KnownEntries {
 public:
  KnownEntries(const CodeMap& map, std::size_t from, std::size_t end)
      : map_(map), from_(from & ~std::size_t{1}), words_((end - from_) / 128 + 1) {}

  bool test(std::size_t at) const {
    if (map_.isLongEntry(at)) return true;
    if (bits_.empty() || at < from_) return false;
    const std::size_t word = (at - from_) / 2;
    return word / 64 < words_ && ((bits_[word / 64] >> (word % 64)) & 1) != 0;
  }
  void mark(std::size_t at) {
    if (at < from_) return;
    const std::size_t word = (at - from_) / 2;
    if (word / 64 >= words_) return;
    if (bits_.empty()) bits_.resize(words_, 0);
    bits_[word / 64] |= std::uint64_t{1} << (word % 64);
  }

 private:
  const CodeMap& map_;
  std::size_t from_;
  std::size_t words_;
  std::vector<std::uint64_t> bits_;
};

enum class Leads : std::uint8_t { Nowhere, Routine, Text };

// JSR, JMP, PEA and LEA of an absolute long, MOVE.L and MOVEA.L of an
// immediate to a register or the stack.
bool takesLong(unsigned word) {
  return word == 0x4EB9 || word == 0x4EF9 || word == 0x4879 || word == 0x2F3C ||
         (word & 0xF1FF) == 0x41F9 || (word & 0xF1FF) == 0x203C || (word & 0xF1FF) == 0x207C;
}

class Columns {
 public:
  Columns(const TableEntries& entries, std::uint32_t base, const CodeMap& map,
          const KnownEntries& known)
      : entries_(entries), base_(base), map_(map), known_(known) {}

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
        if (!known_.test(row)) ++column.fresh;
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
  const KnownEntries& known_;
};

// A column found: its rows from `at` to `last` at `stride`, whose entries
// are `count` of its piece's from `firstEntry` on.
struct Column {
  std::uint32_t at = 0;
  std::uint32_t last = 0;
  std::uint32_t stride = 0;
  std::uint32_t firstEntry = 0;
  std::uint32_t count = 0;
  // The same rows, and so the same entries: which rows lead the way the
  // first does depends on the map before the columns alone.
  bool sameRows(const Column& other) const {
    return at == other.at && last == other.last && stride == other.stride;
  }
};

struct PieceColumns {
  std::vector<Column> columns;  // by their first rows
  std::vector<std::uint32_t> entries;
};

class ColumnSearch {
 public:
  ColumnSearch(std::span<const std::uint8_t> image, std::uint32_t base, const CodeMap& map)
      : image_(image), base_(base), map_(map), entries_(image, base, map) {}

  const CodeMap& map() const { return map_; }

  // Tries every place from `from` up to `to` in turn, as long as
  // `before(at)` says to go on, marking each column found in `known` and
  // adding it to `found`; `after(at, column)` hears of each try, null when
  // none was found.
  template <typename Before, typename After>
  void walk(std::size_t from, std::size_t to, KnownEntries& known, PieceColumns& found,
            Before&& before, After&& after) const {
    const Columns columns(entries_, base_, map_, known);
    const bool routines = map_.hasRoutines();
    const auto tryColumn = [&](const std::size_t at) {
      if (!before(at)) return false;
      const Column* column = find(columns, routines, at, known, found);
      after(at, column);
      return true;
    };
    // A column's first row is a pointer, so it lies where a long may lead
    // into the image. Each place waits a few turns, in order, while the byte
    // its long leads to is fetched.
    std::array<std::size_t, kWaiting> waiting{};
    std::size_t queued = 0;
    bool going = true;
    forEachLeadingLongs(image_, base_, 1, from, to, [&](const std::size_t at) {
      // A long in code or already an entry is none of a new column's: ask
      // the map, at hand, before fetching its target.
      if (map_.isCode(at) || map_.isCode(at + 2) || known.test(at)) return true;
      __builtin_prefetch(
          &image_[std::min<std::size_t>(long32(&image_[at]) - base_, image_.size() - 1)]);
      if (queued >= kWaiting) going = tryColumn(waiting[queued % kWaiting]);
      waiting[queued++ % kWaiting] = at;
      return going;
    });
    for (std::size_t k = queued > kWaiting ? queued - kWaiting : 0; going && k < queued; ++k) {
      going = tryColumn(waiting[k % kWaiting]);
    }
  }

 private:
  const Column* find(const Columns& columns, bool routines, std::size_t at, KnownEntries& known,
                     PieceColumns& found) const {
    // An earlier column may have taken it since it was queued. Then the
    // cheaper test first: with routines, the bytes at hand; without, the
    // text the first row leads to, which few longs do.
    if (known.test(at)) return nullptr;
    if (routines && !columns.mayStart(at)) return nullptr;
    std::uint32_t first = 0;
    EntryKind kind = EntryKind::None;
    const Leads way = columns.leads(at, first, kind);
    if (way == Leads::Nowhere) return nullptr;
    std::uint32_t strides = columns.strides(at);
    if (strides == 0) return nullptr;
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
    if (best.fresh < kRows) return nullptr;
    Column column{static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(best.last),
                  static_cast<std::uint32_t>(bestStride),
                  static_cast<std::uint32_t>(found.entries.size()), 0};
    for (std::size_t row = at; row <= best.last; row += bestStride) {
      std::uint32_t target = 0;
      if (columns.leads(row, target, kind) == way) {
        found.entries.push_back(static_cast<std::uint32_t>(row));
        known.mark(row);
        ++column.count;
      }
    }
    found.columns.push_back(column);
    return &found.columns.back();
  }

  std::span<const std::uint8_t> image_;
  std::uint32_t base_;
  const CodeMap& map_;
  TableEntries entries_;
};

// The columns of pieces before `k` with rows from `from` on, each with the
// piece it lies in.
template <typename Visit>
void forEachReaching(const std::vector<PieceColumns>& pieces,
                     const std::vector<std::size_t>& starts, std::size_t k, std::size_t from,
                     Visit&& visit) {
  for (std::size_t piece = k; piece-- > 0 && starts[piece + 1] + kReach > from;) {
    const std::vector<Column>& columns = pieces[piece].columns;
    auto column = std::partition_point(columns.begin(), columns.end(), [from](const Column& c) {
      return std::size_t{c.at} + kReach <= from;
    });
    for (; column != columns.end(); ++column) {
      if (column->last >= from) visit(pieces[piece], *column);
    }
  }
}

// Piece `k` was searched seeing none of the earlier pieces' columns. Where
// one of theirs reaches into it, searches it again seeing them, until every
// column either search found alone ends behind the place; puts what that
// found in place of the piece's own findings up to there.
void mend(const ColumnSearch& search, std::vector<PieceColumns>& pieces,
          const std::vector<std::size_t>& starts, std::size_t k) {
  const std::size_t from = starts[k];
  const std::size_t to = starts[k + 1];
  KnownEntries known(search.map(), from, std::min(to + kReach, starts.back()));
  std::optional<std::size_t> differs;  // the last row of any difference
  const auto differ = [&](const Column& column) {
    differs = std::max<std::size_t>(differs.value_or(0), column.last);
  };
  forEachReaching(pieces, starts, k, from, [&](const PieceColumns& piece, const Column& column) {
    for (std::uint32_t e = 0; e < column.count; ++e)
      known.mark(piece.entries[column.firstEntry + e]);
    differ(column);
  });
  if (!differs) return;
  PieceColumns& piece = pieces[k];
  PieceColumns again;
  std::size_t own = 0;  // the piece's own columns before the place
  std::optional<std::size_t> met;
  search.walk(
      from, to, known, again,
      [&](const std::size_t at) {
        for (; own < piece.columns.size() && piece.columns[own].at < at; ++own) {
          differ(piece.columns[own]);
        }
        if (at > *differs) met = at;
        return !met;
      },
      [&](const std::size_t at, const Column* column) {
        const bool theirs = own < piece.columns.size() && piece.columns[own].at == at;
        if (column != nullptr && theirs && column->sameRows(piece.columns[own])) {
          ++own;
          return;
        }
        if (column != nullptr) differ(*column);
        if (theirs) differ(piece.columns[own++]);
      });
  if (!met) {
    piece = std::move(again);
    return;
  }
  // The piece's own columns from the place on stand, and their entries,
  // now after those found again.
  const std::size_t kept =
      own < piece.columns.size() ? piece.columns[own].firstEntry : piece.entries.size();
  piece.entries.erase(piece.entries.begin(),
                      piece.entries.begin() + static_cast<std::ptrdiff_t>(kept));
  piece.entries.insert(piece.entries.begin(), again.entries.begin(), again.entries.end());
  for (auto column = piece.columns.begin() + static_cast<std::ptrdiff_t>(own);
       column != piece.columns.end(); ++column) {
    column->firstEntry =
        static_cast<std::uint32_t>(column->firstEntry - kept + again.entries.size());
  }
  piece.columns.erase(piece.columns.begin(),
                      piece.columns.begin() + static_cast<std::ptrdiff_t>(own));
  piece.columns.insert(piece.columns.begin(), again.columns.begin(), again.columns.end());
}

void markFound(const std::vector<PieceColumns>& pieces, CodeMap& map) {
  for (const PieceColumns& piece : pieces) {
    for (const Column& column : piece.columns) {
      map.markTable(column.at, column.last + 3);
      for (std::size_t k = column.firstEntry; k < std::size_t{column.firstEntry} + column.count;
           ++k) {
        map.markLongEntry(piece.entries[k]);
      }
    }
  }
}

}  // namespace

void markStridedTables(std::span<const std::uint8_t> image, std::uint32_t base, CodeMap& map,
                       std::span<const std::size_t> cuts) {
  // Each piece is searched seeing only its own columns; then, in order,
  // each is mended where an earlier one's columns reach into it. The
  // marks wait until all agree.
  const std::vector<std::size_t> starts = pieceStarts(image.size(), cuts);
  const std::size_t pieces = starts.size() - 1;
  const ColumnSearch search(image, base, map);
  std::vector<PieceColumns> found(pieces);
  runPieces(pieces, [&](const std::size_t k) {
    KnownEntries known(map, starts[k], std::min(starts[k + 1] + kReach, image.size()));
    search.walk(
        starts[k], starts[k + 1], known, found[k], [](std::size_t) { return true; },
        [](std::size_t, const Column*) {});
  });
  for (std::size_t k = 1; k < pieces; ++k) mend(search, found, starts, k);
  // On one thread, as the runs' marks are.
  markFound(found, map);
}

}  // namespace corvalis::m68k
