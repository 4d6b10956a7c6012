#include "pointer_tables.h"

#include <algorithm>
#include <functional>
#include <optional>

#include "image/big_endian.h"
#include "image/work_threads.h"
#include "leading_longs.h"
#include "strided_tables.h"
#include "table_entries.h"
#include "table_pieces.h"

namespace corvalis::m68k {

namespace {

// Two pointers make a table only when both lead to routines; any three that
// lead to plausible places do.
constexpr unsigned kShortRun = 2;
constexpr unsigned kRun = 3;
// Null entries a run bridges in a row: a table leaves a slot or two empty,
// a longer stretch of zeros is more often what separates two things.
constexpr unsigned kNullsInRow = 2;
// Entries of a run whose targets are fetched ahead.
constexpr std::size_t kAhead = 8;
// Pieces no smaller, so that a thread's start costs little beside its work.
constexpr std::size_t kSmallestPiece = std::size_t{1} << 18;

// What the walk through the image carries from one place to the next.
struct RunState {
  std::size_t next = 0;  // the end of the last table
  // A run that is no table has no later start (in steps of 4) that is one:
  // each is a shorter run of the same entries. Without this, a long fill of
  // one pointer-like value would be read again from every offset in it.
  std::size_t noTableBefore[2] = {0, 0};

  // Whether the walk goes the same way from `at` on from either state: a
  // table's end counts until a run's first entry can no longer be its
  // neighbour, a failed run's while places remain in it.
  bool leadsAsFrom(std::size_t at, const RunState& other) const {
    const auto table = [at](std::size_t end) { return end + 4 > at ? end : 0; };
    const auto failed = [at](std::size_t end) { return end > at ? end : 0; };
    return table(next) == table(other.next) &&
           failed(noTableBefore[0]) == failed(other.noTableBefore[0]) &&
           failed(noTableBefore[1]) == failed(other.noTableBefore[1]);
  }
};

// Bytes `at` up to `end`.
struct Span {
  std::uint32_t at = 0;
  std::uint32_t end = 0;
};

// What the walk through one piece found: its tables and their entries, the
// runs that were none (each a place the state changed), and the state at its
// end.
struct PieceRuns {
  std::vector<Span> tables;
  std::vector<std::uint32_t> entries;
  std::vector<Span> failed;
  RunState state;
};

class Runs {
 public:
  Runs(std::span<const std::uint8_t> image, std::uint32_t base, const CodeMap& map)
      : image_(image), base_(base), map_(map), entries_(image, base, map) {}

  // Every place from `from` up to `to` in turn, from `state`, as long as
  // `before(at, state)` says to go on.
  template <typename Before>
  void walk(std::size_t from, std::size_t to, RunState& state, PieceRuns& found, Before&& before) {
    // Only where two entries start a run may a table start: elsewhere the
    // run is one entry at most, no table, and changes nothing.
    forEachLeadingLongs(image_, base_, kShortRun, from, to, [&](const std::size_t at) {
      if (!before(at, state)) return false;
      step(at, state, found);
      return true;
    });
  }

 private:
  // Whether the long at `at` is a pointer entry of a run. One into a
  // string's tail counts only beside one to text: a table of strings where
  // the linker merged an equal ending. The long before a run lies in the
  // previous table (the map would say so, were the marks made as found)
  // when that ends at most a long before: no neighbour then.
  bool pointerEntry(std::size_t at, std::size_t previousEnd, std::uint32_t& target) const {
    const EntryKind kind = entries_.kind(at, target);
    if (kind == EntryKind::Pointer) return true;
    if (kind != EntryKind::Tail) return false;
    const auto toString = [&](std::size_t beside) {
      std::uint32_t other = 0;
      const EntryKind near = entries_.kind(beside, other);
      return (near == EntryKind::Pointer || near == EntryKind::Tail) && entries_.isString(other);
    };
    return (at >= 4 && at - 4 >= previousEnd && toString(at - 4)) || toString(at + 4);
  }

  void step(std::size_t at, RunState& state, PieceRuns& found) {
    if (at < state.next) return;  // inside a table
    std::size_t& checked = state.noTableBefore[(at / 2) % 2];
    if (at < checked) return;
    std::uint32_t target = 0;
    // A table starts with two pointers; null entries come only between.
    if (!pointerEntry(at, state.next, target) || !pointerEntry(at + 4, state.next, target)) return;
    run_.clear();
    pointers_.clear();
    unsigned toCode = 0;
    unsigned nulls = 0;
    std::size_t end = at;
    for (std::size_t place = at;; place += 4) {
      // After a null entry the base is a number more often than a pointer.
      if (pointerEntry(place, state.next, target) && !(nulls > 0 && target == 0)) {
        run_.push_back(target);
        pointers_.push_back(static_cast<std::uint32_t>(place));
        if (map_.isRoutine(target)) ++toCode;
        nulls = 0;
        end = place + 4;
      } else if (entries_.kind(place, target) != EntryKind::Null || ++nulls > kNullsInRow) {
        break;
      }
      // A table's targets lie anywhere: ask for their code bits early.
      if (place + 4 * kAhead + 8 <= image_.size()) {
        map_.prefetchCode(long32(&image_[place + 4 * kAhead + 4]) - base_);
      }
    }
    // One value repeated is a fill pattern or a number.
    const bool varied =
        std::adjacent_find(run_.begin(), run_.end(), std::not_equal_to<>()) != run_.end();
    const bool table =
        varied && (run_.size() >= kRun || (run_.size() == kShortRun && toCode == kShortRun));
    const Span span{static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(end)};
    if (!table) {
      found.failed.push_back(span);
      checked = end;
      return;
    }
    found.tables.push_back(span);
    found.entries.insert(found.entries.end(), pointers_.begin(), pointers_.end());
    state.next = end;
  }

