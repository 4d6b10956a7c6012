/*
 * Recognises a 68000 exception vector table at the start of an image by how many of its longs lead
 * to even offsets past the table.
 */
#include "vector_table.h"

#include <cstring>

#include "image/big_endian.h"

namespace corvalis::m68k {

namespace {

constexpr std::size_t kVectors = 64;
constexpr std::size_t kSegaHeader = 0x100;

}  // namespace

std::optional<VectorTable> findVectorTable(std::span<const std::uint8_t> image,
                                           std::uint32_t base) {
  if (image.size() <= kVectorTableEnd) return std::nullopt;
  const auto handler = [&](std::size_t vector) -> std::optional<std::uint32_t> {
    // Unsigned subtraction wraps, so an address below `base` becomes a huge offset and fails the
    // size test.
    const std::uint32_t offset = long32(&image[vector * 4]) - base;
    if (offset > kVectorTableEnd && offset < image.size() && offset % 2 == 0) return offset;
    return std::nullopt;
  };
  const auto reset = handler(1);
  if (!reset) return std::nullopt;
  VectorTable table;
  table.reset = *reset;
  for (std::size_t vector = 2; vector < kVectors; ++vector) {
    // Vectors that fail are skipped, so an index here is no vector number; duplicates stay and
    // count below.
    if (const auto offset = handler(vector)) table.handlers.push_back(*offset);
  }
  const bool sega =
      image.size() >= kSegaHeader + 4 && std::memcmp(&image[kSegaHeader], "SEGA", 4) == 0;
  // Without the signature, three quarters of the 62 vectors must pass: 47 do (188 >= 186), 46 do
  // not (184).
  if (!sega && table.handlers.size() * 4 < (kVectors - 2) * 3) return std::nullopt;
  return table;
}

}  // namespace corvalis::m68k
