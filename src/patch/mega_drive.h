#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace corvalis {

// The Mega Drive cartridge header's fields a patch must keep true.
inline constexpr std::uint32_t kMdChecksumAt = 0x18E;
inline constexpr std::uint32_t kMdRomEndAt = 0x1A4;
// Where the summed words start.
inline constexpr std::uint32_t kMdSummedFrom = 0x200;

// "SEGA" at 0x100, and room for the whole header.
bool isMegaDriveImage(std::span<const std::uint8_t> image);

// The 16-bit sum of the big-endian words from 0x200 to the end; an odd last
// byte counts as a word whose low byte is 00.
std::uint16_t megaDriveChecksum(std::span<const std::uint8_t> image);

// What fixing the header changed, for the plan to show.
struct HeaderFix {
  bool romEndChanged = false;
  std::uint32_t oldRomEnd = 0;
  std::uint32_t newRomEnd = 0;
  std::uint16_t oldChecksum = 0;
  std::uint16_t newChecksum = 0;
};

// Sets the header of `image` (at least 0x200 bytes), once grown from
// `oldSize` bytes: the ROM end at 0x1A4 follows the growth when it named
// the old last offset, then the checksum word is recomputed.
HeaderFix fixMegaDriveHeader(std::vector<std::uint8_t>& image, std::uint64_t oldSize);

}  // namespace corvalis
