/*
 * Translates between the byte offsets callers use and the 16-bit words the marks are kept by: an
 * offset is halved on the way in, a range's end is cut to the image and rounded up, and regions()
 * doubles words back into offsets. Starts and code sit in one store, table and routine marks in
 * sparse bitmaps beside it, and offset tables in a sorted list. Marks may overlap; regions()
 * settles which kind a word shows as.
 */
#include "code_map.h"

#include <algorithm>

namespace corvalis::m68k {

namespace {

// The longest 68000 instruction is 10 bytes.
constexpr std::uint64_t kLongestInstruction = 10;

// Flat bitmaps cost an eighth of the image.
constexpr std::uint64_t kFlatUpTo = std::uint64_t{64} << 20;

}  // namespace

CodeMap::CodeMap(std::uint64_t size)
    : CodeMap(size, size <= kFlatUpTo ? CodeBits::Keep::Flat : CodeBits::Keep::ByBlock) {}

CodeMap::CodeMap(std::uint64_t size, CodeBits::Keep keep, unsigned blockShift)
    : size_(size), code_((size + 1) / 2, keep, blockShift) {
  // An odd size still gives its last byte a word: 5 bytes make 3 words, held in one 64-bit long.
  const std::uint64_t words = (size + 1) / 2;
  const std::size_t longs = static_cast<std::size_t>((words + 63) / 64);
  for (FewBits* bits : {&table_, &longEntries_, &wordTableBases_, &routines_}) {
    *bits = FewBits(longs);
  }
}

std::optional<std::uint32_t> CodeMap::instructionAt(std::uint64_t offset) const {
  if (!isCode(offset)) return std::nullopt;
  std::uint64_t at = offset & ~std::uint64_t{1};
  // Ten bytes are five words, so a start lies at most 8 bytes back: from 0x1007 the tries run from
  // 0x1006 down to 0xFFE.
  for (std::uint64_t back = 0; back < kLongestInstruction; back += 2, at -= 2) {
    if (isStart(at)) return static_cast<std::uint32_t>(at);
    // `at` is unsigned and would wrap below 0.
    if (at == 0) break;
  }
  return std::nullopt;
}

void CodeMap::markInstruction(std::uint32_t at, unsigned length) {
  if (at >= size_) return;
  code_.markStart(at / 2);
  // The sum is taken in 64 bits so that it cannot wrap near the top of the address range.
  code_.markCode(at / 2, (std::min<std::uint64_t>(std::uint64_t{at} + length, size_) + 1) / 2);
}

void CodeMap::markCode(std::uint32_t first, std::uint64_t end) {
  code_.markCode(first / 2, (std::min(end, size_) + 1) / 2);
}

void CodeMap::unmarkCode(std::uint64_t first, std::uint64_t end) {
  code_.unmark(first / 2, (std::min(end, size_) + 1) / 2);
}

void CodeMap::markTable(std::uint32_t first, std::uint32_t last) {
  // With a 32-bit counter, a `last` of 0xFFFFFFFF would never end the loop.
  for (std::uint64_t at = first & ~1u; at <= last && at < size_; at += 2) set(table_, at);
}

void CodeMap::markLongEntry(std::uint32_t at) {
  if (at < size_) set(longEntries_, at);
}

void CodeMap::markWordTableBase(std::uint32_t at) {
  if (at < size_) set(wordTableBases_, at);
}

void CodeMap::markWordTable(const WordTable& table) {
  const auto at = std::lower_bound(
      wordTables_.begin(), wordTables_.end(), table.first,
      [](const WordTable& each, std::uint32_t first) { return each.first < first; });
  if (at != wordTables_.end() && at->first == table.first) {
    // Only the extent grows; the base recorded first stays.
    at->last = std::max(at->last, table.last);
    return;
  }
  wordTables_.insert(at, table);
}

const WordTable* CodeMap::wordTableAt(std::uint64_t offset) const {
  auto after = std::upper_bound(
      wordTables_.begin(), wordTables_.end(), offset,
      [](std::uint64_t value, const WordTable& each) { return value < each.first; });
  if (after == wordTables_.begin()) return nullptr;
  // The last table starting at or before `offset` is the only candidate, and a gap after it gives
  // null.
  --after;
  return offset <= after->last ? &*after : nullptr;
}

void CodeMap::markRoutine(std::uint32_t at) {
  if (at >= size_) return;
  set(routines_, at);
  // Counts calls, not distinct routines; it is only compared with 0.
  ++routineCount_;
}

std::vector<Region> CodeMap::regions() const {
  std::vector<Region> out;
  // The code bits a block at a time: a block kept as groups would otherwise
  // be looked up once for each of its words.
  std::vector<std::uint64_t> scratch(static_cast<std::size_t>(code_.blockWords() / 64));
  const std::uint64_t words = (size_ + 1) / 2;
  for (std::size_t block = 0; block < code_.blocks(); ++block) {
    const std::uint64_t* code = code_.blockCode(block, scratch.data());
    const std::uint64_t first = std::uint64_t{block} * code_.blockWords();
    const std::uint64_t end = std::min(words, first + code_.blockWords());
    for (std::uint64_t word = first; word < end; ++word) {
      const std::uint64_t in = word - first;
      const std::uint64_t at = word * 2;
      const bool isCodeWord = ((code[in / 64] >> (in % 64)) & 1) != 0;
      // Code wins where a word is marked as both.
      const RegionKind kind = isCodeWord    ? RegionKind::Code
                              : isTable(at) ? RegionKind::Table
                                            : RegionKind::Data;
      // In a 5-byte image the last word, at 4, ends at 4 rather than 5.
      const auto last = static_cast<std::uint32_t>(at + 1 < size_ ? at + 1 : at);
      if (!out.empty() && out.back().kind == kind) {
        out.back().end = last;
      } else {
        out.push_back({static_cast<std::uint32_t>(at), last, kind});
      }
    }
  }
  return out;
}

std::uint64_t CodeMap::codeBytes() const {
  std::uint64_t bytes = code_.codeWords() * 2;
  // The last word of an odd image holds one byte but was counted as two.
  if (size_ % 2 != 0 && isCode(size_ - 1)) --bytes;
  return bytes;
}

}  // namespace corvalis::m68k
