#pragma once

// Which words of an image start an instruction and which belong to one,
// kept block by block: in two flat bitmaps where a block holds much code,
// and otherwise only for the groups of 32 words that hold any. A sweep over
// random bytes keeps a run of a few words every few hundred bytes, which
// would touch every page of flat bitmaps for a handful of bits each.
//
// One writer per block at a time; readers may share it with each other.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "zeroed_bits.h"

namespace corvalis::m68k {

class CodeBits {
 public:
  // Blocks of 2^14 words, 32 KiB of the image: a block's two bitmaps fill
  // one small page.
  static constexpr unsigned kBlockShift = 14;

  // Flat: every block as bitmaps from the start, the quickest to ask, for
  // images where they cost little beside the image.
  enum class Keep : std::uint8_t { Flat, ByBlock };

  CodeBits() = default;
  // `blockShift` from 6 (a block is one word of each bitmap) to 16.
  explicit CodeBits(std::uint64_t words, Keep keep = Keep::ByBlock,
                    unsigned blockShift = kBlockShift);

  std::uint64_t blockWords() const { return std::uint64_t{1} << shift_; }
  std::size_t blocks() const { return dense_.size(); }
  // Blocks kept as bitmaps.
  std::size_t denseBlocks() const;

  // `word` below the image's words, as for every question below.
  bool isStart(std::uint64_t word) const { return test(word, 0); }
  bool isCode(std::uint64_t word) const { return test(word, 32); }
  // Brings isCode(word)'s answer into the cache ahead of the question.
  void prefetchCode(std::uint64_t word) const {
    __builtin_prefetch(&code_[static_cast<std::size_t>(word / 64)]);
  }

  // `word` lies in the image: the sweep marks one for each instruction.
  void markStart(std::uint64_t word) {
    const auto block = static_cast<std::size_t>(word >> shift_);
    if (flat_ || dense_[block] != 0) {
      starts_.orWord(static_cast<std::size_t>(word / 64), std::uint64_t{1} << (word % 64));
    } else {
      markFew(block, group(word), std::uint64_t{1} << (word % 32));
      settle(block);
    }
  }
  // Words `first` up to `last` (exclusive).
  void markCode(std::uint64_t first, std::uint64_t last);
  // Keeps the blocks wholly from `first` up to `last` as bitmaps.
  void makeDense(std::uint64_t first, std::uint64_t last);
  // Takes back both starts and code from `first` up to `last`.
  void unmark(std::uint64_t first, std::uint64_t last);

  std::uint64_t codeWords() const;
  // The code bits of a block as its 64-bit words: the bitmap's own, or
  // `scratch` (blockWords() / 64 of them) filled from its groups.
  const std::uint64_t* blockCode(std::size_t block, std::uint64_t* scratch) const;

 private:
  static constexpr unsigned kGroupShift = 5;

  // `half` 0 for the starts, 32 for the code. A block without bitmaps
  // reads 0 there: those words are never written.
  bool test(std::uint64_t word, unsigned half) const {
    const ZeroedBits& bits = half == 0 ? starts_ : code_;
    const bool marked = ((bits[static_cast<std::size_t>(word / 64)] >> (word % 64)) & 1) != 0;
    if (marked || flat_) return marked;
    // Most questions where code is rare end at the group's bit, which a
    // dense block has set for all.
    const auto block = static_cast<std::size_t>(word >> shift_);
    return held(block, group(word)) && testFew(block, word, half);
  }
  bool testFew(std::size_t block, std::uint64_t word, unsigned half) const;
  // The group of 32 words within its block.
  unsigned group(std::uint64_t word) const {
    return static_cast<unsigned>((word & (blockWords() - 1)) >> kGroupShift);
  }
  // Bits set in each byte of `bits`, summed by byte: a generic x86-64
  // build makes std::popcount a library call.
  static std::uint64_t bitsByByte(std::uint64_t bits) {
    bits -= (bits >> 1) & 0x5555555555555555u;
    bits = (bits & 0x3333333333333333u) + ((bits >> 2) & 0x3333333333333333u);
    return (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  }
  static unsigned bitCount(std::uint64_t bits) {
    return static_cast<unsigned>((bitsByByte(bits) * 0x0101010101010101u) >> 56);
  }
  static std::uint64_t countBits(const std::uint64_t* first, const std::uint64_t* end);
  bool held(std::size_t block, unsigned group) const {
    return ((seen_[block * seenPerBlock_ + group / 64] >> (group % 64)) & 1) != 0;
  }
  // Where a held group of a block without bitmaps stands among its groups.
  std::size_t rankOf(std::size_t block, unsigned group) const {
    const std::size_t at = block * seenPerBlock_ + group / 64;
    return rank_[at] + bitCount(seen_[at] & ((std::uint64_t{1} << (group % 64)) - 1));
  }
  // `each(group, rank)` for the groups a block holds, in order.
  template <typename Each>
  void forEachHeld(std::size_t block, Each each) const {
    std::size_t rank = 0;
    for (std::size_t k = 0; k < seenPerBlock_; ++k) {
      for (std::uint64_t seen = seen_[block * seenPerBlock_ + k]; seen != 0; seen &= seen - 1) {
        each(static_cast<unsigned>(k * 64 + bitCount((seen & -seen) - 1)), rank++);
      }
    }
  }
  // `each(group, words)` for the groups that words `first` up to `end` of
  // one block cross, with those words as a mask of the group's 32.
  template <typename Each>
  void forEachGroupOf(std::uint64_t first, std::uint64_t end, Each each) const {
    for (; first < end; first = (first | 31) + 1) {
      const auto from = static_cast<unsigned>(first % 32);
      const auto to = static_cast<unsigned>(std::min<std::uint64_t>(end - (first - from), 32));
      each(group(first), (std::uint64_t{0xFFFFFFFFu} >> (32 - (to - from))) << from);
    }
  }
  // ORs `marks` (starts low, code high) into a group of a block without
  // bitmaps, which gets that group if it had none.
  void markFew(std::size_t block, unsigned group, std::uint64_t marks);
  // Moves a block's groups into the bitmaps once they would cost more.
  void settle(std::size_t block) {
    if (groups_[block].size() > mostGroups_ || codeMarked_[block] > mostCode_) toBitmaps(block);
  }
  void toBitmaps(std::size_t block);

  std::uint64_t words_ = 0;
  unsigned shift_ = kBlockShift;
  bool flat_ = false;
  std::size_t seenPerBlock_ = 0;  // words of `seen_` for each block
  // A block turns dense once it holds more groups or code words than these.
  std::size_t mostGroups_ = 0;
  std::size_t mostCode_ = 0;
  std::vector<std::uint8_t> dense_;
  // A bit for each group of a block that holds one (all of a dense
  // block's); for a block without bitmaps, how many groups it holds before
  // each word of those bits, and the groups' marks in order, 32 starts and
  // then 32 code bits each.
  std::vector<std::uint64_t> seen_;
  std::vector<std::uint16_t> rank_;
  std::vector<std::vector<std::uint64_t>> groups_;
  std::vector<std::uint32_t> codeMarked_;  // code words, by block
  // Only the dense blocks' words are ever written.
  ZeroedBits starts_, code_;
};

}  // namespace corvalis::m68k
