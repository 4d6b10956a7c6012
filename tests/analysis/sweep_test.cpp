// The analysis without seeds against its literal reading: the same map, bit
// for bit, on random images, on images of runs of instructions that cross
// the sweep's blocks, and on images full of pointers; and the sweep on two
// threads, split anywhere, against the same reading.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "literal_analysis.h"
#include "m68k/analysis.h"
#include "m68k/linear_sweep.h"

namespace {

using corvalis::m68k::CodeBits;
using corvalis::m68k::CodeMap;

CodeMap literalSweep(const std::vector<std::uint8_t>& image) {
  CodeMap map(image.size());
  corvalis::literal::sweepLinearly(image, map);
  return map;
}

CodeMap literalMap(const std::vector<std::uint8_t>& image, std::uint32_t base) {
  CodeMap map(image.size());
  map.sure = false;
  corvalis::literal::sweepLinearly(image, map);
  corvalis::literal::markPointerTables(image, base, map);
  return map;
}

// The first offset where the two maps differ, and how; empty when alike.
std::string difference(const CodeMap& fast, const CodeMap& literal) {
  if (fast.size() != literal.size() || fast.sure != literal.sure || fast.seeds != literal.seeds) {
    return "size, sureness or seeds";
  }
  for (std::uint64_t at = 0; at < fast.size(); at += 2) {
    const char* what = fast.isStart(at) != literal.isStart(at)                   ? "start"
                       : fast.isCode(at) != literal.isCode(at)                   ? "code"
                       : fast.isTable(at) != literal.isTable(at)                 ? "table"
                       : fast.isLongEntry(at) != literal.isLongEntry(at)         ? "long entry"
                       : fast.isRoutine(at) != literal.isRoutine(at)             ? "routine"
                       : fast.isWordTableBase(at) != literal.isWordTableBase(at) ? "word table"
                                                                                 : nullptr;
    if (what != nullptr) return what + (" at " + std::to_string(at));
  }
  std::uint64_t codeBytes = 0;
  for (std::uint64_t at = 0; at < literal.size(); ++at) codeBytes += literal.isCode(at) ? 1u : 0u;
  if (fast.codeBytes() != codeBytes) return "code bytes counted";
  return "";
}

void put16(std::vector<std::uint8_t>& image, std::size_t at, unsigned word) {
  if (at + 2 > image.size()) return;
  image[at] = static_cast<std::uint8_t>(word >> 8);
  image[at + 1] = static_cast<std::uint8_t>(word);
}

void put32(std::vector<std::uint8_t>& image, std::size_t at, std::uint32_t value) {
  put16(image, at, value >> 16);
  put16(image, at + 2, value & 0xFFFF);
}

// No vector table, so that nothing seeds the analysis.
void unseed(std::vector<std::uint8_t>& image) {
  for (std::size_t at = 4; at < 8 && at < image.size(); ++at) image[at] = 0xFF;
}

std::vector<std::uint8_t> randomImage(std::size_t size, std::mt19937& rng) {
  std::vector<std::uint8_t> image(size);
  for (auto& byte : image) byte = static_cast<std::uint8_t>(rng());
  unseed(image);
  return image;
}

// Runs of instructions: plenty of flow words with targets in and out of
// the image, NOP slides longer than a run may be, zero words and garbage.
std::vector<std::uint8_t> codeImage(std::size_t size, std::mt19937& rng) {
  std::vector<std::uint8_t> image = randomImage(size, rng);
  const auto any = [&](std::uint32_t n) { return static_cast<unsigned>(rng() % n); };
  for (std::size_t at = 0; at + 2 <= size;) {
    switch (any(15)) {
      case 0:  // a slide of NOPs around the longest run
        for (unsigned n = 60 + any(10); n > 0; --n, at += 2) put16(image, at, 0x4E71);
        break;
      case 1:
        put16(image, at, 0x4E75);  // RTS
        at += 2;
        break;
      case 2:
        put16(image, at, 0x6000 | (any(16) << 8) | any(256));  // Bcc.S, BRA.S, BSR.S
        at += 2;
        break;
      case 3:
        put16(image, at, 0x6000 | (any(16) << 8));  // Bcc.W
        put16(image, at + 2, any(2) != 0 ? any(0x10000) : 0x10000 - 2 * any(64));
        at += 4;
        break;
      case 4:
        put16(image, at, 0x51C8 | any(8));  // DBF
        put16(image, at + 2, 0x10000 - 2 * any(64));
        at += 4;
        break;
      case 5:
        put16(image, at, any(2) != 0 ? 0x4EFA : 0x4EBA);  // JMP, JSR (d16,PC)
        put16(image, at + 2, any(0x10000));
        at += 4;
        break;
      case 6:
        put16(image, at, 0x4ED0 | any(8));  // JMP (An)
        at += 2;
        break;
      case 7:
        put16(image, at, 0x23F9);  // MOVE.L (xxx).L,(xxx).L: the longest
        at += 10;
        break;
      case 8:
        put16(image, at, 0);
        at += 2;
        break;
      case 9:
        put16(image, at, 0x4AFC);  // ILLEGAL
        at += 2;
        break;
      case 10:  // the longest instructions up to a return: a run that spans 600 bytes
        for (unsigned n = 56 + any(12); n > 0; --n, at += 10) put16(image, at, 0x23F9);
        put16(image, at, 0x4E75);
        at += 2;
        break;
      default:
        at += std::size_t{2} * (1 + any(4));  // leave what the random bytes hold
        break;
    }
  }
  unseed(image);
  return image;
}

// A few printable bytes and a zero at `at`, after a zero or a letter: a
// string, or the tail of one.
void plantText(std::vector<std::uint8_t>& image, std::size_t at, std::mt19937& rng) {
  if (at == 0 || at + 8 > image.size()) return;
  image[at - 1] = static_cast<std::uint8_t>(rng() % 2 == 0 ? 0 : 'e');
  const auto length = static_cast<unsigned>(1 + rng() % 6);
  for (unsigned k = 0; k < length; ++k) image[at + k] = static_cast<std::uint8_t>('a' + rng() % 26);
  image[at + length] = 0;
}

// Longs into the image in runs of every length, some repeated, some to odd
// places after a zero byte or into text, some multiples of 64 KiB, between
// code; and columns of pointers to text at a stride.
std::vector<std::uint8_t> pointerImage(std::size_t size, std::uint32_t base, std::mt19937& rng) {
  std::vector<std::uint8_t> image = codeImage(size, rng);
  const auto any = [&](std::uint32_t n) { return static_cast<unsigned>(rng() % n); };
  for (std::size_t at = std::size_t{2} * any(4); at + 4 <= size; at += std::size_t{2} * any(200)) {
    const unsigned length = any(8);
    const std::uint32_t same = base + any(static_cast<std::uint32_t>(size));
    for (unsigned n = 0; n < length && at + 4 <= size; ++n, at += 4) {
      std::uint32_t target = any(static_cast<std::uint32_t>(size));
      if (any(4) == 0) target &= ~1u;
      if (any(8) == 0) target &= ~0xFFFFu;
      put32(image, at, any(6) == 0 ? same : base + target);
      if (target > 0 && target < size && any(3) == 0) image[target - 1] = 0;
      if (any(3) == 0) plantText(image, target, rng);
    }
  }
  // Columns: a pointer to text every few bytes, some fields empty.
  for (std::size_t at = std::size_t{2} * any(64); at + 4 <= size;
       at += std::size_t{2} * any(4000)) {
    const std::size_t stride = 6 + 2 * any(32);
    for (unsigned rows = any(9); rows > 0 && at + 4 <= size; --rows, at += stride) {
      const std::uint32_t target = any(static_cast<std::uint32_t>(size));
      put32(image, at, any(5) == 0 ? 0 : base + target);
      plantText(image, target, rng);
    }
  }
  unseed(image);
  return image;
}

TEST(UnseededAnalysis, MatchesTheLiteralReadingOnRandomImages) {
  std::mt19937 rng(7);
  for (const std::size_t size :
       std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 7, 8, 11, 12, 13, 64, 4097, 65536, 200001}) {
    const std::vector<std::uint8_t> image = randomImage(size, rng);
    EXPECT_EQ(difference(corvalis::m68k::analyseCode(image, {}), literalMap(image, 0)), "")
        << "size " << size;
  }
}

