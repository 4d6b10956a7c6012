// An image back into words stored low byte first.

#include "layout_encode.h"

namespace corvalis {

FileBytes encodeSwapped(std::span<const std::uint8_t> image) {
  FileBytes out(image.size());
  for (std::size_t i = 0; i + 1 < image.size(); i += 2) {
    out[i] = image[i + 1];
    out[i + 1] = image[i];
  }
  return out;
}

}  // namespace corvalis
