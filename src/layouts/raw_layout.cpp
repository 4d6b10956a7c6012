// The file as it stands: the image is the file's own bytes, not a copy.

#include "layout_support.h"

namespace corvalis {

namespace {

class RawLayout : public Layout {
 public:
  RawLayout(std::span<const std::uint8_t> bytes, std::string reason)
      : Layout(LayoutKind::Raw, std::move(reason)) {
    setView(bytes);
  }
};

LayoutResult readRaw(const LayoutInput& input, std::string reason) {
  return std::make_unique<RawLayout>(input.bytes, std::move(reason));
}

}  // namespace

const LayoutFormat kRawFormat{LayoutKind::Raw, nullptr, readRaw};

}  // namespace corvalis
