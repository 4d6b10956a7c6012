// The reference search from query to listed references: the scan, the
// order, then the listing.

#include <algorithm>

#include "hit_listing.h"
#include "hit_sort.h"
#include "refs.h"
#include "scan_threads.h"
#include "target_set.h"

namespace corvalis {

namespace {

// The searched offsets: `within` merged and cut to the image.
std::vector<OffsetRange> searchedRanges(const RefsQuery& query, std::size_t size) {
  // For an empty image, size - 1 would wrap around.
  if (size == 0) return {};
  const auto last = static_cast<std::uint32_t>(size - 1);
  if (query.within.empty()) return {{0, last}};
  std::vector<OffsetRange> out;
  for (const OffsetRange& r : mergeRanges(query.within)) {
    // Stopping here relies on mergeRanges returning ascending ranges. With a last offset of FF,
    // 80-1FF is cut to 80-FF and 200-2FF ends the loop.
    if (r.first > last) break;
    out.push_back({r.first, std::min(r.last, last)});
  }
  return out;
}

}  // namespace

// The candidates borrow the image and a local hit list, so `use` must finish with them before it
// returns.
void forEachReferenceCandidate(std::span<const std::uint8_t> image, const RefsQuery& query,
                               const CandidatesUse& use, const RefsProgress& progress) {
  const TargetSet targets(query.targets);
  const std::vector<OffsetRange> ranges = searchedRanges(query, image.size());
  std::uint64_t total = 0;
  // Widened first: 0 to FFFFFFFF counts 2^32 offsets, which 32 bits would wrap to 0.
  for (const OffsetRange& r : ranges) total += std::uint64_t{r.last} - r.first + 1;

  Hits hits;
  if (!targets.empty() && !query.kinds.empty()) {
    hits = scanAll(image, query, targets, ranges, total, progress);
  }
  // Reported even when the scan was skipped, so a progress bar still fills.
  if (progress) progress(total, total);

  sortByTarget(hits);
  removeRepeatedHits(hits);
  // Taken after the sort and the removal, since either may change the vector's buffer or length.
  const std::span<const Hit> sorted(hits);
  ReferenceCandidates candidates;
  candidates.size = sorted.size();
  candidates.order = [sorted](std::size_t i) {
    return RefOrder{sorted[i].target, sorted[i].at, sorted[i].kind};
  };
  // `last` is exclusive. The window run calls this from several threads at once, so it must not
  // change shared state.
  candidates.list = [image, sorted](std::size_t first, std::size_t last,
                                    const ReferenceSink& sink) {
    listHits(image, sorted, first, last, sink);
  };
  use(candidates);
}

void forEachReference(std::span<const std::uint8_t> image, const RefsQuery& query,
                      const std::function<void(const Reference&)>& sink,
                      const RefsProgress& progress) {
  forEachReferenceCandidate(
      image, query,
      [&sink](const ReferenceCandidates& candidates) { candidates.list(0, candidates.size, sink); },
      progress);
}

std::vector<Reference> findReferences(std::span<const std::uint8_t> image, const RefsQuery& query,
                                      const RefsProgress& progress) {
  std::vector<Reference> refs;
  forEachReference(
      image, query, [&refs](const Reference& ref) { refs.push_back(ref); }, progress);
  return refs;
}

}  // namespace corvalis
