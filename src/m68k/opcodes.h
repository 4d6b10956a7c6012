#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace corvalis::m68k {

// What the first word of a 68000 instruction says about it. On a 68000 that
// word alone fixes the instruction's length and where each operand's
// extension words lie, so the reference scan can compute every target from
// the raw words without decoding anything.
struct OpcodeInfo {
  std::uint8_t length = 0;  // bytes; 0 when no 68000 instruction starts with this word
  std::uint8_t pcExt = 0;   // offset of a (d16,PC) or (d8,PC,Xn) extension word; 0: none
  bool pcIndexed = false;   // that operand is (d8,PC,Xn)
  std::array<std::uint8_t, 2> absWExt{};   // offsets of (xxx).W extension words; 0: none
  std::array<std::uint8_t, 2> briefExt{};  // offsets of (d8,An,Xn) / (d8,PC,Xn) extension words
  bool branch = false;                     // Bcc, BRA, BSR or DBcc
  std::uint8_t branchExt = 0;  // offset of a branch's displacement word; 0: in the first word
  // Offset of a word that holds a byte, a bit number or an immediate for
  // CCR, whose high byte the 68000 ignores; 0: none.
  std::uint8_t byteWordExt = 0;
};

// The 68000 (not 68010 or later) meaning of `word`; line A and line F words
// are no instruction.
const OpcodeInfo& opcodeInfo(std::uint16_t word);

// The name of the table row that describes `word`, as the processor manual
// names the instruction ("lea", "bcc.w", "movem to memory"); empty for a
// word that starts no 68000 instruction.
std::string_view opcodeMnemonic(std::uint16_t word);

// What the reference scan needs of every first word, packed in 16 bits so
// that the whole table (128 KiB) stays in cache during the pass. 0 for words
// that lead nowhere.
namespace scan_bits {
// The PC-relative extension's offset / 2, and whether it is (d8,PC,Xn).
inline constexpr unsigned kPcExtMask = 7u;
inline constexpr unsigned kPcIndexed = 1u << 3;
// The two (xxx).W extensions' offsets / 2, three bits each.
inline constexpr unsigned kAbsWShift = 4;
inline constexpr unsigned kAbsWMask = 7u;
// A branch, and whether its displacement is the word after the first.
inline constexpr unsigned kBranch = 1u << 10;
inline constexpr unsigned kBranchWord = 1u << 11;

// The bits each instruction kind of reference reads: a word that has none
// of a kind's bits set holds no reference of that kind.
inline constexpr unsigned kPcBits = kPcExtMask | kPcIndexed;
inline constexpr unsigned kAbsWBits = (kAbsWMask << kAbsWShift) | (kAbsWMask << (kAbsWShift + 3));
inline constexpr unsigned kBranchBits = kBranch | kBranchWord;

inline constexpr unsigned pcExt(unsigned bits) {
  return (bits & kPcExtMask) * 2;
}
inline constexpr unsigned absWExt(unsigned bits, int i) {
  return ((bits >> (kAbsWShift + 3 * static_cast<unsigned>(i))) & kAbsWMask) * 2;
}
inline constexpr std::uint16_t pack(const OpcodeInfo& info) {
  if (info.length == 0) return 0;
  return static_cast<std::uint16_t>(
      info.pcExt / 2u | (info.pcIndexed ? kPcIndexed : 0u) | (info.absWExt[0] / 2u) << kAbsWShift |
      (info.absWExt[1] / 2u) << (kAbsWShift + 3) | (info.branch ? kBranch : 0u) |
      (info.branchExt != 0 ? kBranchWord : 0u));
}
}  // namespace scan_bits
const std::uint16_t* scanTable();

// Quick tests on a first word's raw bits, true for every word whose scan
// table entry has the matching bits (and for some others): the scan runs
// them on whole blocks of words at once and reads the table only where one
// holds. A PC-relative operand is always the source field, mode 7 register
// 2 or 3.
inline constexpr bool mayBePcRelative(std::uint32_t w) {
  return (w & 0x3E) == 0x3A;
}
// Mode 7 register 0 in the source field, or in MOVE's destination field.
inline constexpr bool mayBeAbsoluteShort(std::uint32_t w) {
  return (w & 0x3F) == 0x38 || (w & 0xFC0) == 0x1C0;
}
// Bcc, BRA, BSR and DBcc.
inline constexpr bool mayBeBranch(std::uint32_t w) {
  return (w & 0xF000) == 0x6000 || (w & 0xF0F8) == 0x50C8;
}

}  // namespace corvalis::m68k
