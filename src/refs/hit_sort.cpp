/*
 * Puts hits into listing order with a stable radix sort by target, then drops neighbours that
 * agree in target, offset and kind. The sort has to run first, because only adjacent repeats are
 * found.
 */
#include "hit_sort.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace corvalis {

// Least significant digit first, 16 bits of the distance from the lowest
// target a pass, so one or two passes.
void sortByTarget(Hits& hits) {
  if (std::is_sorted(hits.begin(), hits.end(),
                     [](const Hit& a, const Hit& b) { return a.target < b.target; })) {
    return;
  }
  std::uint32_t lowest = ~0u;
  std::uint32_t highest = 0;
  for (const Hit& hit : hits) {
    lowest = std::min(lowest, hit.target);
    highest = std::max(highest, hit.target);
  }
  Hits other(hits.size());
  std::vector<std::size_t> starts(std::size_t{1} << 16);
  // A spread of 12345 hexadecimal takes two passes, FFFF one.
  for (unsigned shift = 0; shift < 32 && ((highest - lowest) >> shift) != 0; shift += 16) {
    std::fill(starts.begin(), starts.end(), 0);
    const auto digit = [lowest, shift](const Hit& hit) {
      return ((hit.target - lowest) >> shift) & 0xFFFF;
    };
    for (const Hit& hit : hits) ++starts[digit(hit)];
    std::size_t sum = 0;
    // Turns counts into start positions: 2, 0, 3 become 0, 2, 2.
    for (std::size_t& start : starts) sum += std::exchange(start, sum);
    // Filling in list order keeps equal digits in sequence, which the second pass relies on.
    for (const Hit& hit : hits) other[starts[digit(hit)]++] = hit;
    hits.swap(other);
  }
}

void removeRepeatedHits(Hits& hits) {
  hits.erase(std::unique(hits.begin(), hits.end(),
                         [](const Hit& a, const Hit& b) {
                           return a.target == b.target && a.at == b.at && a.kind == b.kind;
                         }),
             hits.end());
}

}  // namespace corvalis
