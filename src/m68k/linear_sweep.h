#pragma once

// The fallback when nothing says where code starts: decode from the first
// byte on, keep every run of instructions that ends in a return or a jump
// within 64 instructions, and step over a word wherever a run breaks off.
// Each run is found back from the return or jump that ends it (where code
// is dense, in one pass from the end), so the cost is linear.

#include <cstddef>
#include <cstdint>
#include <span>

#include "code_map.h"

namespace corvalis::m68k {

// Into a map where nothing is marked yet; on two threads from
// `secondThreadFrom` bytes on, where the machine has two cores.
void sweepLinearly(std::span<const std::uint8_t> image, CodeMap& map,
                   std::size_t secondThreadFrom = std::size_t{8} << 20);

// The same map, the second thread sweeping from word `split` on (rounded
// down to a multiple of 64; any such word, so that tests can place it).
// Where the true walk met the second thread's: from there on that thread's
// marks stand; the image's size when they never met.
std::uint64_t sweepLinearlyInTwo(std::span<const std::uint8_t> image, CodeMap& map,
                                 std::size_t split);

}  // namespace corvalis::m68k
