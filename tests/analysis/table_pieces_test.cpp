// The pointer-table search cut into pieces, one to a thread: the same map,
// bit for bit, as the search in one piece, wherever the cuts fall: inside a
// table, a fill of one pointer, a column of an array of structures, two
// bytes past a table where a run would start with a merged string's tail;
// on images full of pointers, with routines and without, cut into many
// pieces smaller than a column's reach.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "literal_analysis.h"
#include "m68k/code_map.h"
#include "m68k/linear_sweep.h"
#include "m68k/pointer_tables.h"

namespace {

using corvalis::m68k::CodeMap;

CodeMap inPieces(const std::vector<std::uint8_t>& image, std::uint32_t base, const CodeMap& before,
                 const std::vector<std::size_t>& cuts) {
  CodeMap map = before;
  corvalis::m68k::markPointerTablesInPieces(image, base, map, cuts);
  return map;
}

// The first word where the tables or long entries differ; empty when alike.
std::string difference(const CodeMap& a, const CodeMap& b) {
  for (std::uint64_t at = 0; at < a.size(); at += 2) {
    if (a.isTable(at) != b.isTable(at)) return "table at " + std::to_string(at);
    if (a.isLongEntry(at) != b.isLongEntry(at)) return "long entry at " + std::to_string(at);
  }
  return "";
}

void put32(std::vector<std::uint8_t>& image, std::size_t at, std::uint32_t value) {
  for (std::size_t k = 0; k < 4 && at + k < image.size(); ++k)
    image[at + k] = static_cast<std::uint8_t>(value >> (24 - 8 * k));
}

// A string with its zero byte at `at`, after a zero.
void putText(std::vector<std::uint8_t>& image, std::size_t at, const std::string& text) {
  image[at - 1] = 0;
  for (std::size_t k = 0; k < text.size(); ++k) image[at + k] = static_cast<std::uint8_t>(text[k]);
  image[at + text.size()] = 0;
}

constexpr std::uint32_t kBase = 0x200000;

// Zeros, strings from 0x100 on, and the things a cut may fall in.
std::vector<std::uint8_t> awkwardImage() {
  std::vector<std::uint8_t> image(0x1000, 0);
  std::vector<std::uint32_t> strings;
  for (std::uint32_t at = 0x100; at < 0x400; at += 0x18) {
    putText(image, at, "name" + std::to_string(at) + " of a thing");
    strings.push_back(at);
  }
  putText(image, 0x20, "first");
  std::size_t next = 0;
  const auto string = [&] { return kBase + strings[next++ % strings.size()]; };
  // A table of eight.
  for (std::uint32_t at = 0x480; at < 0x4A0; at += 4) put32(image, at, string());
  // A table of three, its last entry to "first"; two bytes past its end a
  // run of three whose first long leads into a string's tail, and the long
  // before that one, half the table's last entry, to a string: no
  // neighbour to vouch for the tail, since it lies in the table. The longs
  // at 4-byte steps from the table's end lead nowhere.
  put32(image, 0x500, string());
  put32(image, 0x504, string());
  put32(image, 0x508, kBase + 0x20);
  put32(image, 0x50C, 0x01300020);
  put32(image, 0x510, 0x01010020);
  put32(image, 0x514, 0x0F400020);
  put32(image, 0x518, 0x0F500020);
  // A fill of one pointer, then three others: one table from its start.
  for (std::uint32_t at = 0x580; at < 0x6C0; at += 4) put32(image, at, kBase + 0x104);
  for (std::uint32_t at = 0x6C0; at < 0x6CC; at += 4) put32(image, at, string());
  // A fill of one pointer alone: no table.
  for (std::uint32_t at = 0x700; at < 0x900; at += 4) put32(image, at, kBase + 0x104);
  std::fill(image.begin() + 0x900, image.begin() + 0x920, 0xFF);
  // A column at a stride of 12, a number beside each pointer.
  for (std::uint32_t row = 0; row < 40; ++row) {
    put32(image, 0x920 + 12 * row, row % 9 == 4 ? 0 : string());
    image[0x920 + 12 * row + 5] = static_cast<std::uint8_t>(row);
  }
  return image;
}

TEST(TablePieces, OneCutAnywhereLeavesTheMapAsInOnePiece) {
  const std::vector<std::uint8_t> image = awkwardImage();
  CodeMap plain(image.size());
  // A routine elsewhere takes the columns' other path, through the bytes.
  CodeMap withRoutine(image.size());
  withRoutine.markInstruction(0xF80, 2);
  withRoutine.markRoutine(0xF80);
  for (const CodeMap* before : {&plain, &withRoutine}) {
    const CodeMap whole = inPieces(image, kBase, *before, {});
    CodeMap literal = *before;
    corvalis::literal::markPointerTables(image, kBase, literal);
    ASSERT_EQ(difference(whole, literal), "");
    for (const std::uint32_t at : {0x480u, 0x49Cu, 0x508u, 0x580u, 0x6C8u, 0x920u, 0x92Cu}) {
      EXPECT_TRUE(whole.isLongEntry(at)) << at;
    }
    for (const std::uint32_t at : {0x50Eu, 0x512u, 0x700u, 0x800u}) {
      EXPECT_FALSE(whole.isLongEntry(at)) << at;
    }
    // Every even place from before the first table to past the column.
    for (std::size_t cut = 0x460; cut < 0xB00; cut += 2) {
      ASSERT_EQ(difference(inPieces(image, kBase, *before, {cut}), whole), "") << "cut " << cut;
      // A second cut close behind: a piece smaller than what crosses it.
      for (const std::size_t gap : {2u, 26u}) {
        ASSERT_EQ(difference(inPieces(image, kBase, *before, {cut, cut + gap}), whole), "")
            << "cuts " << cut << ", " << cut + gap;
      }
    }
  }
}

// Random bytes, copies of a compiled program, and pointers of every sort
// among them: runs of every length, some with empty slots, some of one
// value, long fills, some followed by other pointers, pointers into text
// and to its tails, to routines, and columns at every stride, to text or
// to routines, some longer than a column takes.
struct PointerImage {
  std::vector<std::uint8_t> image;
  std::vector<std::uint32_t> routines;
};

std::vector<std::uint8_t> program() {
  std::ifstream in(std::string(ANALYSIS_FIXTURES) + "/program_O2.bin", std::ios::binary);
  EXPECT_TRUE(in.good());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

PointerImage pointerImage(std::size_t size, std::uint32_t base, std::mt19937& rng) {
  PointerImage out;
  std::vector<std::uint8_t>& image = out.image;
  image.resize(size);
  for (auto& byte : image) byte = static_cast<std::uint8_t>(rng());
  const auto any = [&](std::size_t n) { return static_cast<std::uint32_t>(rng() % n); };
  const std::vector<std::uint8_t> code = program();
  for (std::size_t at = 0; at + code.size() <= size; at += 2 * (1 + any(4000))) {
    std::copy(code.begin(), code.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
    at += code.size();
  }
  std::vector<std::uint32_t> strings;
  for (std::size_t n = size / 300; n > 0; --n) {
    const std::uint32_t at = 1 + any(size - 40);
    putText(image, at, std::string(1 + any(12), static_cast<char>('a' + any(26))));
    strings.push_back(at);
  }
  for (std::size_t n = size / 500; n > 0; --n) out.routines.push_back(any(size / 2) * 2);
  const auto toText = [&] { return base + strings[any(strings.size())] + (any(5) == 0 ? 3 : 0); };
  const auto toRoutine = [&] { return base + out.routines[any(out.routines.size())]; };
  const auto anywhere = [&]() -> std::uint32_t {
    switch (any(6)) {
      case 0:
        return 0;  // an empty slot
      case 1:
      case 2:
        return toText();
      case 3:
        return toRoutine();
      default:
        return base + any(size);
    }
  };
  for (std::size_t at = 0; at + 4 <= size; at += 2 * (1 + any(300))) {
    const std::uint32_t what = any(20);
    if (what < 2) {  // a fill, some ending in other pointers
      const std::uint32_t value = anywhere();
      for (std::size_t n = 20 + any(600); n > 0 && at + 4 <= size; --n, at += 4) {
        put32(image, at, value);
      }
      for (std::size_t n = any(2) * 3; n > 0 && at + 4 <= size; --n, at += 4) {
        put32(image, at, anywhere());
      }
    } else if (what < 5) {  // a column, numbers between
      const std::size_t stride = 6 + 2 * any(30);
      const bool text = any(2) == 0;
      for (std::size_t rows = any(4) == 0 ? 1000 + any(100) : any(40); rows > 0; --rows) {
        if (at + stride > size) break;
        put32(image, at, any(10) == 0 ? 0 : text ? toText() : toRoutine());
        image[at + 4] = static_cast<std::uint8_t>(rows);
        at += stride;
      }
    } else {  // a run
      for (std::size_t n = any(12); n > 0 && at + 4 <= size; --n, at += 4) {
        put32(image, at, anywhere());
      }
    }
  }
  // No vector table.
  for (std::size_t at = 4; at < 8 && at < size; ++at) image[at] = 0xFF;
  return out;
}

// The map before the tables: the sweep's code, and the routines where
// asked (each a word of code).
CodeMap mapBefore(const PointerImage& image, bool routines) {
  CodeMap map(image.image.size());
  map.sure = false;
  corvalis::m68k::sweepLinearly(image.image, map);
  if (routines) {
    for (const std::uint32_t at : image.routines) {
      map.markInstruction(at, 2);
      map.markRoutine(at);
    }
  }
  return map;
}

TEST(TablePieces, ManyCutsOnImagesFullOfPointers) {
  std::mt19937 rng(23);
  for (const std::uint32_t base : {0u, 0xFF0000u}) {
    for (const bool routines : {false, true}) {
      const PointerImage image = pointerImage(600000, base, rng);
      const CodeMap before = mapBefore(image, routines);
      const CodeMap whole = inPieces(image.image, base, before, {});
      CodeMap literal = before;
      corvalis::literal::markPointerTables(image.image, base, literal);
      ASSERT_EQ(difference(whole, literal), "") << "base " << base << ", routines " << routines;
      const std::size_t size = image.image.size();
      std::vector<std::vector<std::size_t>> cutSets;
      cutSets.push_back({size / 2});
      cutSets.emplace_back();
      for (std::size_t k = 1; k < 15; ++k) cutSets.back().push_back(size / 15 * k & ~127u);
      cutSets.emplace_back();
      for (std::size_t at = 0; at < size; at += 2 * (1 + rng() % 20000)) {
        cutSets.back().push_back(at);
      }
      // Pieces far smaller than a column's reach, so that one reaches many.
      cutSets.emplace_back();
      for (std::size_t at = 100000; at < 250000; at += 2 * (1 + rng() % 600)) {
        cutSets.back().push_back(at);
      }
      for (const std::vector<std::size_t>& cuts : cutSets) {
        EXPECT_EQ(difference(inPieces(image.image, base, before, cuts), whole), "")
            << cuts.size() << " cuts, base " << base << ", routines " << routines;
      }
    }
  }
}

}  // namespace
