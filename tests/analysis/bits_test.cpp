// The chunked bitmap against a flat one: the same ranges set and cleared
// read the same, chunks are had only where a bit was set, and a copy stands
// apart from its original.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>

#include "m68k/fill_bits.h"
#include "m68k/sparse_bits.h"
#include "m68k/zeroed_bits.h"

namespace {

using corvalis::m68k::fillBits;
using corvalis::m68k::SparseBits;
using corvalis::m68k::ZeroedBits;

constexpr std::size_t kChunkBits = SparseBits::kChunkWords * 64;

void expectSame(const SparseBits& sparse, const ZeroedBits& flat, std::size_t words) {
  for (std::size_t i = 0; i < words; ++i) ASSERT_EQ(sparse[i], flat[i]) << "word " << i;
}

TEST(SparseBits, RangesAcrossChunkEdgesReadAsAFlatBitmap) {
  constexpr std::size_t kWords = SparseBits::kChunkWords * 6 + 5;  // a short last chunk
  struct Fill {
    std::uint64_t first, last;
    bool value;
  };
  const Fill fills[] = {
      {kChunkBits - 1, kChunkBits + 1, true},            // one bit each side of an edge
      {2 * kChunkBits - 64, 3 * kChunkBits + 64, true},  // whole words, two edges
      {2 * kChunkBits + 3, 2 * kChunkBits + 3, true},    // empty
      {2 * kChunkBits + 1, 3 * kChunkBits - 1, false},   // cleared inside, edges kept
      {kWords * 64 - 70, kWords * 64, true},             // up to the end
      {0, 1, true},
  };
  SparseBits sparse(kWords);
  ZeroedBits flat(kWords);
  for (const Fill& fill : fills) {
    fillBits(sparse, fill.first, fill.last, fill.value);
    fillBits(flat, fill.first, fill.last, fill.value);
    expectSame(sparse, flat, kWords);
  }
  // Chunks 0, 1, 2, 3 and 6: never 4 or 5.
  EXPECT_EQ(sparse.chunks(), 5u);
}

TEST(SparseBits, ClearingNeverHasAChunk) {
  SparseBits bits(SparseBits::kChunkWords * 4);
  fillBits(bits, 0, 4 * kChunkBits, false);
  bits.andWord(3, 0);
  bits.setWord(SparseBits::kChunkWords * 2, 0);
  bits.orWord(5, 0);
  EXPECT_EQ(bits.chunks(), 0u);
  for (std::size_t i = 0; i < bits.size(); ++i) ASSERT_EQ(bits[i], 0u);
  // A chunk emptied again stays had, and reads 0.
  bits.orWord(SparseBits::kChunkWords + 1, 0x80);
  bits.andWord(SparseBits::kChunkWords + 1, ~std::uint64_t{0x80});
  EXPECT_EQ(bits.chunks(), 1u);
  EXPECT_EQ(bits[SparseBits::kChunkWords + 1], 0u);
}

TEST(SparseBits, ACopyStandsApart) {
  SparseBits original(SparseBits::kChunkWords * 3);
  original.orWord(1, 0xF0);
  SparseBits copy(original);
  copy.orWord(1, 0x0F);
  copy.orWord(SparseBits::kChunkWords * 2, 1);
  original.andWord(1, 0);
  EXPECT_EQ(original[1], 0u);
  EXPECT_EQ(copy[1], 0xFFu);
  EXPECT_EQ(copy[SparseBits::kChunkWords * 2], 1u);
  EXPECT_EQ(original[SparseBits::kChunkWords * 2], 0u);
  EXPECT_EQ(original.chunks(), 1u);
  EXPECT_EQ(copy.chunks(), 2u);
  SparseBits assigned;
  assigned = copy;
  EXPECT_EQ(assigned[1], 0xFFu);
  SparseBits moved(std::move(assigned));
  EXPECT_EQ(moved[SparseBits::kChunkWords * 2], 1u);
  EXPECT_EQ(SparseBits(0).size(), 0u);
}

TEST(SparseBits, RandomRangesReadAsAFlatBitmap) {
  constexpr std::size_t kWords = SparseBits::kChunkWords * 40;
  SparseBits sparse(kWords);
  ZeroedBits flat(kWords);
  std::mt19937 random(7);
  std::uniform_int_distribution<std::uint64_t> bit(0, kWords * 64);
  std::uniform_int_distribution<std::uint64_t> length(0, 3 * kChunkBits);
  for (int round = 0; round < 400; ++round) {
    const std::uint64_t first = bit(random);
    const std::uint64_t last = std::min<std::uint64_t>(first + length(random), kWords * 64);
    const bool value = random() % 3 != 0;
    fillBits(sparse, first, last, value);
    fillBits(flat, first, last, value);
  }
  expectSame(sparse, flat, kWords);
}

}  // namespace
