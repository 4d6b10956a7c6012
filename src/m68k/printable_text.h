#pragma once

// Where text stops: the first byte that is neither printable ASCII nor a
// tab or line break. Tables of strings lead into long stretches of text, so
// this is asked of up to a kilobyte at a time; sixteen bytes are tested at
// once.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace corvalis::m68k {

inline bool printable(std::uint8_t byte) {
  return (byte >= 0x20 && byte < 0x7F) || byte == '\t' || byte == '\n' || byte == '\r';
}

// The index of the first byte of `bytes[0, count)` that is not printable;
// `count` when all are.
inline std::size_t firstUnprintable(const std::uint8_t* bytes, std::size_t count) {
  using Lanes = std::uint8_t __attribute__((vector_size(16)));
  std::size_t k = 0;
  for (; k + 16 <= count; k += 16) {
    Lanes v;
    std::memcpy(&v, bytes + k, sizeof v);
    const auto stop = ((v < 0x20) | (v >= 0x7F)) & (v != '\t') & (v != '\n') & (v != '\r');
    std::uint64_t halves[2];
    std::memcpy(halves, &stop, sizeof halves);
    for (std::size_t half = 0; half < 2; ++half) {
      std::uint64_t lanes = halves[half];
      if constexpr (std::endian::native == std::endian::big) lanes = __builtin_bswap64(lanes);
      if (lanes != 0) return k + 8 * half + static_cast<std::size_t>(std::countr_zero(lanes)) / 8;
    }
  }
  while (k < count && printable(bytes[k])) ++k;
  return k;
}

}  // namespace corvalis::m68k
