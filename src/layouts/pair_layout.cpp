// Two chips of one board: the first file holds the even bytes of the image,
// the second the odd ones.

#include "image/texts.h"
#include "layout_support.h"
#include "layout_texts.h"

namespace corvalis {

namespace {

// Weaves the two files together when built, so that an image offset maps back by halving it. It
// reads `odd` at each index of `bytes`, so the two must be of one size, which readPair checks
// first.
class PairLayout : public Layout {
 public:
  PairLayout(const LayoutInput& input, std::string reason)
      : Layout(LayoutKind::Pair, std::move(reason)) {
    std::vector<std::uint8_t> image(input.bytes.size() * 2);
    for (std::size_t i = 0; i < input.bytes.size(); ++i) {
      image[2 * i] = input.bytes[i];
      image[2 * i + 1] = input.odd[i];
    }
    ownImage(std::move(image));
  }

  std::optional<FilePlace> fileAt(std::uint32_t at) const override {
    if (at >= image().size()) return std::nullopt;
    // Image offset 5 is byte 2 of the second file, and offset 4 is byte 2 of the first.
    return FilePlace{at / 2, static_cast<std::uint8_t>(at & 1)};
  }
};

LayoutResult readPair(const LayoutInput& input, std::string reason) {
  if (input.bytes.size() != input.odd.size()) {
    return texts::fill(layout_texts::kPairSizes,
                       {input.name, input.oddName, std::to_string(input.bytes.size()),
                        std::to_string(input.odd.size())});
  }
  // Widened before doubling, so the product cannot wrap where size_t has 32 bits.
  if (std::uint64_t{input.bytes.size()} * 2 > input.maxImage) {
    return texts::fill(layout_texts::kTooLarge, {input.name, std::to_string(input.maxImage)});
  }
  return std::make_unique<PairLayout>(input, std::move(reason));
}

}  // namespace

// There is no detector, so auto never guesses a pair: chooseLayout takes this format when a second
// file is given.
const LayoutFormat kPairFormat{LayoutKind::Pair, nullptr, readPair};

}  // namespace corvalis
