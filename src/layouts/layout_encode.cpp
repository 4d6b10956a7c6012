// Which layouts can be written back, and the encoder of each.

#include "layout_encode.h"

namespace corvalis {

// Has to agree with encodeImage, which returns nothing for the same two kinds. A new kind counts
// as encodable until it is listed here.
bool isEncodable(LayoutKind kind) {
  return kind != LayoutKind::Prg && kind != LayoutKind::Hunk;
}

std::uint32_t imageSizeUnit(LayoutKind kind) {
  switch (kind) {
    case LayoutKind::Smd:
      // So an image of 20000 bytes is padded to 32768, two blocks.
      return 16384;
    case LayoutKind::Swap:
    case LayoutKind::Pair:
      return 2;
    default:
      return 1;
  }
}

std::optional<EncodedFiles> encodeImage(LayoutKind kind, std::span<const std::uint8_t> image,
                                        std::span<const std::uint8_t> original) {
  switch (kind) {
    case LayoutKind::Raw:
      return EncodedFiles{FileBytes(image.begin(), image.end()), {}};
    // The one case that uses `original`; the others build the files from the image alone.
    case LayoutKind::Smd:
      return EncodedFiles{encodeSmd(image, original), {}};
    case LayoutKind::Swap:
      return EncodedFiles{encodeSwapped(image), {}};
    case LayoutKind::Pair:
      return encodePair(image);
    case LayoutKind::Prg:
    case LayoutKind::Hunk:
      break;
  }
  return std::nullopt;
}

}  // namespace corvalis
