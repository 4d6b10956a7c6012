// An image back into its two chips: the even bytes, then the odd ones.

#include "layout_encode.h"

namespace corvalis {

EncodedFiles encodePair(std::span<const std::uint8_t> image) {
  EncodedFiles out;
  out.file.resize(image.size() / 2);
  out.odd.resize(image.size() / 2);
  for (std::size_t i = 0; i < out.file.size(); ++i) {
    out.file[i] = image[2 * i];
    out.odd[i] = image[2 * i + 1];
  }
  return out;
}

}  // namespace corvalis
