// Every 16-bit word stored low byte first (Neo Geo program ROMs, some
// dumps). Never guessed: a swapped image looks like any other.

#include "image/texts.h"
#include "layout_support.h"
#include "layout_texts.h"

namespace corvalis {

namespace {

class SwapLayout : public Layout {
 public:
  SwapLayout(std::span<const std::uint8_t> bytes, std::string reason)
      : Layout(LayoutKind::Swap, std::move(reason)) {
    std::vector<std::uint8_t> image(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
      image[i] = bytes[i + 1];
      image[i + 1] = bytes[i];
    }
    ownImage(std::move(image));
  }

  std::optional<FilePlace> fileAt(std::uint32_t at) const override {
    if (at >= image().size()) return std::nullopt;
    return FilePlace{at ^ 1U, 0};
  }
};

LayoutResult readSwap(const LayoutInput& input, std::string reason) {
  if (input.bytes.size() % 2 != 0) {
    return texts::fill(layout_texts::kSwapOddSize,
                       {input.name, std::to_string(input.bytes.size())});
  }
  return std::make_unique<SwapLayout>(input.bytes, std::move(reason));
}

}  // namespace

const LayoutFormat kSwapFormat{LayoutKind::Swap, nullptr, readSwap};

}  // namespace corvalis