  std::span<const std::uint8_t> image_;
  std::uint32_t base_;
  const CodeMap& map_;
  TableEntries entries_;
  std::vector<std::uint32_t> run_;
  std::vector<std::uint32_t> pointers_;  // where the run's pointer entries lie
};

// The piece from `from` to `to` was walked from a clean state; `truth` is
// the state the walk from the image's start brings to `from`. Walks again
// from `truth` until the two states lead the same way, puts what that found
// in place of the piece's own findings up to there, and returns the state
// the walk from the image's start brings to `to`.
RunState mend(Runs& runs, PieceRuns& piece, std::size_t from, std::size_t to, RunState truth) {
  RunState clean;
  std::size_t tables = 0;  // the piece's own, before the place
  std::size_t failed = 0;
  std::optional<std::size_t> met;
  PieceRuns again;
  runs.walk(from, to, truth, again, [&](const std::size_t at, const RunState& state) {
    for (; tables < piece.tables.size() && piece.tables[tables].at < at; ++tables) {
      clean.next = piece.tables[tables].end;
    }
    for (; failed < piece.failed.size() && piece.failed[failed].at < at; ++failed) {
      clean.noTableBefore[(piece.failed[failed].at / 2) % 2] = piece.failed[failed].end;
    }
    if (state.leadsAsFrom(at, clean)) met = at;
    return !met;
  });
  if (!met) {
    piece.tables = std::move(again.tables);
    piece.entries = std::move(again.entries);
    return truth;
  }
  // The piece's entries from its first table kept on are those tables'.
  const auto kept = piece.tables.begin() + static_cast<std::ptrdiff_t>(tables);
  const auto keptEntries =
      kept == piece.tables.end()
          ? piece.entries.end()
          : std::lower_bound(piece.entries.begin(), piece.entries.end(), kept->at);
  piece.entries.erase(piece.entries.begin(), keptEntries);
  piece.entries.insert(piece.entries.begin(), again.entries.begin(), again.entries.end());
  piece.tables.erase(piece.tables.begin(), kept);
  piece.tables.insert(piece.tables.begin(), again.tables.begin(), again.tables.end());
  return piece.state;
}

void markFound(const std::vector<PieceRuns>& pieces, CodeMap& map) {
  for (const PieceRuns& piece : pieces) {
    for (const Span& table : piece.tables) map.markTable(table.at, table.end - 1);
    for (const std::uint32_t entry : piece.entries) map.markLongEntry(entry);
  }
}

}  // namespace

void markPointerTables(std::span<const std::uint8_t> image, std::uint32_t base, CodeMap& map,
                       std::size_t besideFrom) {
  const std::vector<std::size_t> cuts =
      evenCuts(image.size(), kSmallestPiece, image.size() >= besideFrom);
  markPointerTablesInPieces(image, base, map, cuts);
}

void markPointerTablesInPieces(std::span<const std::uint8_t> image, std::uint32_t base,
                               CodeMap& map, std::span<const std::size_t> cuts) {
  // Each piece walks from a clean state, reading only the map as it was
  // before the tables; then, in order, each is mended where the state the
  // previous one leaves differs. The marks wait until all agree.
  const std::vector<std::size_t> starts = pieceStarts(image.size(), cuts);
  const std::size_t pieces = starts.size() - 1;
  std::vector<PieceRuns> found(pieces);
  runPieces(pieces, [&](const std::size_t k) {
    Runs runs(image, base, map);
    runs.walk(starts[k], starts[k + 1], found[k].state, found[k],
              [](std::size_t, const RunState&) { return true; });
  });
  Runs runs(image, base, map);
  RunState truth = found[0].state;
  for (std::size_t k = 1; k < pieces; ++k) {
    truth = mend(runs, found[k], starts[k], starts[k + 1], truth);
  }
  // On one thread: most of the time goes to the first writes to the map's
  // pages, which threads only slow down by contending for the page tables.
  markFound(found, map);
  markStridedTables(image, base, map, cuts);
}

std::vector<std::uint32_t> findDataPointers(std::span<const std::uint8_t> image, std::uint32_t base,
                                            const CodeMap& map) {
  std::vector<std::uint32_t> targets;
  forEachLeadingLongs(image, base, 1, [&](const std::size_t at) {
    if (map.isCode(at) || map.isCode(at + 2)) return;
    const std::uint32_t target = long32(&image[at]) - base;
    if (target < image.size() && target % 2 == 0 && !map.isCode(target)) targets.push_back(target);
  });
  return targets;
}

}  // namespace corvalis::m68k
