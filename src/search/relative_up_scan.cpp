#include <algorithm>

#include "scan_support.h"
#include "scans.h"

namespace corvalis {

using namespace scan_support;

// Read pass by pass, the upward searches examine up to `depth` entries for
// every offset. Here each entry is visited once instead: the value it holds
// fixes the one offset k = value - a whose pass could find it, and the entry
// counts when that pass is made, its base lies at or below the entry and the
// entry is among the first `depth` from that base.

namespace {

template <typename Stored>
TableScan scanUpward(Bytes image, std::int32_t target, std::int32_t depth, std::int64_t offsetLimit,
                     const PassProgress& progress) {
  TableScan out;
  const auto size = static_cast<std::int64_t>(image.size());
  const std::int64_t t = target;
  const std::int64_t a = t & 1;
  out.passes = relativePasses(t, offsetLimit);

  const std::int64_t lastOffset = std::min(offsetLimit - 1, t);
  const std::int64_t farthestBase = t - a - (lastOffset - (lastOffset & 1));
  const std::int64_t lowest = std::max<std::int64_t>(0, farthestBase);
  const std::int64_t end = std::min(t, size - Stored::kBytes + 1);
  const std::int64_t window = 2 * static_cast<std::int64_t>(depth);
  const ChunkedProgress report(progress, out.passes, end - lowest);
  // Reserved, not touched: only the pages the hits fill are ever mapped.
  if (end > lowest) out.hits.reserve(static_cast<std::size_t>((end - lowest + 1) / 2));

  std::int64_t e = lowest;
  while (e < end) {
    const std::int64_t chunkEnd = std::min(end, e + ChunkedProgress::kChunk);
    for (; e < chunkEnd; e += 2) {
      std::int64_t value;
      if (!Stored::read(&image[static_cast<std::size_t>(e)], value)) continue;
      const std::int64_t k = value - a;
      if (k < 0 || (k & 1) != 0 || k > lastOffset) continue;
      const std::int64_t distance = t - e;  // from the entry up to the target
      if (value < distance || value - distance >= window) continue;
      out.hits.push_back({static_cast<std::int32_t>(k), static_cast<std::int32_t>(e)});
    }
    report.at(e - lowest);
  }
  orderByOffset(out.hits);
  report.finish();
  return out;
}

}  // namespace

TableScan scanUpward16(Bytes image, std::int32_t target, std::int32_t depth,
                       const PassProgress& progress) {
  return scanUpward<StoredWord>(image, target, depth, 0xFFFF, progress);
}

TableScan scanUpward32(Bytes image, std::int32_t target, std::int32_t depth,
                       const PassProgress& progress) {
  return scanUpward<StoredLong>(image, target, depth, 0x400000, progress);
}

}  // namespace corvalis
