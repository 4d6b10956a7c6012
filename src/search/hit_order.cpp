#include <algorithm>
#include <array>
#include <memory>

#include "scans.h"

namespace corvalis {

// Offsets are below 2^24; a stable least-significant-digit radix sort on
// 12-bit digits orders them in two linear passes and keeps the entries of
// one offset in the order they were found.
void orderByOffset(std::vector<TableHit>& hits) {
  const auto byOffset = [](const TableHit& x, const TableHit& y) { return x.offset < y.offset; };
  if (std::is_sorted(hits.begin(), hits.end(), byOffset)) return;

  constexpr int kDigitBits = 12;
  constexpr std::uint32_t kDigitMask = (1u << kDigitBits) - 1;
  std::uint32_t largest = 0;
  for (const TableHit& hit : hits)
    largest = std::max(largest, static_cast<std::uint32_t>(hit.offset));

  auto scratch = std::make_unique_for_overwrite<TableHit[]>(hits.size());
  for (int shift = 0; shift < 32 && (largest >> shift) != 0; shift += kDigitBits) {
    std::array<std::size_t, kDigitMask + 2> starts{};
    for (const TableHit& hit : hits) {
      ++starts[((static_cast<std::uint32_t>(hit.offset) >> shift) & kDigitMask) + 1];
    }
    for (std::size_t d = 1; d < starts.size(); ++d) starts[d] += starts[d - 1];
    for (const TableHit& hit : hits) {
      scratch[starts[(static_cast<std::uint32_t>(hit.offset) >> shift) & kDigitMask]++] = hit;
    }
    std::copy(scratch.get(), scratch.get() + hits.size(), hits.begin());
  }
}

}  // namespace corvalis
