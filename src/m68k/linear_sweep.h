#pragma once

// The fallback when nothing says where code starts: decode from the first
// byte on, keep every run of instructions that ends in a return or a jump,
// and step over a word wherever a run breaks off.

#include <cstdint>
#include <span>

#include "code_map.h"

namespace corvalis::m68k {

void sweepLinearly(std::span<const std::uint8_t> image, CodeMap& map);

}  // namespace corvalis::m68k
