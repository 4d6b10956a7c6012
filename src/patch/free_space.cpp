/*
 * Finds stretches of fill bytes, then trims them by the references that lead into them or just
 * before them. The runs from fillRuns go to freeSearchTargets, which widens them into target
 * ranges for a reference search, and cutFreeRuns applies the references found. Lookup is by binary
 * search, so the runs must stay in ascending order and must not overlap.
 */
#include "free_space.h"

#include <algorithm>

#include "refs/target_set.h"

namespace corvalis {

namespace {

// The run holding `offset`, or none.
const FreeRun* runAt(const std::vector<FreeRun>& runs, std::uint64_t offset) {
  // Ends ascend with the runs, so the first run ending at or after `offset` is the only one that
  // can hold it.
  const auto it = std::partition_point(runs.begin(), runs.end(),
                                       [offset](const FreeRun& r) { return r.end < offset; });
  return it != runs.end() && it->start <= offset ? &*it : nullptr;
}

}  // namespace

std::vector<FreeRun> fillRuns(std::span<const std::uint8_t> image, const FreeOptions& options) {
  std::vector<FreeRun> runs;
  if (image.empty()) return runs;
  bool fill[256] = {};
  for (const std::uint8_t b : options.fills) fill[b] = true;
  std::vector<OffsetRange> areas =
      options.within.empty()
          ? std::vector<OffsetRange>{{0, static_cast<std::uint32_t>(image.size() - 1)}}
          : mergeRanges(options.within);
  for (const OffsetRange& area : areas) {
    // Leaving the loop instead of skipping one area relies on the areas being in ascending order.
    if (area.first >= image.size()) break;
    const std::uint64_t last = std::min<std::uint64_t>(area.last, image.size() - 1);
    // 64 bits, so that stepping past a last offset of 0xFFFFFFFF does not wrap to 0 and loop
    // again.
    std::uint64_t i = area.first;
    while (i <= last) {
      const std::uint8_t b = image[static_cast<std::size_t>(i)];
      std::uint64_t end = i;
      while (end + 1 <= last && image[static_cast<std::size_t>(end + 1)] == b) ++end;
      if (fill[b] && end - i + 1 >= options.min) {
        runs.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(end), b});
      }
      i = end + 1;
    }
  }
  return runs;
}

std::vector<OffsetRange> freeSearchTargets(const std::vector<FreeRun>& runs) {
  std::vector<OffsetRange> targets;
  targets.reserve(runs.size());
  for (const FreeRun& run : runs) {
    // Taking the smaller of the two stops at 0 instead of wrapping: a run at 0x40 is searched from
    // 0.
    targets.push_back({run.start - std::min(run.start, kFreeLookBack), run.end});
  }
  return targets;
}

bool ignoredForFreeSpace(const Reference& ref, const std::vector<FreeRun>& runs) {
  if (ref.where == RefWhere::Inside) return true;
  if (ref.kind != RefKind::Disp16 && ref.kind != RefKind::Disp32) return false;
  const FreeRun* run = runAt(runs, ref.target);
  return run != nullptr && ref.at >= run->start && ref.at <= run->end;
}

std::vector<FreeRun> cutFreeRuns(const std::vector<FreeRun>& runs,
                                 const std::vector<Reference>& refs, std::uint64_t min) {
  std::vector<std::uint32_t> places;
  places.reserve(refs.size());
  for (const Reference& ref : refs) {
    if (!ignoredForFreeSpace(ref, runs)) places.push_back(ref.target);
  }
  std::sort(places.begin(), places.end());
  std::vector<FreeRun> out;
  for (FreeRun run : runs) {
    const std::uint32_t from = run.start - std::min(run.start, kFreeLookBack);
    const auto near = std::lower_bound(places.begin(), places.end(), from);
    if (near != places.end() && *near < run.start) {
      // Moves up even from an aligned start: 0x1000 becomes 0x1010. A run that ends before that
      // point is dropped.
      const std::uint64_t aligned =
          (std::uint64_t{run.start} / kFreeStartAlign + 1) * kFreeStartAlign;
      if (aligned > run.end) continue;
      run.start = static_cast<std::uint32_t>(aligned);
    }
    // Searched from the moved start, so a place in the bytes already given up cuts nothing more.
    // With the start at 0x1010, a place at 0x1005 is passed over and one at 0x1080 ends the run at
    // 0x107F.
    const auto inside = std::lower_bound(places.begin(), places.end(), run.start);
    if (inside != places.end() && *inside <= run.end) {
      if (*inside == run.start) continue;
      run.end = *inside - 1;
    }
    if (run.length() >= min) out.push_back(run);
  }
  return out;
}

}  // namespace corvalis
