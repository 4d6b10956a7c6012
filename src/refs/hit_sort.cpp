#include "hit_sort.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <vector>

#include "image/radix_sort.h"
#include "image/work_threads.h"

namespace corvalis {

namespace {

// A thread for every 64 Ki hits: starting one costs about as much as
// sorting 15 000 of them.
constexpr std::size_t kSmallestSlice = std::size_t{1} << 16;
// Each hit of the merge is chosen among all the slices: not too many.
constexpr std::size_t kMostSlices = 64;
// Slices (and spans) a thread takes, on average.
constexpr std::size_t kSlicesPerThread = 2;
// The `count` hits at `from` sorted stably by target, with `to` for room:
// returns which of the two holds them.
Hit* sortInto(Hit* from, Hit* to, std::size_t count) {
  return radixSortInto(from, to, count, [](const Hit& hit) { return hit.target; });
}

struct Run {
  const Hit* at;
  const Hit* end;
};

// The runs, each sorted by target, merged into `out`: by target, then run,
// so that a run's hits to one target follow those of the runs before it.
// A tournament over the runs' first hits: the winner's path is played
// again after each hit taken.
void mergeRuns(std::vector<Run>& runs, Hit* out) {
  std::size_t left = 0;
  for (const Run& run : runs) left += static_cast<std::size_t>(run.end - run.at);
  const std::size_t leaves = std::bit_ceil(runs.size());
  const auto key = [&runs](std::size_t r) {
    // Unique while the run lasts; a spent run loses to every other.
    return r < runs.size() && runs[r].at != runs[r].end
               ? std::uint64_t{runs[r].at->target} << 32 | r
               : ~std::uint64_t{0};
  };
  std::vector<std::uint64_t> keys(leaves);
  std::vector<std::size_t> winner(2 * leaves);
  for (std::size_t r = 0; r < leaves; ++r) {
    keys[r] = key(r);
    winner[leaves + r] = r;
  }
  const auto play = [&](std::size_t node) {
    const std::size_t a = winner[2 * node];
    const std::size_t b = winner[2 * node + 1];
    winner[node] = keys[a] < keys[b] ? a : b;
  };
  for (std::size_t node = leaves - 1; node >= 1; --node) play(node);
  for (; left > 0; --left) {
    const std::size_t r = winner[1];
    *out++ = *runs[r].at++;
    keys[r] = key(r);
    for (std::size_t node = (leaves + r) / 2; node >= 1; node /= 2) play(node);
  }
}

}  // namespace

void sortByTarget(Hits& hits) {
  const std::size_t threads = piecesFor(hits.size(), kSmallestSlice);
  sortByTargetInSlices(hits, threads == 1 ? 1 : std::min(kSlicesPerThread * threads, kMostSlices));
}

// Each slice is sorted alone, and the sorted slices are merged a span of
// targets at a time, cut where the slices' own quantiles say so that the
// spans hold about as many hits each. Slices and spans are taken by the
// threads in turn, so that a thread that starts late takes fewer.
void sortByTargetInSlices(Hits& hits, std::size_t slices) {
  if (std::is_sorted(hits.begin(), hits.end(),
                     [](const Hit& a, const Hit& b) { return a.target < b.target; })) {
    return;
  }
  const std::size_t count = hits.size();
  slices = std::clamp<std::size_t>(slices, 1, count);
  Hits sorted(count);
  if (slices == 1) {
    if (sortInto(hits.data(), sorted.data(), count) == sorted.data()) hits.swap(sorted);
    return;
  }
  std::vector<std::size_t> bounds(slices + 1);
  for (std::size_t k = 0; k <= slices; ++k) bounds[k] = k * count / slices;
  const std::size_t threads = std::max<std::size_t>(slices / kSlicesPerThread, 1);
  std::atomic<std::size_t> nextSlice = 0;
  runPieces(threads, [&](std::size_t) {
    for (std::size_t k = nextSlice++; k < slices; k = nextSlice++) {
      // The merge reads every slice from `sorted`.
      Hit* const to = sorted.data() + bounds[k];
      const std::size_t size = bounds[k + 1] - bounds[k];
      const Hit* const in = sortInto(hits.data() + bounds[k], to, size);
      if (in != to) std::memcpy(to, in, size * sizeof(Hit));
    }
  });

  std::vector<std::uint32_t> quantiles;
  for (std::size_t k = 0; k < slices; ++k) {
    for (std::size_t q = 1; q < slices; ++q) {
      quantiles.push_back(sorted[bounds[k] + q * (bounds[k + 1] - bounds[k]) / slices].target);
    }
  }
  std::sort(quantiles.begin(), quantiles.end());
  // Span j holds the targets from splits[j] to below splits[j + 1].
  std::vector<std::uint64_t> splits(slices + 1);
  splits[slices] = std::uint64_t{1} << 32;
  for (std::size_t j = 1; j < slices; ++j) splits[j] = quantiles[j * quantiles.size() / slices];
  // cuts[k][j]: where span j starts in slice k; starts[j]: and in the list.
  std::vector<std::vector<const Hit*>> cuts(slices, std::vector<const Hit*>(slices + 1));
  std::vector<std::size_t> starts(slices + 1);
  for (std::size_t k = 0; k < slices; ++k) {
    const Hit* begin = sorted.data() + bounds[k];
    const Hit* end = sorted.data() + bounds[k + 1];
    for (std::size_t j = 0; j <= slices; ++j) {
      cuts[k][j] = std::lower_bound(begin, end, splits[j],
                                    [](const Hit& hit, std::uint64_t t) { return hit.target < t; });
      starts[j] += static_cast<std::size_t>(cuts[k][j] - begin);
    }
  }
  std::atomic<std::size_t> nextSpan = 0;
  runPieces(threads, [&](std::size_t) {
    std::vector<Run> runs(slices);
    for (std::size_t j = nextSpan++; j < slices; j = nextSpan++) {
      for (std::size_t k = 0; k < slices; ++k) runs[k] = {cuts[k][j], cuts[k][j + 1]};
      mergeRuns(runs, hits.data() + starts[j]);
    }
  });
}

void removeRepeatedHits(Hits& hits) {
  hits.erase(
      std::unique(hits.begin(), hits.end(),
                  [](const Hit& a, const Hit& b) {
                    // One test, without branches: repeats are rare.
                    return ((a.target ^ b.target) | (a.at ^ b.at) |
                            (static_cast<unsigned>(a.kind) ^ static_cast<unsigned>(b.kind))) == 0;
                  }),
      hits.end());
}

}  // namespace corvalis
