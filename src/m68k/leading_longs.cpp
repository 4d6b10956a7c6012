#include "leading_longs.h"

#include <bit>
#include <cstring>

namespace corvalis::m68k {

void markLeadingHalves(const std::uint8_t* words, std::size_t count, std::uint32_t base,
                       std::size_t size, std::uint8_t* marks) {
  // A long less the base lies below the size when its high half less the
  // base's, less a borrow, is at most the size's: one more allows for the
  // borrow.
  const auto high = static_cast<std::uint16_t>(base >> 16);
  const auto limit =
      static_cast<std::uint16_t>(std::min<std::size_t>(((size - 1) >> 16) + 1, 0xFFFF));
  // Each word read whole and its bytes swapped where the host is little
  // endian: the compiler keeps that to vector lanes of 16 bits.
  for (std::size_t k = 0; k < count; ++k) {
    std::uint16_t word;
    std::memcpy(&word, words + 2 * k, sizeof word);
    if constexpr (std::endian::native == std::endian::little) {
      word = static_cast<std::uint16_t>(word << 8 | word >> 8);
    }
    marks[k] = static_cast<std::uint16_t>(word - high) <= limit ? 1 : 0;
  }
}

}  // namespace corvalis::m68k
