#include <algorithm>

#include "scan_support.h"
#include "scans.h"

namespace corvalis {

using namespace scan_support;

PointerScan scanDisplacement16(Bytes image, std::int32_t target, const PassProgress& progress) {
  // At most 32769 passes whatever the image: the loop itself is the scan.
  PointerScan out;
  const auto size = static_cast<std::int64_t>(image.size());
  const std::int64_t t = target;
  bool odd = (t & 1) != 0;
  for (std::int64_t p = t; p >= 0; p -= 2) {
    ++out.passes;
    if (t - p > 0xFFFF) break;
    if (odd) {
      odd = false;
      --p;
    }
    const auto v = static_cast<std::uint32_t>(t - p);
    if (p + 2 <= size && word16(&image[static_cast<std::size_t>(p)]) == v) {
      out.positions.push_back(static_cast<std::int32_t>(p));
    }
  }
  if (progress) progress(out.passes);
  return out;
}

PointerScan scanDisplacement32(Bytes image, std::int32_t target, const PassProgress& progress) {
  PointerScan out;
  const auto size = static_cast<std::int64_t>(image.size());
  const std::int64_t t = target;
  out.passes = t / 2 + 1;

  // Positions of the target's parity at or below it; a form needs four bytes
  // inside the image and a displacement of at most 0xFFFFFF.
  std::int64_t p = std::min(t, size - 4);
  if (((t - p) & 1) != 0) --p;
  const std::int64_t lowest = std::max<std::int64_t>(t - 0xFFFFFF, 0);
  const ChunkedProgress report(progress, out.passes, p - lowest + 1);
  // Reserved, not touched: only the pages the hits fill are ever mapped.
  if (p >= lowest) out.positions.reserve(static_cast<std::size_t>((p - lowest) / 2 + 1));
  const std::int64_t first = p;
  while (p >= lowest) {
    const std::int64_t chunkEnd = std::max(lowest, p - ChunkedProgress::kChunk);
    for (; p >= chunkEnd; p -= 2) {
      if (long32(&image[static_cast<std::size_t>(p)]) == static_cast<std::uint32_t>(t - p)) {
        out.positions.push_back(static_cast<std::int32_t>(p));
      }
    }
    report.at(first - p);
  }
  report.finish();
  return out;
}

}  // namespace corvalis
