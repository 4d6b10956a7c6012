// The analysis without seeds against its literal reading: the same map, bit
// for bit, on random images, on images of runs of instructions that cross
// the sweep's blocks, and on images full of pointers.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "literal_analysis.h"
#include "m68k/analysis.h"

namespace {

using corvalis::m68k::CodeMap;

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
    const std::string where = " at " + std::to_string(at);
    if (fast.isStart(at) != literal.isStart(at)) return "start" + where;
    if (fast.isCode(at) != literal.isCode(at)) return "code" + where;
    if (fast.isTable(at) != literal.isTable(at)) return "table" + where;
    if (fast.isLongEntry(at) != literal.isLongEntry(at)) return "long entry" + where;
    if (fast.isRoutine(at) != literal.isRoutine(at)) return "routine" + where;
    if (fast.isWordTableBase(at) != literal.isWordTableBase(at)) return "word table" + where;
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
        at += 2 * (1 + any(4));  // leave what the random bytes hold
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
  for (std::size_t at = any(4) * 2; at + 4 <= size; at += 2 * any(200)) {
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
  for (std::size_t at = any(64) * 2; at + 4 <= size; at += 2 * any(4000)) {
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
// columns search follows the runs through the image and must see each of
// their marks before it reads one.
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

}  // namespace
