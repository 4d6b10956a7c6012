#include "pointer_tables.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <thread>

#include "image/big_endian.h"
#include "leading_longs.h"
#include "strided_tables.h"
#include "table_entries.h"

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

// Whether the long at `at` is a pointer entry of a run. One into a
// string's tail counts only beside one to text: a table of strings where the
// linker merged an equal ending.
bool pointerEntry(const TableEntries& entries, std::size_t at, std::uint32_t& target) {
  const EntryKind kind = entries.kind(at, target);
  if (kind == EntryKind::Pointer) return true;
  if (kind != EntryKind::Tail) return false;
  const auto toString = [&](std::size_t beside) {
    std::uint32_t other = 0;
    const EntryKind near = entries.kind(beside, other);
    return (near == EntryKind::Pointer || near == EntryKind::Tail) && entries.isString(other);
  };
  return (at >= 4 && toString(at - 4)) || toString(at + 4);
}

// The runs, storing in `settled` how far every mark of theirs is made.
void markRuns(std::span<const std::uint8_t> image, std::uint32_t base, CodeMap& map,
              std::atomic<std::size_t>& settled) {
  // Told every 64 KiB, which wakes the other thread seldom.
  constexpr std::size_t kTellEvery = std::size_t{1} << 16;
  std::size_t told = 0;
  const TableEntries entries(image, base, map);
  std::vector<std::uint32_t> run;
  std::vector<std::uint32_t> pointers;  // where the run's pointer entries lie
  // A run that is no table has no later start (in steps of 4) that is one:
  // each is a shorter run of the same entries. Without this, a long fill of
  // one pointer-like value would be read again from every offset in it.
  std::size_t noTableBefore[2] = {0, 0};
  std::size_t next = 0;
  // Only where two entries start a run may a table start: elsewhere the run
  // is one entry at most, no table, and changes nothing.
  forEachLeadingLongs(image, base, kShortRun, [&](const std::size_t at) {
    // Tables start here or later: every mark before `at` is made.
    if (at >= told + kTellEvery) {
      told = at;
      settled.store(at, std::memory_order_release);
      settled.notify_all();
    }
    if (at < next) return;  // inside a table
    std::size_t& checked = noTableBefore[(at / 2) % 2];
    if (at < checked) return;
    std::uint32_t target = 0;
    // A table starts with two pointers; null entries come only between.
    if (!pointerEntry(entries, at, target) || !pointerEntry(entries, at + 4, target)) return;
    run.clear();
    pointers.clear();
    unsigned toCode = 0;
    unsigned nulls = 0;
    std::size_t end = at;
    for (std::size_t place = at;; place += 4) {
      // After a null entry the base is a number more often than a pointer.
      if (pointerEntry(entries, place, target) && !(nulls > 0 && target == 0)) {
        run.push_back(target);
        pointers.push_back(static_cast<std::uint32_t>(place));
        if (map.isRoutine(target)) ++toCode;
        nulls = 0;
        end = place + 4;
      } else if (entries.kind(place, target) != EntryKind::Null || ++nulls > kNullsInRow) {
        break;
      }
      // A table's targets lie anywhere: ask for their code bits early.
      if (place + 4 * kAhead + 8 <= image.size()) {
        map.prefetchCode(long32(&image[place + 4 * kAhead + 4]) - base);
      }
    }
    // One value repeated is a fill pattern or a number.
    const bool varied =
        std::adjacent_find(run.begin(), run.end(), std::not_equal_to<>()) != run.end();
    const bool table =
        varied && (run.size() >= kRun || (run.size() == kShortRun && toCode == kShortRun));
    if (!table) {
      checked = end;
      return;
    }
    map.markTable(static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(end - 1));
    for (const std::uint32_t entry : pointers) map.markLongEntry(entry);
    next = end;
  });
  settled.store(image.size(), std::memory_order_release);
  settled.notify_all();
}

}  // namespace

void markPointerTables(std::span<const std::uint8_t> image, std::uint32_t base, CodeMap& map,
                       [[maybe_unused]] std::size_t besideFrom) {
  std::atomic<std::size_t> settled = 0;
#ifndef __EMSCRIPTEN__
  // The columns read the runs' marks only well behind where the runs are,
  // and mark only there; the runs never read a column's marks.
  if (image.size() >= besideFrom && std::thread::hardware_concurrency() >= 2) {
    // A failure on either side (memory) reaches the caller, and never
    // leaves the columns waiting for runs that will not come.
    std::exception_ptr failed;
    std::thread columns([&] {
      try {
        markStridedTables(image, base, map, settled);
      } catch (...) {
        failed = std::current_exception();
      }
    });
    try {
      markRuns(image, base, map, settled);
    } catch (...) {
      settled.store(image.size(), std::memory_order_release);
      settled.notify_all();
      columns.join();
      throw;
    }
    columns.join();
    if (failed) std::rethrow_exception(failed);
    return;
  }
#endif
  markRuns(image, base, map, settled);
  markStridedTables(image, base, map);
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
