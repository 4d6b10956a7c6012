#include "leading_longs.h"

namespace corvalis::m68k {

void markLeadingHalves(const std::uint8_t* words, std::size_t count, std::uint32_t base,
                       std::size_t size, std::uint8_t* marks) {
  // A long less the base lies below the size when its high half less the
  // base's, less a borrow, is at most the size's: one more allows for the
  // borrow.
  const auto high = static_cast<std::uint16_t>(base >> 16);
  const auto limit =
      static_cast<std::uint16_t>(std::min<std::size_t>(((size - 1) >> 16) + 1, 0xFFFF));
  for (std::size_t k = 0; k < count; ++k) {
    const auto word = static_cast<std::uint16_t>(words[2 * k] << 8 | words[2 * k + 1]);
    marks[k] = static_cast<std::uint16_t>(word - high) <= limit ? 1 : 0;
  }
}

}  // namespace corvalis::m68k
