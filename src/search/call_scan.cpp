#include "scan_support.h"
#include "scans.h"

namespace corvalis {

using namespace scan_support;

PointerScan scanCalls(Bytes image, std::int32_t target, const PassProgress& progress) {
  // At most 32770 passes whatever the image: the loop itself is the scan.
  PointerScan out;
  const auto size = static_cast<std::int64_t>(image.size());
  const std::int64_t t = target;
  for (std::int64_t i = t; i >= 0; i -= 2) {
    ++out.passes;
    const std::int64_t d = t - i - 2;
    if (d > 0xFFFF) break;
    // BSR.W takes its displacement as signed: 0x8000 and above call backward.
    if (d < 0 || d >= 0x8000 || i + 4 > size) continue;
    const std::uint8_t* at = &image[static_cast<std::size_t>(i)];
    if (at[0] == 0x61 && at[1] == 0x00 && word16(at + 2) == static_cast<std::uint32_t>(d)) {
      out.positions.push_back(static_cast<std::int32_t>(i));
    }
  }
  if (progress) progress(out.passes);
  return out;
}

}  // namespace corvalis
