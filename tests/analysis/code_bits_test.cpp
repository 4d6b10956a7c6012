// The starts and code kept by block against two plain bitmaps: the same
// marks read the same whichever way each block keeps them, across block
// and group edges, through blocks turning dense, and in a copy.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "m68k/code_bits.h"

namespace {

using corvalis::m68k::CodeBits;

struct Plain {
  std::vector<bool> starts, code;
  explicit Plain(std::size_t words) : starts(words), code(words) {}
};

void expectSame(const CodeBits& bits, const Plain& plain, const char* when) {
  const std::size_t words = plain.code.size();
  std::uint64_t code = 0;
  for (std::size_t w = 0; w < words; ++w) {
    ASSERT_EQ(bits.isStart(w), plain.starts[w]) << when << ": start at word " << w;
    ASSERT_EQ(bits.isCode(w), plain.code[w]) << when << ": code at word " << w;
    code += plain.code[w] ? 1u : 0u;
  }
  EXPECT_EQ(bits.codeWords(), code) << when;
  std::vector<std::uint64_t> scratch(bits.blockWords() / 64);
  for (std::size_t block = 0; block < bits.blocks(); ++block) {
    const std::uint64_t* got = bits.blockCode(block, scratch.data());
    for (std::size_t in = 0; in < bits.blockWords(); ++in) {
      const std::size_t w = block * bits.blockWords() + in;
      const bool expected = w < words && plain.code[w];
      ASSERT_EQ(((got[in / 64] >> (in % 64)) & 1) != 0, expected) << when << ": block " << block;
    }
  }
}

TEST(CodeBits, RandomMarksReadAsTwoPlainBitmaps) {
  for (const unsigned shift : {6u, 8u, CodeBits::kBlockShift}) {
    SCOPED_TRACE(shift);
    const std::size_t blockWords = std::size_t{1} << shift;
    const std::size_t words = blockWords * 5 + 37;  // a short last block
    CodeBits bits(words, CodeBits::Keep::ByBlock, shift);
    CodeBits flat(words, CodeBits::Keep::Flat, shift);  // the same marks, every block dense
    Plain plain(words);
    std::mt19937 random(shift);
    const auto markStart = [&](std::size_t w) {
      bits.markStart(w);
      flat.markStart(w);
      plain.starts[w] = true;
    };
    const auto markCode = [&](std::size_t first, std::size_t last) {
      bits.markCode(first, last);
      flat.markCode(first, last);
      for (std::size_t w = first; w < std::min(last, words); ++w) plain.code[w] = true;
    };
    // The first two blocks get every kind of mark, long runs as in code
    // among them, and turn dense.
    std::uniform_int_distribution<std::size_t> busy(0, 2 * blockWords - 1);
    std::uniform_int_distribution<std::size_t> shortRun(1, 12);
    std::uniform_int_distribution<std::size_t> longRun(1, 3 * blockWords);
    for (int round = 0; round < 2000; ++round) {
      const std::size_t first = busy(random);
      const int what = static_cast<int>(random() % 100);
      const std::size_t last = first + (what < 3 ? longRun(random) : shortRun(random));
      if (what < 60) {
        markStart(first);
      } else if (what < 90) {
        markCode(first, last);
      } else if (what < 98) {
        bits.unmark(first, last);
        flat.unmark(first, last);
        for (std::size_t w = first; w < std::min(last, words); ++w) {
          plain.starts[w] = false;
          plain.code[w] = false;
        }
      } else {
        bits.makeDense(first, last);  // changes how, not what
      }
    }
    const CodeBits copy = bits;
    const Plain copied = plain;
    // The rest get a few short runs each, as random bytes leave them, up
    // to the end and past it, and keep them in groups.
    const std::size_t groups = blockWords / 32;
    const std::size_t fewPerBlock = std::max<std::size_t>(1, groups / 16);
    std::uniform_int_distribution<std::size_t> inBlock(0, blockWords - 1);
    std::uniform_int_distribution<std::size_t> fewWords(1, shift == 6 ? 2 : 6);
    for (std::size_t block = 2; block < bits.blocks(); ++block) {
      for (std::size_t k = 0; k < fewPerBlock; ++k) {
        const std::size_t first = std::min(block * blockWords + inBlock(random), words - 1);
        markStart(first);
        markCode(first, first + fewWords(random));
      }
    }
    markCode(words - 1, words + 5);
    expectSame(bits, plain, "after the marks");
    expectSame(copy, copied, "the copy taken before the few");
    expectSame(flat, plain, "kept flat");
    EXPECT_EQ(flat.denseBlocks(), flat.blocks());
    EXPECT_GE(bits.denseBlocks(), 2u);
    EXPECT_LT(bits.denseBlocks(), bits.blocks());
  }
}

TEST(CodeBits, BlocksWithLittleCodeKeepNoBitmaps) {
  constexpr std::size_t kBlock = std::size_t{1} << CodeBits::kBlockShift;
  CodeBits bits(4 * kBlock);
  Plain plain(4 * kBlock);
  const auto mark = [&](std::size_t first, std::size_t length) {
    bits.markStart(first);
    plain.starts[first] = true;
    bits.markCode(first, first + length);
    for (std::size_t w = first; w < first + length; ++w) plain.code[w] = true;
  };
  // Block 0 as random bytes leave it: a short run every few hundred words.
  for (std::size_t at = 5; at < kBlock; at += 397) mark(at, 3);
  EXPECT_EQ(bits.denseBlocks(), 0u);
  // Block 1 filled with instructions, block 3 said to be code ahead.
  for (std::size_t at = kBlock; at < 2 * kBlock; at += 3) mark(at, 3);
  bits.makeDense(3 * kBlock - 1, 4 * kBlock);
  EXPECT_EQ(bits.denseBlocks(), 2u);
  mark(3 * kBlock + 10, 2);
  // An emptied group reads as no mark, and the block stays as it was.
  bits.unmark(5, 8);
  for (std::size_t w = 5; w < 8; ++w) plain.starts[w] = plain.code[w] = false;
  expectSame(bits, plain, "mixed blocks");
  EXPECT_EQ(bits.denseBlocks(), 2u);
}

}  // namespace
