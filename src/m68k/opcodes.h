#pragma once

#include <array>
#include <cstdint>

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
};

// The 68000 (not 68010 or later) meaning of `word`; line A and line F words
// are no instruction.
const OpcodeInfo& opcodeInfo(std::uint16_t word);

// What the reference scan needs of every first word, packed in 16 bits so
// that the whole table (128 KiB) stays in cache during the pass:
// bits 0-2 the PC-relative extension's offset / 2, bit 3 set when it is
// (d8,PC,Xn), bits 4-6 and 7-9 the (xxx).W extensions' offsets / 2, bit 10
// a branch (Bcc, BRA, BSR or DBcc). 0 for words that lead nowhere.
namespace scan_bits {
inline constexpr unsigned kPcIndexed = 1u << 3;
inline constexpr unsigned kBranch = 1u << 10;
inline constexpr unsigned pcExt(unsigned bits) {
  return (bits & 7) * 2;
}
inline constexpr unsigned absWExt(unsigned bits, int i) {
  return ((bits >> (4 + 3 * i)) & 7) * 2;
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
