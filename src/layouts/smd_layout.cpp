// A Mega Drive dump from a copier: a 512-byte header, then 16 KiB blocks,
// each holding its odd bytes (1, 3, 5...) in the first 8 KiB and its even
// bytes in the second.

#include <algorithm>
#include <cstring>

#include "image/texts.h"
#include "layout_support.h"
#include "layout_texts.h"

namespace corvalis {

namespace {

constexpr std::size_t kHeader = 512;
constexpr std::size_t kBlock = 16384;
constexpr std::size_t kHalf = kBlock / 2;

// Reads and writes a full 16 KiB whatever the buffers hold, so callers must make sure that both
// have room for a block.
void deinterleave(const std::uint8_t* block, std::uint8_t* out) {
  for (std::size_t i = 0; i < kHalf; ++i) {
    out[2 * i + 1] = block[i];
    out[2 * i] = block[kHalf + i];
  }
}

class SmdLayout : public Layout {
 public:
  SmdLayout(std::span<const std::uint8_t> bytes, std::string reason)
      : Layout(LayoutKind::Smd, std::move(reason)) {
    // The subtraction would wrap for a file shorter than its header, and the division would drop a
    // part block; readSmd refuses both before building this.
    const std::size_t blocks = (bytes.size() - kHeader) / kBlock;
    std::vector<std::uint8_t> image(blocks * kBlock);
    for (std::size_t b = 0; b < blocks; ++b) {
      deinterleave(bytes.data() + kHeader + b * kBlock, image.data() + b * kBlock);
    }
    ownImage(std::move(image));
  }

  std::optional<FilePlace> fileAt(std::uint32_t at) const override {
    if (at >= image().size()) return std::nullopt;
    // Undoes deinterleave for one offset. Image offset 4003 hex (16387) is odd and 3 into the
    // second block: 512 + 16384 + 0 + 1 = 16897 in the file. Offset 2 is even: 512 + 0 + 8192 + 1
    // = 8705.
    const std::uint32_t inBlock = at % kBlock;
    const std::uint64_t half = (inBlock & 1) != 0 ? 0 : kHalf;
    return FilePlace{kHeader + (at - inBlock) + half + inBlock / 2, 0};
  }
};

bool segaAt100(const std::uint8_t* bytes) {
  return std::memcmp(bytes + 0x100, "SEGA", 4) == 0;
}

std::optional<std::string> detectSmd(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kHeader) return std::nullopt;
  // These bytes are enough by themselves, whatever the size. A marked file with a part block is
  // thus detected and then refused by readSmd, which gives auto a reason to put in its note.
  if (bytes[8] == 0xAA && bytes[9] == 0xBB && bytes[10] == 0x06) {
    return std::string(layout_texts::kSmdCopierHeader);
  }
  // Without the marks the size must fit, which also ensures that there is a first block to
  // deinterleave below.
  if (bytes.size() == kHeader || (bytes.size() - kHeader) % kBlock != 0) return std::nullopt;
  // "SEGA" already in its place means a plain image whose size happens to fit, and deinterleaving
  // would scramble it.
  if (bytes.size() >= 0x104 && segaAt100(bytes.data())) return std::nullopt;
  std::vector<std::uint8_t> first(kBlock);
  deinterleave(bytes.data() + kHeader, first.data());
  if (!segaAt100(first.data())) return std::nullopt;
  return std::string(layout_texts::kSmdSegaInBlock);
}

LayoutResult readSmd(const LayoutInput& input, std::string reason) {
  const std::size_t size = input.bytes.size();
  if (size < kHeader) {
    return texts::fill(layout_texts::kSmdShortHeader, {input.name, std::to_string(size)});
  }
  if (size == kHeader) return texts::fill(layout_texts::kSmdNoBlocks, {input.name});
  if ((size - kHeader) % kBlock != 0) {
    return texts::fill(layout_texts::kSmdPartBlock, {input.name, std::to_string(size - kHeader)});
  }
  return std::make_unique<SmdLayout>(input.bytes, std::move(reason));
}

}  // namespace

const LayoutFormat kSmdFormat{LayoutKind::Smd, detectSmd, readSmd};

}  // namespace corvalis
