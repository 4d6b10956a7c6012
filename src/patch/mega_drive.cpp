/*
 * Recognises a Mega Drive image and brings its header's ROM end and checksum in line with the
 * contents.
 */
#include "mega_drive.h"

#include <cstring>

#include "image/big_endian.h"

namespace corvalis {

namespace {

void putLong(std::uint8_t* p, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

}  // namespace

bool isMegaDriveImage(std::span<const std::uint8_t> image) {
  // The size is tested first, so the comparison does not read past a short image.
  return image.size() >= kMdSummedFrom && std::memcmp(image.data() + 0x100, "SEGA", 4) == 0;
}

std::uint16_t megaDriveChecksum(std::span<const std::uint8_t> image) {
  // Overflow past 32 bits does no harm, since only the low 16 bits are kept.
  std::uint32_t sum = 0;
  std::size_t i = kMdSummedFrom;
  for (; i + 1 < image.size(); i += 2) sum += word16(image.data() + i);
  if (i < image.size()) sum += std::uint32_t{image[i]} << 8;
  return static_cast<std::uint16_t>(sum);
}

HeaderFix fixMegaDriveHeader(std::vector<std::uint8_t>& image, std::uint64_t oldSize) {
  HeaderFix fix;
  fix.oldRomEnd = long32(image.data() + kMdRomEndAt);
  fix.newRomEnd = fix.oldRomEnd;
  // A header naming 0x7FFFF in an image grown from 0x80000 to 0x100000 bytes now names 0xFFFFF; a
  // field that held another value is left alone.
  if (image.size() > oldSize && oldSize > 0 && fix.oldRomEnd == oldSize - 1) {
    fix.newRomEnd = static_cast<std::uint32_t>(image.size() - 1);
    fix.romEndChanged = true;
    putLong(image.data() + kMdRomEndAt, fix.newRomEnd);
  }
  fix.oldChecksum = static_cast<std::uint16_t>(word16(image.data() + kMdChecksumAt));
  // The sum starts at 0x200, past both fields, so writing them does not change it.
  fix.newChecksum = megaDriveChecksum(image);
  image[kMdChecksumAt] = static_cast<std::uint8_t>(fix.newChecksum >> 8);
  image[kMdChecksumAt + 1] = static_cast<std::uint8_t>(fix.newChecksum & 0xFF);
  return fix;
}

}  // namespace corvalis
