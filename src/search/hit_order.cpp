#include <algorithm>
#include <array>

#include "scans.h"

namespace corvalis {

// Offsets are below 2^24; a stable least-significant-digit radix sort on
// 12-bit digits orders them in at most two linear passes and keeps the
// entries of one offset in the order they were found.
void orderByOffset(TableHits& hits) {
  const auto byOffset = [](const TableHit& x, const TableHit& y) { return x.offset < y.offset; };
  if (std::is_sorted(hits.begin(), hits.end(), byOffset)) return;

  constexpr int kDigitBits = 12;
  constexpr std::uint32_t kDigitMask = (1u << kDigitBits) - 1;
  std::uint32_t largest = 0;
  for (const TableHit& hit : hits) {
    largest = std::max(largest, static_cast<std::uint32_t>(hit.offset));
  }

  // Left uninitialised: every slot is written before it is read.
  BigBufferAllocator<TableHit> allocator;
  const std::unique_ptr<TableHit, std::function<void(TableHit*)>> scratch(
      allocator.allocate(hits.size()), [&](TableHit* p) { allocator.deallocate(p, hits.size()); });
  TableHit* from = hits.data();
  TableHit* to = scratch.get();
  for (int shift = 0; shift < 32 && (largest >> shift) != 0; shift += kDigitBits) {
    std::array<std::size_t, kDigitMask + 2> starts{};
    for (std::size_t i = 0; i < hits.size(); ++i) {
      ++starts[((static_cast<std::uint32_t>(from[i].offset) >> shift) & kDigitMask) + 1];
    }
    for (std::size_t d = 1; d < starts.size(); ++d) starts[d] += starts[d - 1];
    for (std::size_t i = 0; i < hits.size(); ++i) {
      to[starts[(static_cast<std::uint32_t>(from[i].offset) >> shift) & kDigitMask]++] = from[i];
    }
    std::swap(from, to);
  }
  if (from != hits.data()) std::copy(from, from + hits.size(), hits.data());
}

}  // namespace corvalis
