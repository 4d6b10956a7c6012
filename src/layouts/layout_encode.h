#pragma once

// The other way round from the readers: an image made back into the files a
// layout reads, so a changed image can be written (or patched) as the files
// the user holds. Only layouts that are a plain rearrangement of bytes can
// be: an executable's header, relocations and bss are not in its image.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "layout.h"

namespace corvalis {

using FileBytes = std::vector<std::uint8_t>;

// The files of one image: `odd` only for a pair.
struct EncodedFiles {
  FileBytes file;
  FileBytes odd;
};

// Whether images of `kind` can be made back into files.
bool isEncodable(LayoutKind kind);

// The size every image of `kind` is a multiple of: a copier's 16 KiB block,
// a word, or a byte. A grown image is padded to it before encoding.
std::uint32_t imageSizeUnit(LayoutKind kind);

// Each encoder takes an image whose size is a multiple of its unit.
// `original` is the file the image was read from: its 512-byte header is
// kept as it was.
FileBytes encodeSmd(std::span<const std::uint8_t> image, std::span<const std::uint8_t> original);
FileBytes encodeSwapped(std::span<const std::uint8_t> image);
EncodedFiles encodePair(std::span<const std::uint8_t> image);

// The files for `kind`; none for an executable.
std::optional<EncodedFiles> encodeImage(LayoutKind kind, std::span<const std::uint8_t> image,
                                        std::span<const std::uint8_t> original);

}  // namespace corvalis