TEST(UnseededAnalysis, MatchesTheLiteralReadingOnRunsOfInstructions) {
  std::mt19937 rng(11);
  for (const std::size_t size :
       std::vector<std::size_t>{2, 6, 10, 12, 14, 22, 100, 1000, 32769, 65537, 300000}) {
    const std::vector<std::uint8_t> image = codeImage(size, rng);
    EXPECT_EQ(difference(corvalis::m68k::analyseCode(image, {}), literalMap(image, 0)), "")
        << "size " << size;
  }
}

TEST(UnseededAnalysis, MatchesTheLiteralReadingOnPointers) {
  std::mt19937 rng(13);
  for (const std::uint32_t base : {0u, 0x200u, 0xFF0000u, 0xFFFFFF00u}) {
    for (const std::size_t size : std::vector<std::size_t>{8, 9, 16, 300, 16385, 70001, 200000}) {
      const std::vector<std::uint8_t> image = pointerImage(size, base, rng);
      corvalis::m68k::AnalysisOptions options;
      options.base = base;
      EXPECT_EQ(difference(corvalis::m68k::analyseCode(image, options), literalMap(image, base)),
                "")
          << "size " << size << ", base " << base;
    }
  }
}

// The work a second thread takes on, taken on however small the image: the
// sweep's second half, and the columns search, which follows the runs
// through the image and must see each of their marks before it reads one.
TEST(UnseededAnalysis, MatchesTheLiteralReadingOnTwoThreads) {
  std::mt19937 rng(17);
  for (const std::uint32_t base : {0u, 0xFF0000u}) {
    for (const std::size_t size : std::vector<std::size_t>{16, 70001, 300000, 1200000}) {
      corvalis::m68k::AnalysisOptions options;
      options.base = base;
      options.secondThreadFrom = 0;
      const std::vector<std::uint8_t> pointers = pointerImage(size, base, rng);
      EXPECT_EQ(
          difference(corvalis::m68k::analyseCode(pointers, options), literalMap(pointers, base)),
          "")
          << "pointers, size " << size << ", base " << base;
      const std::vector<std::uint8_t> code = codeImage(size, rng);
      EXPECT_EQ(difference(corvalis::m68k::analyseCode(code, options), literalMap(code, base)), "")
          << "code, size " << size << ", base " << base;
    }
  }
}

