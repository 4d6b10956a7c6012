#pragma once

// The fallback when nothing says where code starts: decode from the first
// byte on, keep every run of instructions that ends in a return or a jump
// within 64 instructions, and step over a word wherever a run breaks off.
// Each run is found back from the return or jump that ends it (where code
// is dense, in one pass from the end), so the cost is linear.

#include <cstdint>
#include <span>

#include "code_map.h"

namespace corvalis::m68k {

void sweepLinearly(std::span<const std::uint8_t> image, CodeMap& map);

}  // namespace corvalis::m68k
