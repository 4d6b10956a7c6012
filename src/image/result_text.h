#pragma once

#include <cstdint>
#include <string>

namespace corvalis {

// Appends `value` in upper-case hexadecimal, zero-filled to `digits` digits
// (1 to 8). Used on the hot path of building result lists.
inline void appendHex(std::string& out, std::uint32_t value, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  char buffer[8];
  for (int i = digits - 1; i >= 0; --i) {
    buffer[i] = kDigits[value & 0xF];
    value >>= 4;
  }
  out.append(buffer, static_cast<std::size_t>(digits));
}

}  // namespace corvalis