// Blocks of 64 words in the maps that pieces mark, so that seams may fall
// every 64 words rather than every block of the default size.
constexpr unsigned kSmallBlocks = 6;

std::uint64_t sweepInTwo(const std::vector<std::uint8_t>& image, CodeMap& map, std::size_t split) {
  const std::size_t splits[] = {split};
  const std::vector<std::uint64_t> met = corvalis::m68k::sweepLinearlyInPieces(image, map, splits);
  return met.empty() ? image.size() : met[0];
}

// Where the second thread's walk starts matters only near runs: every
// split (a multiple of 64 words) of many small images, a few of larger ones
// that span blocks.
TEST(TwoThreadSweep, MatchesTheLiteralReadingWhereverTheSplitFalls) {
  std::mt19937 rng(17);
  struct Case {
    std::vector<std::uint8_t> image;
    std::size_t step;  // between the splits tried, in words
  };
  std::vector<Case> cases;
  for (std::size_t n = 0; n < 24; ++n) cases.push_back({codeImage(4096 + 2 * (n % 3), rng), 64});
  for (std::size_t n = 0; n < 4; ++n) cases.push_back({randomImage(4099, rng), 64});
  cases.push_back({randomImage(200001, rng), std::size_t{64} * 157});
  cases.push_back({codeImage(300000, rng), std::size_t{64} * 157});
  cases.push_back({codeImage(300000, rng), 16384});
  std::size_t crossed = 0;
  for (const Case& c : cases) {
    const CodeMap literal = literalSweep(c.image);
    for (std::size_t split = 0; split <= c.image.size() / 2 + 64; split += c.step) {
      CodeMap map(c.image.size(), CodeBits::Keep::ByBlock, kSmallBlocks);
      const std::uint64_t met = sweepInTwo(c.image, map, split);
      ASSERT_EQ(difference(map, literal), "") << "size " << c.image.size() << ", split " << split;
      if (met > split * 2 && met < c.image.size()) ++crossed;
    }
  }
  // Runs of instructions cross some of the splits, so that the walks meet
  // past them.
  EXPECT_GT(crossed, 10u);
}

// From `from` to `to`, ADDI.L #n,D0 (six bytes, its data more of the same)
// on every word, and an RTS every 60 bytes: each walk follows one of three
// phases, and an RTS in its phase ends its run and moves it to the next
// phase. With the RTSes' phases 2, 0, 4 in turn, two walks out of step stay
// so (phases 0 and 2 become 0 and 4, then 2 and 4, 2 and 0, ...) until the
// pattern ends: the walks meet only blocks past the split, or never.
std::vector<std::uint8_t> walksOutOfStep(std::size_t size, std::size_t from, std::size_t to) {
  std::vector<std::uint8_t> image(size, 0);
  for (std::size_t at = from; at + 2 <= to; at += 2) put16(image, at, 0x0680);
  constexpr std::size_t kPhases[] = {2, 0, 4};
  for (std::size_t k = 0; from + 60 * k + 6 <= to; ++k) {
    put16(image, from + 60 * k + kPhases[k % 3], 0x4E75);
  }
  return image;
}

