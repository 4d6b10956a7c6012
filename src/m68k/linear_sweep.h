#pragma once

// The fallback when nothing says where code starts: decode from the first
// byte on, keep every run of instructions that ends in a return or a jump
// within 64 instructions, and step over a word wherever a run breaks off.
// Each run is found back from the return or jump that ends it (where code
// is dense, in one pass from the end), so the cost is linear.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "code_map.h"

namespace corvalis::m68k {

// Into a map where nothing is marked yet; on every core from
// `secondThreadFrom` bytes on.
void sweepLinearly(std::span<const std::uint8_t> image, CodeMap& map,
                   std::size_t secondThreadFrom = std::size_t{8} << 20);

// The same map, a piece of the sweep from each of `splits` on (in words,
// ascending, each rounded down to a multiple of 64; any such words, so that
// tests can place them), the pieces on threads of their own. For each seam
// between pieces (the splits once rounded, each once), where the true walk
// met a piece's own walk past it: from there on that piece's marks stand;
// the image's size when they never met.
std::vector<std::uint64_t> sweepLinearlyInPieces(std::span<const std::uint8_t> image, CodeMap& map,
                                                 std::span<const std::size_t> splits);

}  // namespace corvalis::m68k
