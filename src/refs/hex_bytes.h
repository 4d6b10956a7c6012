#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "image/result_text.h"

namespace corvalis {

// Appends `bytes` as upper-case hexadecimal pairs, with a blank between
// pairs when `spaced`: "41 FA 00 10" or "41FA0010".
inline void appendHexBytes(std::string& out, std::span<const std::uint8_t> bytes, bool spaced) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (spaced && i > 0) out.push_back(' ');
    appendHex(out, bytes[i], 2);
  }
}

}  // namespace corvalis
