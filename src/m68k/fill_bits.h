#pragma once

// Bits `first` up to `last` (exclusive) of a bitmap, set or cleared with a
// mask per 64-bit word, whichever way the bitmap keeps its words.

#include <cstddef>
#include <cstdint>

namespace corvalis::m68k {

template <class Words>
void fillBits(Words& bits, std::uint64_t first, std::uint64_t last, bool value) {
  if (first >= last) return;
  const auto head = static_cast<std::size_t>(first / 64);
  const auto tail = static_cast<std::size_t>((last - 1) / 64);
  const std::uint64_t headMask = ~std::uint64_t{0} << (first % 64);
  const std::uint64_t tailMask = ~std::uint64_t{0} >> (63 - (last - 1) % 64);
  const auto apply = [&bits, value](std::size_t at, std::uint64_t mask) {
    if (value) {
      bits.orWord(at, mask);
    } else {
      bits.andWord(at, ~mask);
    }
  };
  if (head == tail) {
    apply(head, headMask & tailMask);
    return;
  }
  apply(head, headMask);
  for (std::size_t at = head + 1; at < tail; ++at) bits.setWord(at, value ? ~std::uint64_t{0} : 0);
  apply(tail, tailMask);
}

}  // namespace corvalis::m68k
