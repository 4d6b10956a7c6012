// Pointer tables as compilers leave them in data: strings the linker merged
// into the tail of a longer one, empty slots, and arrays of structures whose
// pointer fields stand at a fixed stride among numbers.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "m68k/analysis.h"

namespace {

using corvalis::m68k::CodeMap;

constexpr std::uint32_t kBase = 0x200000;

// Zeros, then text at 0x100 on; no vector table, so the analysis sweeps.
class Image {
 public:
  Image() : bytes_(0x1000, 0) {}

  // Places a string with its zero byte; returns where it starts.
  std::uint32_t text(const std::string& s) {
    const std::uint32_t at = text_;
    for (const char c : s) bytes_[text_++] = static_cast<std::uint8_t>(c);
    text_ += 1;
    return at;
  }
  void put16(std::size_t at, std::uint32_t value) {
    bytes_[at] = static_cast<std::uint8_t>(value >> 8);
    bytes_[at + 1] = static_cast<std::uint8_t>(value);
  }
  void put32(std::size_t at, std::uint32_t value) {
    for (std::size_t k = 0; k < 4; ++k)
      bytes_[at + k] = static_cast<std::uint8_t>(value >> (24 - 8 * k));
  }
  // A pointer to `target`, or a null entry for ~0u.
  void pointer(std::size_t at, std::uint32_t target) {
    put32(at, target == ~0u ? 0 : kBase + target);
  }
  CodeMap analyse() const {
    corvalis::m68k::AnalysisOptions options;
    options.base = kBase;
    return corvalis::m68k::analyseCode(bytes_, options);
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint32_t text_ = 0x100;
};

constexpr std::uint32_t kTable = 0x800;
constexpr std::uint32_t kNull = ~0u;

// Which longs of a run at kTable come out as entries, given its targets.
struct RunCase {
  const char* what;
  std::vector<int> targets;  // index into the strings, -1 null, -2 the merged tail
  std::vector<bool> entries;
};

TEST(PointerTables, RunsOfStringsBridgeMergedTailsAndEmptySlots) {
  const std::vector<RunCase> cases = {
      {"plain strings", {0, 1, 2}, {true, true, true}},
      {"a merged tail among strings", {0, -2, 1, 2}, {true, true, true, true}},
      {"a merged tail at the start", {-2, 0, 1}, {true, true, true}},
      {"one empty slot", {0, 1, -1, 2}, {true, true, false, true}},
      {"two empty slots in a row", {0, 1, -1, -1, 2}, {true, true, false, false, true}},
      {"three empty slots end the run",
       {0, 1, -1, -1, -1, 2, 0},
       {false, false, false, false, false, false, false}},
      {"empty slots alone", {-1, -1, -1, -1}, {false, false, false, false}},
      {"a table starts with two pointers", {0, -1, 1, 2, 0}, {false, false, true, true, true}},
  };
  for (const RunCase& c : cases) {
    Image image;
    const std::vector<std::uint32_t> strings = {image.text("cid"), image.text("type"),
                                                image.text("notnull")};
    const std::uint32_t longer = image.text("has a qualified name");
    const std::uint32_t tail = longer + 16;  // "name", at an odd offset
    ASSERT_EQ(tail % 2, 1u);
    for (std::size_t k = 0; k < c.targets.size(); ++k) {
      const int t = c.targets[k];
      image.pointer(kTable + 4 * k, t == -1   ? kNull
                                    : t == -2 ? tail
                                              : strings[static_cast<std::size_t>(t)]);
    }
    const CodeMap map = image.analyse();
    for (std::size_t k = 0; k < c.entries.size(); ++k) {
      EXPECT_EQ(map.isLongEntry(kTable + 4 * k), c.entries[k]) << c.what << ", entry " << k;
    }
    // Empty slots between entries belong to the table.
    if (c.entries.front() && c.entries.back()) {
      EXPECT_TRUE(map.isTable(kTable + 4 * (c.entries.size() - 1))) << c.what;
    }
  }
}

// A pointer into the middle of a string counts only among pointers to text.
TEST(PointerTables, AMergedTailAmongNonTextIsNoEntry) {
  Image image;
  const std::uint32_t tail = image.text("qualified name") + 11;
  image.pointer(kTable, 0xC00);
  image.pointer(kTable + 4, 0xC10);
  image.pointer(kTable + 8, 0xC20);
  image.pointer(kTable + 12, tail);
  image.pointer(kTable + 16, 0xC30);
  const CodeMap map = image.analyse();
  EXPECT_TRUE(map.isLongEntry(kTable + 8));
  EXPECT_FALSE(map.isLongEntry(kTable + 12));
  EXPECT_FALSE(map.isLongEntry(kTable + 16));
}

// Rows of a structure: a pointer to a name at `field`, numbers elsewhere.
struct RowsCase {
  const char* what;
  std::uint32_t stride;
  std::vector<int> names;  // index into the names, -1 an empty field
  bool column;
  unsigned before = 0x0100;  // the word before each pointer (with the row for a number)
};

TEST(PointerTables, ColumnsOfPointersAmongNumbers) {
  const std::vector<RowsCase> cases = {
      {"pointer and a byte", 6, {0, 1, 2, 3, 4}, true},
      {"a wide row", 40, {0, 1, 2, 3}, true},
      {"an empty field between", 12, {0, 1, 2, -1, 3, 4}, true},
      {"an empty field among the first rows", 12, {0, -1, 1, 2, 3}, false},
      {"three rows are too few", 12, {0, 1, 2}, false},
      {"one name in every row", 12, {0, 0, 0, 0, 0}, false},
      // LEA (xxx).L,A0 one after another, where the sweep found no code.
      {"a row of loads", 6, {0, 1, 2, 3, 4}, false, 0x41F9},
  };
  for (const RowsCase& c : cases) {
    Image image;
    const std::vector<std::uint32_t> names = {image.text("UTF8"), image.text("UTF-16le"),
                                              image.text("UTF-16be"), image.text("utf16"),
                                              image.text("UTF16")};
    for (std::size_t row = 0; row < c.names.size(); ++row) {
      const std::uint32_t at = kTable + static_cast<std::uint32_t>(row) * c.stride;
      const int n = c.names[row];
      image.pointer(at, n < 0 ? kNull : names[static_cast<std::size_t>(n)]);
      const std::uint32_t number = c.before == 0x0100 ? static_cast<std::uint32_t>(row) : 0;
      image.put16(at - 2, c.before + number);  // a byte, a pad byte; or an opcode
    }
    const CodeMap map = image.analyse();
    for (std::size_t row = 0; row < c.names.size(); ++row) {
      const std::uint32_t at = kTable + static_cast<std::uint32_t>(row) * c.stride;
      EXPECT_EQ(map.isLongEntry(at), c.column && c.names[row] >= 0) << c.what << ", row " << row;
    }
    if (c.column) {
      const std::uint32_t last = kTable + static_cast<std::uint32_t>(c.names.size() - 1) * c.stride;
      EXPECT_TRUE(map.isTable(kTable) && map.isTable(last + 2)) << c.what;
    }
  }
}

}  // namespace
