#pragma once

// The 68000's instructions as rows of a table, one per encoding, in the
// words of the processor manual. Internal to the 68000 layer.

#include <cstdint>
#include <span>
#include <string_view>

namespace corvalis::m68k {

// Effective address forms, one bit each in an allowed-forms mask.
enum Form : unsigned {
  kDn,
  kAn,
  kInd,      // (An)
  kPostInc,  // (An)+
  kPreDec,   // -(An)
  kDisp,     // (d16,An)
  kIndex,    // (d8,An,Xn)
  kAbsW,     // (xxx).W
  kAbsL,     // (xxx).L
  kPcDisp,   // (d16,PC)
  kPcIndex,  // (d8,PC,Xn)
  kImm,      // #data
  kNoForm,
};

constexpr unsigned formBit(Form f) {
  return 1u << f;
}

// The manual's addressing categories.
inline constexpr unsigned kAll = formBit(kNoForm) - 1;
inline constexpr unsigned kData = kAll & ~formBit(kAn);
inline constexpr unsigned kMemory = kData & ~formBit(kDn);
inline constexpr unsigned kControl = formBit(kInd) | formBit(kDisp) | formBit(kIndex) |
                                     formBit(kAbsW) | formBit(kAbsL) | formBit(kPcDisp) |
                                     formBit(kPcIndex);
inline constexpr unsigned kAlterable =
    kAll & ~(formBit(kPcDisp) | formBit(kPcIndex) | formBit(kImm));
inline constexpr unsigned kDataAlterable = kAlterable & ~formBit(kAn);
inline constexpr unsigned kMemoryAlterable = kDataAlterable & ~formBit(kDn);
inline constexpr unsigned kControlAlterable = kControl & kAlterable;
static_assert((kMemory & kAlterable) == kMemoryAlterable);

// How an instruction states its operand size, which fixes the length of an
// immediate operand. A byte-sized operand is never an address register.
enum class OpSize : std::uint8_t {
  None,
  Byte,
  Word,
  Long,
  Bits76,  // bits 7-6: 00 byte, 01 word, 10 long; 11 is another instruction
  Move,    // bits 13-12: 01 byte, 11 word, 10 long
};

// What a row's first word starts.
enum class RowClass : std::uint8_t {
  Plain,
  Branch,      // Bcc, BRA, BSR, DBcc: a displacement from the first word's end
  NotOn68000,  // a later processor's instruction: no 68000 instruction
};

// Bytes of extension before the effective address's own: an immediate of
// the instruction's size.
inline constexpr std::uint8_t kImmediate = 0xFF;

struct OpcodeRow {
  std::string_view mnemonic;
  std::uint16_t mask;   // the bits that identify the instruction
  std::uint16_t match;  // their values
  OpSize size;
  std::uint8_t before;       // extension bytes before the <ea>'s: 0, 2 (a word) or kImmediate
  unsigned ea;               // forms allowed in bits 5-0 (mode, register); 0: no such field
  unsigned destination = 0;  // MOVE: forms allowed in bits 11-6 (register, mode)
  RowClass rowClass = RowClass::Plain;
};

// Tried in order: the first row whose mask matches, whose size field holds
// a size and whose operands are allowed forms describes the word.
std::span<const OpcodeRow> opcodeRows();

}  // namespace corvalis::m68k
