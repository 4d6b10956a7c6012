#pragma once

// The analysis without seeds read literally: a linear sweep that works out
// each word's run through the instruction facts, and the pointer tables
// looked for from every even offset. The oracle for the product's fast
// versions, which must give the same map.

#include <cstdint>
#include <span>

#include "m68k/code_map.h"

namespace corvalis::literal {

void sweepLinearly(std::span<const std::uint8_t> image, m68k::CodeMap& map);
void markPointerTables(std::span<const std::uint8_t> image, std::uint32_t base, m68k::CodeMap& map);

}  // namespace corvalis::literal
