#pragma once

#include <cstdint>
#include <cstring>

namespace corvalis {

// The 68000 stores words and longs high byte first.
inline std::uint32_t word16(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 8 | p[1];
}

inline std::uint32_t long32(const std::uint8_t* p) {
  std::uint32_t value;
  std::memcpy(&value, p, sizeof value);
  return __builtin_bswap32(value);
}

}  // namespace corvalis
