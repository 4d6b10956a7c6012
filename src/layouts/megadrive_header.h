#pragma once

// The header every Mega Drive ROM carries at 100..1FF, as `info` shows it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace corvalis {

struct MegaDriveHeader {
  std::string system;  // "SEGA MEGA DRIVE"...
  std::string copyright;
  std::string domesticName;
  std::string overseasName;
  std::string serial;
  std::string region;
  std::uint32_t romStart = 0;
  std::uint32_t romEnd = 0;
  std::uint16_t storedChecksum = 0;
  // The sum of the big-endian words from 200 to the image's end, as the
  // boot code checks it.
  std::uint16_t computedChecksum = 0;
};

// The header, when the image has one ("SEGA" at 100 or 101).
std::optional<MegaDriveHeader> readMegaDriveHeader(std::span<const std::uint8_t> image);

}  // namespace corvalis
