#include "code_map.h"

#include <algorithm>
#include <bit>

#include "fill_bits.h"

namespace corvalis::m68k {

namespace {

// The longest 68000 instruction is 10 bytes.
constexpr std::uint64_t kLongestInstruction = 10;

}  // namespace

CodeMap::CodeMap(std::uint64_t size) : size_(size) {
  const std::uint64_t words = (size + 1) / 2;
  const std::size_t longs = static_cast<std::size_t>((words + 63) / 64);
  // The sweep marks instructions all over an image, even where few are
  // code; the rest are marked in few places.
  starts_ = Bits(longs, true);
  code_ = Bits(longs, true);
  for (FewBits* bits : {&table_, &longEntries_, &wordTableBases_, &routines_}) {
    *bits = FewBits(longs);
  }
}

std::optional<std::uint32_t> CodeMap::instructionAt(std::uint64_t offset) const {
  if (!isCode(offset)) return std::nullopt;
  std::uint64_t at = offset & ~std::uint64_t{1};
  for (std::uint64_t back = 0; back < kLongestInstruction; back += 2, at -= 2) {
    if (isStart(at)) return static_cast<std::uint32_t>(at);
    if (at == 0) break;
  }
  return std::nullopt;
}

void CodeMap::markInstruction(std::uint32_t at, unsigned length) {
  set(starts_, at);
  for (std::uint64_t k = 0; k < length && at + k < size_; k += 2) set(code_, at + k);
}

void CodeMap::markCode(std::uint32_t first, std::uint64_t end) {
  fillBits(code_, first / 2, (std::min(end, size_) + 1) / 2, true);
}

void CodeMap::unmarkCode(std::uint64_t first, std::uint64_t end) {
  const std::uint64_t last = (std::min(end, size_) + 1) / 2;
  fillBits(starts_, first / 2, last, false);
  fillBits(code_, first / 2, last, false);
}

void CodeMap::markTable(std::uint32_t first, std::uint32_t last) {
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
  --after;
  return offset <= after->last ? &*after : nullptr;
}

void CodeMap::markRoutine(std::uint32_t at) {
  if (at >= size_) return;
  set(routines_, at);
  ++routineCount_;
}

std::vector<Region> CodeMap::regions() const {
  std::vector<Region> out;
  for (std::uint64_t at = 0; at < size_; at += 2) {
    const RegionKind kind = isCode(at)    ? RegionKind::Code
                            : isTable(at) ? RegionKind::Table
                                          : RegionKind::Data;
    const auto last = static_cast<std::uint32_t>(at + 1 < size_ ? at + 1 : at);
    if (!out.empty() && out.back().kind == kind) {
      out.back().end = last;
    } else {
      out.push_back({static_cast<std::uint32_t>(at), last, kind});
    }
  }
  return out;
}

namespace {

// Bits set in each byte of `bits`, summed by byte: a generic x86-64 build
// makes std::popcount a library call per word, which on a 64 MiB image's
// map costs more than this whole count.
std::uint64_t bitsByByte(std::uint64_t bits) {
  bits -= (bits >> 1) & 0x5555555555555555u;
  bits = (bits & 0x3333333333333333u) + ((bits >> 2) & 0x3333333333333333u);
  return (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
}

}  // namespace

std::uint64_t CodeMap::codeBytes() const {
  std::uint64_t words = 0;
  // Byte sums of up to 31 words fit a byte each.
  constexpr std::ptrdiff_t kGroup = 31;
  for (const std::uint64_t* first = code_.begin(); first != code_.end();) {
    const std::uint64_t* last = first + std::min(kGroup, code_.end() - first);
    std::uint64_t sums = 0;
    for (; first != last; ++first) sums += bitsByByte(*first);
    sums = (sums & 0x00FF00FF00FF00FFu) + ((sums >> 8) & 0x00FF00FF00FF00FFu);
    words += (sums * 0x0001000100010001u) >> 48;
  }
  std::uint64_t bytes = words * 2;
  if (size_ % 2 != 0 && isCode(size_ - 1)) --bytes;
  return bytes;
}

}  // namespace corvalis::m68k
