#pragma once

// What the code analysis learnt of an image, offset by offset: which words
// start an instruction reached as code, which belong to one, which form a
// table, and where each long pointer entry of a table starts. Up to two bits
// per 68000 word for the starts and the code (8 MiB for a 64 MiB image of
// code), and the rest only where something is marked.

#include <cstdint>
#include <optional>
#include <vector>

#include "code_bits.h"
#include "sparse_bits.h"

namespace corvalis::m68k {

enum class RegionKind : std::uint8_t { Code, Table, Data };

// An offset table whose word entries count from `base` (a switch's jump
// base, most often the table's own start): the entry at `at` leads to base
// plus its signed value.
struct WordTable {
  std::uint32_t first = 0;
  std::uint32_t last = 0;  // inclusive
  std::uint32_t base = 0;
};

// An inclusive range of image offsets.
struct Region {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  RegionKind kind = RegionKind::Data;
  bool operator==(const Region&) const = default;
};

class CodeMap {
 public:
  CodeMap() = default;
  // The starts and code in flat bitmaps up to 64 MiB (16 MiB of them at
  // most), block by block past that, where the memory they take matters
  // more than the time to ask them.
  explicit CodeMap(std::uint64_t size);
  // `blockShift`: how many words of the starts and code are kept together
  // (see CodeBits); a small one only serves to test block edges.
  CodeMap(std::uint64_t size, CodeBits::Keep keep, unsigned blockShift = CodeBits::kBlockShift);

  std::uint64_t size() const { return size_; }

  // Threads that mark instructions at once must keep to their own blocks
  // of this many words.
  std::uint64_t wordsPerBlock() const { return code_.blockWords(); }

  bool isStart(std::uint64_t offset) const { return offset < size_ && code_.isStart(offset / 2); }
  bool isCode(std::uint64_t offset) const { return offset < size_ && code_.isCode(offset / 2); }
  bool isTable(std::uint64_t offset) const { return test(table_, offset); }
  // A long entry of a pointer table (or of the vector table) starts here.
  bool isLongEntry(std::uint64_t offset) const { return test(longEntries_, offset); }
  // The first word of an offset table whose entries count from its own start.
  bool isWordTableBase(std::uint64_t offset) const { return test(wordTableBases_, offset); }
  // The offset tables whose base the analysis knows, by their first byte.
  const std::vector<WordTable>& wordTables() const { return wordTables_; }
  // The one holding the byte at `offset`.
  const WordTable* wordTableAt(std::uint64_t offset) const;
  // A routine starts here: a seed, or where a call or a jump leads.
  // After a linear sweep none is known, and its bits are never read.
  bool isRoutine(std::uint64_t offset) const {
    return routineCount_ != 0 && test(routines_, offset);
  }
  // Whether any routine start is known: a linear sweep knows none.
  bool hasRoutines() const { return routineCount_ != 0; }
  // Brings isCode(offset)'s bits into the cache ahead of the question.
  void prefetchCode(std::uint64_t offset) const {
    if (offset < size_) code_.prefetchCode(offset / 2);
  }

  // The start of the reached instruction whose bytes include `offset`.
  std::optional<std::uint32_t> instructionAt(std::uint64_t offset) const;

  void markInstruction(std::uint32_t at, unsigned length);
  // The same for instructions that follow each other from `first` to `end`:
  // each start marked alone, their words at once.
  void markStart(std::uint32_t at) { code_.markStart(at / 2); }
  void markCode(std::uint32_t first, std::uint64_t end);
  // Much code will be marked from `first` up to `end`: the blocks wholly
  // within are kept as bitmaps from now on.
  void expectCode(std::uint64_t first, std::uint64_t end) {
    code_.makeDense(first / 2, (std::min(end, size_) + 1) / 2);
  }
  // Takes back the instruction starts and code from `first` up to `end`.
  void unmarkCode(std::uint64_t first, std::uint64_t end);
  void markTable(std::uint32_t first, std::uint32_t last);
  void markLongEntry(std::uint32_t at);
  void markWordTableBase(std::uint32_t at);
  // A table found again (another switch reading it) keeps its longest extent.
  void markWordTable(const WordTable& table);
  void markRoutine(std::uint32_t at);

  // Code, tables and data in order, each a maximal run.
  std::vector<Region> regions() const;
  std::uint64_t codeBytes() const;

  // False when the code was found by a linear sweep rather than from seeds:
  // then nothing it says is certain.
  bool sure = true;
  std::uint64_t seeds = 0;

 private:
  // Tables and routines are marked in few places, so only the chunks
  // marked are kept.
  using FewBits = SparseBits;
  template <class Words>
  bool test(const Words& bits, std::uint64_t offset) const {
    if (offset >= size_) return false;
    const std::uint64_t word = offset / 2;
    return ((bits[static_cast<std::size_t>(word / 64)] >> (word % 64)) & 1) != 0;
  }
  template <class Words>
  static void set(Words& bits, std::uint64_t offset) {
    const std::uint64_t word = offset / 2;
    bits.orWord(static_cast<std::size_t>(word / 64), std::uint64_t{1} << (word % 64));
  }

  std::uint64_t size_ = 0;
  std::uint64_t routineCount_ = 0;
  CodeBits code_;  // starts and code
  FewBits table_, longEntries_, wordTableBases_, routines_;
  std::vector<WordTable> wordTables_;  // sorted by first
};

}  // namespace corvalis::m68k
