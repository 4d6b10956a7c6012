// An Atari ST (TOS) program: a 28-byte header (60 1A, then the sizes of text,
// data, bss and symbols), text, data, symbols, then the relocation list: the
// offset of the first long to patch, then one byte per further long (its
// distance from the last; 1: move 254 on; 0: the end).

#include "image/big_endian.h"
#include "image/texts.h"
#include "layout_support.h"
#include "layout_texts.h"

namespace corvalis {

namespace {

constexpr std::size_t kHeader = 28;

// Held in 64 bits though the file stores 32, so that the sums in detectPrg and readPrg cannot wrap
// and let huge sizes pass for small ones.
struct PrgSizes {
  std::uint64_t text, data, bss, symbols;
};

// Reads up to byte 17 without a check, so callers must first see that the 28-byte header is there.
PrgSizes sizesOf(std::span<const std::uint8_t> bytes) {
  return {long32(&bytes[2]), long32(&bytes[6]), long32(&bytes[10]), long32(&bytes[14])};
}

bool hasMagic(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 2 && bytes[0] == 0x60 && bytes[1] == 0x1A;
}

// Puts text, data and bss into one image, with offset 0 as the entry. The copy checks nothing, so
// readPrg must have held the sizes against the file beforehand.
class PrgLayout : public Layout {
 public:
  PrgLayout(std::span<const std::uint8_t> bytes, const PrgSizes& sizes, std::string reason)
      : Layout(LayoutKind::Prg, std::move(reason)) {
    const auto text = static_cast<std::uint32_t>(sizes.text);
    const auto data = static_cast<std::uint32_t>(sizes.data);
    const auto bss = static_cast<std::uint32_t>(sizes.bss);
    // The file has no bytes for bss: that part keeps the zeros the vector starts with, and its
    // section below gets a file place and size of 0. Symbols are left out of the image.
    std::vector<std::uint8_t> image(std::size_t{text} + data + bss);
    std::copy_n(bytes.begin() + kHeader, text + data, image.begin());
    ownImage(std::move(image));
    setSections({{"text", 0, text, kHeader, text},
                 {"data", text, data, kHeader + text, data},
                 {"bss", text + data, bss, 0, 0}});
    setEntry(0);
  }
  using Layout::setRelocations;
};

// Looks at the magic and at whether the sizes fit the file, but not at the relocations. A program
// with a broken list is therefore still detected; readPrg then refuses it, and under auto
// chooseLayout falls back to raw with a note.
std::optional<std::string> detectPrg(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kHeader || !hasMagic(bytes)) return std::nullopt;
  const PrgSizes s = sizesOf(bytes);
  if (kHeader + s.text + s.data + s.symbols > bytes.size()) return std::nullopt;
  return std::string(layout_texts::kPrgMagic);
}

// The relocation list from `at`, or the message refusing it.
std::variant<std::vector<Relocation>, std::string> readRelocations(
    const LayoutInput& input, std::size_t at, std::uint32_t patched,
    std::span<const std::uint8_t> image) {
  const auto& bytes = input.bytes;
  const auto cut = [&](std::size_t where) {
    return texts::fill(layout_texts::kPrgRelocCut, {input.name, hexText(where)});
  };
  std::vector<Relocation> out;
  // The list opens with a full long, so fewer than four bytes left counts as cut short.
  if (at + 4 > bytes.size()) return cut(bytes.size());
  std::uint64_t position = long32(&bytes[at]);
  at += 4;
  // A first offset of zero means that there is nothing to patch, not that the long at 0 is
  // patched.
  if (position == 0) return out;
  for (;;) {
    // `patched` is the length of text and data, so a long that reaches into bss is refused. This
    // must come before the narrowing and the read below, which rely on the position being in
    // range.
    if (position + 4 > patched) {
      return texts::fill(layout_texts::kPrgRelocOutside,
                         {input.name, hexText(position), std::to_string(patched)});
    }
    const auto p = static_cast<std::uint32_t>(position);
    const std::uint32_t target = long32(&image[p]);
    // The long already holds its target as an offset into the image. A target equal to the image's
    // size passes, so a pointer to just past the end is accepted.
    if (target > image.size()) {
      return texts::fill(layout_texts::kRelocTargetOutside,
                         {input.name, hexText(p), hexText(target), std::to_string(image.size())});
    }
    out.push_back({p, target});
    // Takes bytes until one gives the next place. After a patch at 14 hex, the bytes 01 06 move on
    // by 254 and then by 6, so the next patch is at 118 hex; the 01 records nothing itself.
    for (;;) {
      if (at >= bytes.size()) return cut(at);
      const std::uint8_t step = bytes[at++];
      if (step == 0) return out;
      if (step == 1) {
        position += 254;
        continue;
      }
      position += step;
      break;
    }
  }
}

LayoutResult readPrg(const LayoutInput& input, std::string reason) {
  const auto& bytes = input.bytes;
  if (bytes.size() < kHeader) {
    return texts::fill(layout_texts::kPrgShortHeader, {input.name, std::to_string(bytes.size())});
  }
  if (!hasMagic(bytes)) return texts::fill(layout_texts::kPrgNoMagic, {input.name});
  const PrgSizes s = sizesOf(bytes);
  if (kHeader + s.text + s.data + s.symbols > bytes.size()) {
    return texts::fill(layout_texts::kPrgPastEnd,
                       {input.name, std::to_string(s.text), std::to_string(s.data),
                        std::to_string(s.symbols), std::to_string(bytes.size())});
  }
  if (s.text + s.data + s.bss > input.maxImage) {
    return texts::fill(layout_texts::kTooLarge, {input.name, std::to_string(input.maxImage)});
  }
  auto layout = std::make_unique<PrgLayout>(bytes, s, std::move(reason));
  // A non-zero word at 26 says the program runs where it is loaded as it is:
  // no relocation list follows.
  if (word16(&bytes[26]) != 0) return layout;
  // The list begins after the symbols, though these are not in the image. Its targets are read
  // from the built image, so the relocations can be set only once the layout exists.
  auto read =
      readRelocations(input, static_cast<std::size_t>(kHeader + s.text + s.data + s.symbols),
                      static_cast<std::uint32_t>(s.text + s.data), layout->image());
  if (auto* error = std::get_if<std::string>(&read)) return std::move(*error);
  layout->setRelocations(std::get<std::vector<Relocation>>(std::move(read)));
  return layout;
}

}  // namespace

const LayoutFormat kPrgFormat{LayoutKind::Prg, detectPrg, readPrg};

}  // namespace corvalis