TEST(TwoThreadSweep, MatchesTheLiteralReadingWhenTheWalksMeetLateOrNever) {
  constexpr std::size_t kSplit = std::size_t{64} * 300;
  for (const std::size_t to : {std::size_t{200000}, std::size_t{400000}}) {
    std::uint64_t latest = 0;
    // The pattern moved a word at a time, so that each phase meets the split.
    for (std::size_t from = 0; from < 12; from += 2) {
      const std::vector<std::uint8_t> image = walksOutOfStep(400000, from, to);
      CodeMap map(image.size(), CodeBits::Keep::ByBlock, kSmallBlocks);
      const std::uint64_t met = sweepInTwo(image, map, kSplit);
      ASSERT_EQ(difference(map, literalSweep(image)), "") << "from " << from << " to " << to;
      latest = std::max(latest, met - kSplit * 2);
    }
    // More than a block (16384 words) past the split, or never.
    EXPECT_GT(latest, std::uint64_t{100000}) << "to " << to;
  }
}

// Many pieces: seams closer than a run is long, so that one run crosses
// several and the true walk meets a piece's walk seams later, or never; and
// seams far apart, where each is met on its own.
TEST(PiecewiseSweep, MatchesTheLiteralReadingAcrossManySeams) {
  std::mt19937 rng(23);
  struct Case {
    std::vector<std::uint8_t> image;
    std::size_t step;  // between the seams, in words
  };
  std::vector<Case> cases;
  for (const std::size_t step :
       {std::size_t{64}, std::size_t{128}, std::size_t{192}, std::size_t{64 * 37}}) {
    cases.push_back({codeImage(300000, rng), step});
    cases.push_back({randomImage(100001, rng), step});
    cases.push_back({walksOutOfStep(300000, 2 * (step % 3), 250000), step});
  }
  std::size_t crossedSeveral = 0;
  for (const Case& c : cases) {
    // The first seam moved, so that the rest fall differently against the runs.
    for (std::size_t first = 64; first <= 64 * 4; first += 64) {
      std::vector<std::size_t> splits;
      for (std::size_t split = first; split < c.image.size() / 2; split += c.step) {
        splits.push_back(split);
      }
      CodeMap map(c.image.size(), CodeBits::Keep::ByBlock, kSmallBlocks);
      const std::vector<std::uint64_t> met =
          corvalis::m68k::sweepLinearlyInPieces(c.image, map, splits);
      ASSERT_EQ(difference(map, literalSweep(c.image)), "")
          << "size " << c.image.size() << ", seams every " << c.step << " from " << first;
      ASSERT_EQ(met.size(), splits.size());
      for (std::size_t k = 0; k + 1 < met.size(); ++k) {
        ASSERT_LE(met[k], met[k + 1]);
        if (met[k] >= splits[k + 1] * 2) ++crossedSeveral;
      }
    }
  }
  EXPECT_GT(crossedSeveral, 10u);
}

// Where the walks part, the second thread's marks are taken back: within a
// word of the bitmaps, across whole words and blocks, up to the map's end.
TEST(TwoThreadSweep, TakingBackCodeLeavesTheRestMarked) {
  struct Range {
    std::uint64_t first, end;
  };
  for (const Range r : {Range{6, 120}, Range{6, 900}, Range{128, 384}, Range{0, 1000}}) {
    for (const unsigned blocks : {kSmallBlocks, CodeBits::kBlockShift}) {
      CodeMap map(1000, blocks == kSmallBlocks ? CodeBits::Keep::ByBlock : CodeBits::Keep::Flat,
                  blocks);
      for (std::uint32_t at = 0; at < 1000; at += 4) map.markStart(at);
      map.markCode(0, 1000);
      map.unmarkCode(r.first, r.end);
      for (std::uint32_t at = 0; at < 1000; at += 2) {
        const bool kept = at < r.first || at >= r.end;
        ASSERT_EQ(map.isCode(at), kept) << r.first << "-" << r.end << " at " << at;
        ASSERT_EQ(map.isStart(at), kept && at % 4 == 0) << r.first << "-" << r.end << " at " << at;
      }
    }
  }
}

// The sweep itself takes the second thread from 8 MiB on.
TEST(TwoThreadSweep, MatchesTheLiteralReadingOnALargeImage) {
  std::mt19937 rng(19);
  const std::vector<std::uint8_t> image = codeImage(std::size_t{8} << 20, rng);
  CodeMap map(image.size());
  corvalis::m68k::sweepLinearly(image, map);
  EXPECT_EQ(difference(map, literalSweep(image)), "");
}

}  // namespace
