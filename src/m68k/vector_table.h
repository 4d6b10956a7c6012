#pragma once

// The 68000 exception vector table at the start of a ROM: the reset PC at
// offset 4, then every exception and interrupt vector up to offset 0xFF.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace corvalis::m68k {

inline constexpr std::uint32_t kVectorTableEnd = 0xFF;  // its last byte

struct VectorTable {
  std::uint32_t reset = 0;              // image offset of the reset routine
  std::vector<std::uint32_t> handlers;  // image offsets the other vectors lead to
};

// The table, when the image starts with one under `base`: the reset PC and
// three in four of the other vectors lead to even offsets past the table, or
// the Mega Drive header's "SEGA" at 0x100 vouches for it.
std::optional<VectorTable> findVectorTable(std::span<const std::uint8_t> image, std::uint32_t base);

}  // namespace corvalis::m68k
