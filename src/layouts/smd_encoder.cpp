// An image back into a copier dump: the file's own header, then each 16 KiB
// block as its odd bytes followed by its even ones.

#include <algorithm>

#include "layout_encode.h"

namespace corvalis {

namespace {

constexpr std::size_t kHeader = 512;
constexpr std::size_t kBlock = 16384;
constexpr std::size_t kHalf = kBlock / 2;

}  // namespace

FileBytes encodeSmd(std::span<const std::uint8_t> image, std::span<const std::uint8_t> original) {
  FileBytes out(kHeader + image.size());
  // The header is the copier's, not the 68000's: kept byte for byte, but
  // for its first byte where that counts the 16 KiB blocks, which must
  // follow an image that grew.
  std::copy_n(original.begin(), std::min(kHeader, original.size()), out.begin());
  const std::size_t blocksBefore =
      original.size() > kHeader ? (original.size() - kHeader) / kBlock : 0;
  const std::size_t blocksNow = (image.size() + kBlock - 1) / kBlock;
  if (!original.empty() && original[0] == blocksBefore && blocksNow <= 0xFF) {
    out[0] = static_cast<std::uint8_t>(blocksNow);
  }
  for (std::size_t block = 0; block < image.size(); block += kBlock) {
    std::uint8_t* to = out.data() + kHeader + block;
    for (std::size_t i = 0; i < kHalf; ++i) {
      to[i] = image[block + 2 * i + 1];
      to[kHalf + i] = image[block + 2 * i];
    }
  }
  return out;
}

}  // namespace corvalis
