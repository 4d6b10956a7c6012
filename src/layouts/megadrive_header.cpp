/*
 * Reads a ROM header's text fields and addresses from fixed offsets, and sums the image after the
 * header so that the stored checksum can be set beside the computed one. Nothing here compares the
 * two.
 */
#include "megadrive_header.h"

#include <cstring>

#include "image/big_endian.h"

namespace corvalis {

namespace {

// A text field: printable ASCII kept, anything else shown as '?', spaces
// trimmed at both ends.
std::string field(std::span<const std::uint8_t> image, std::size_t at, std::size_t size) {
  std::string out;
  for (std::size_t i = at; i < at + size; ++i) {
    const std::uint8_t c = image[i];
    // A zero byte becomes a space, not '?', so a field padded with zeros is trimmed just like one
    // padded with spaces.
    out.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : (c == 0 ? ' ' : '?'));
  }
  const auto first = out.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::optional<MegaDriveHeader> readMegaDriveHeader(std::span<const std::uint8_t> image) {
  // Keeps the fixed offsets below in range: the last of them, the region, ends before 1F3.
  if (image.size() < 0x200) return std::nullopt;
  if (std::memcmp(&image[0x100], "SEGA", 4) != 0 && std::memcmp(&image[0x101], "SEGA", 4) != 0) {
    return std::nullopt;
  }
  MegaDriveHeader header;
  header.system = field(image, 0x100, 16);
  header.copyright = field(image, 0x110, 16);
  header.domesticName = field(image, 0x120, 48);
  header.overseasName = field(image, 0x150, 48);
  header.serial = field(image, 0x180, 14);
  header.storedChecksum = static_cast<std::uint16_t>(word16(&image[0x18E]));
  header.romStart = long32(&image[0x1A0]);
  header.romEnd = long32(&image[0x1A4]);
  header.region = field(image, 0x1F0, 3);
  // Wrapping at 32 bits does no harm, as only the low 16 are kept. Bytes 12 34 56 from 200 on give
  // 1234 + 5600 = 6834 hex; an image of exactly 200 hex bytes sums to 0.
  std::uint32_t sum = 0;
  std::size_t i = 0x200;
  for (; i + 1 < image.size(); i += 2) sum += word16(&image[i]);
  // An odd last byte counts as a word's high byte.
  if (i < image.size()) sum += std::uint32_t{image[i]} << 8;
  header.computedChecksum = static_cast<std::uint16_t>(sum);
  return header;
}

}  // namespace corvalis
