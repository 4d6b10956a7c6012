#pragma once

// Tables of pointers in data: runs of consecutive longs that all lead to
// plausible places in the image.

#include <cstdint>
#include <span>
#include <vector>

#include "code_map.h"

namespace corvalis::m68k {

// Finds the runs outside code and known tables. Returns the offsets their
// entries lead to; with `mark`, also records each run as a table and each
// entry as a long entry in `map`.
std::vector<std::uint32_t> findPointerTables(std::span<const std::uint8_t> image,
                                             std::uint32_t base, CodeMap& map, bool mark);

}  // namespace corvalis::m68k
