// The 68000's instruction set as the processor manual lists it: each
// encoding with its mask and match, its size field, the extension words
// before its effective address, and the addressing modes it allows. A more
// specific encoding comes before the general one it is carved out of.

#include "opcode_rows.h"

#include <array>

namespace corvalis::m68k {

namespace {

using enum OpSize;
// Shortens the last column of the DBcc and Bcc rows. For this class describeBy passes the row's
// `before` on as the place of the displacement: 2 for `dbcc` and `bcc.w`, whose displacement is a
// word after the first, and 0 for `bcc.s`, which holds it in its own low byte. So 0x6000 comes out
// 4 bytes long with its displacement at 2, and 0x6004 2 bytes long with 0.
constexpr RowClass kBranch = RowClass::Branch;
// A row of this class claims a word in order to refuse it: rowOf stops there and returns nothing
// instead of trying the rows below. `bcc.l` needs that, since 0x60FF also fits the mask of `bcc.s`
// (0xF000, 0x6000) and would otherwise pass for a short branch with displacement -1. The row must
// therefore stay above `bcc.s`.
constexpr RowClass kLater = RowClass::NotOn68000;
// Zero makes describeBy skip the operand check altogether, so bits 5-0 are not read as a mode and
// register, and the mask and the size field alone decide. The rows with a class spell it out for
// `destination` too, because the initializers go by position and the class comes after that field.
constexpr unsigned kNone = 0;
// Bit 4, as formOf turns a mode below 7 straight into the form of the same number. The control
// modes leave out -(An), which MOVEM allows when it stores, so that row adds it: 0x48A0 has mode 4
// and is taken, with a length of 4 for the register mask's word, while 0x4898 has mode 3 and is
// refused.
constexpr unsigned kPreDecOnly = formBit(kPreDec);
// Bit 3, the counterpart for MOVEM when it loads: 0x4CDF has mode 3, register 7, and is taken,
// while 0x4CA0 has mode 4 and is refused.
constexpr unsigned kPostIncOnly = formBit(kPostInc);
// The destination of the MOVEA rows, whose masks already fix bits 8-6 to mode 1. It works only
// with a word or long size, because Layout::operand strikes the address register from the allowed
// forms of a byte operand. The general `move` row does not allow this destination, so 0x2040 is an
// instruction only through `movea.l`, and 0x1040, its byte form, is none.
constexpr unsigned kAnOnly = formBit(kAn);

// clang-format off
constexpr std::array kRows = std::to_array<OpcodeRow>({
  // mnemonic              mask    match   size    before      <ea>
  // Bit manipulation, MOVEP, immediate
  {"ori to ccr",           0xFFFF, 0x003C, Byte,   2,          kNone},
  {"ori to sr",            0xFFFF, 0x007C, Word,   2,          kNone},
  {"andi to ccr",          0xFFFF, 0x023C, Byte,   2,          kNone},
  {"andi to sr",           0xFFFF, 0x027C, Word,   2,          kNone},
  {"eori to ccr",          0xFFFF, 0x0A3C, Byte,   2,          kNone},
  {"eori to sr",           0xFFFF, 0x0A7C, Word,   2,          kNone},
  {"ori",                  0xFF00, 0x0000, Bits76, kImmediate, kDataAlterable},
  {"andi",                 0xFF00, 0x0200, Bits76, kImmediate, kDataAlterable},
  {"subi",                 0xFF00, 0x0400, Bits76, kImmediate, kDataAlterable},
  {"addi",                 0xFF00, 0x0600, Bits76, kImmediate, kDataAlterable},
  {"eori",                 0xFF00, 0x0A00, Bits76, kImmediate, kDataAlterable},
  {"cmpi",                 0xFF00, 0x0C00, Bits76, kImmediate, kDataAlterable},
  {"btst #",               0xFFC0, 0x0800, Byte,   2,          kData & ~formBit(kImm)},
  {"bchg #",               0xFFC0, 0x0840, Byte,   2,          kDataAlterable},
  {"bclr #",               0xFFC0, 0x0880, Byte,   2,          kDataAlterable},
  {"bset #",               0xFFC0, 0x08C0, Byte,   2,          kDataAlterable},
  {"movep",                0xF138, 0x0108, None,   2,          kNone},
  {"btst",                 0xF1C0, 0x0100, Byte,   0,          kData},
  {"bchg",                 0xF1C0, 0x0140, Byte,   0,          kDataAlterable},
  {"bclr",                 0xF1C0, 0x0180, Byte,   0,          kDataAlterable},
  {"bset",                 0xF1C0, 0x01C0, Byte,   0,          kDataAlterable},
  // MOVE: the source in bits 5-0, the destination in bits 11-6
  {"movea.l",              0xF1C0, 0x2040, Long,   0,          kAll,           kAnOnly},
  {"movea.w",              0xF1C0, 0x3040, Word,   0,          kAll,           kAnOnly},
  {"move",                 0xC000, 0x0000, Move,   0,          kAll,           kDataAlterable},
  // Miscellaneous
  {"move from sr",         0xFFC0, 0x40C0, Word,   0,          kDataAlterable},
  {"move to ccr",          0xFFC0, 0x44C0, Word,   0,          kData},
  {"move to sr",           0xFFC0, 0x46C0, Word,   0,          kData},
  {"negx",                 0xFF00, 0x4000, Bits76, 0,          kDataAlterable},
  {"clr",                  0xFF00, 0x4200, Bits76, 0,          kDataAlterable},
  {"neg",                  0xFF00, 0x4400, Bits76, 0,          kDataAlterable},
  {"not",                  0xFF00, 0x4600, Bits76, 0,          kDataAlterable},
  {"ext.w",                0xFFF8, 0x4880, None,   0,          kNone},
  {"ext.l",                0xFFF8, 0x48C0, None,   0,          kNone},
  {"swap",                 0xFFF8, 0x4840, None,   0,          kNone},
  {"nbcd",                 0xFFC0, 0x4800, Byte,   0,          kDataAlterable},
  {"pea",                  0xFFC0, 0x4840, Long,   0,          kControl},
  {"movem to memory",      0xFF80, 0x4880, None,   2,          kControlAlterable | kPreDecOnly},
  {"movem to registers",   0xFF80, 0x4C80, None,   2,          kControl | kPostIncOnly},
  {"illegal",              0xFFFF, 0x4AFC, None,   0,          kNone},
  {"tas",                  0xFFC0, 0x4AC0, Byte,   0,          kDataAlterable},
  {"tst",                  0xFF00, 0x4A00, Bits76, 0,          kDataAlterable},
  {"trap",                 0xFFF0, 0x4E40, None,   0,          kNone},
  {"link",                 0xFFF8, 0x4E50, None,   2,          kNone},
  {"unlk",                 0xFFF8, 0x4E58, None,   0,          kNone},
  {"move to usp",          0xFFF8, 0x4E60, None,   0,          kNone},
  {"move from usp",        0xFFF8, 0x4E68, None,   0,          kNone},
  {"reset",                0xFFFF, 0x4E70, None,   0,          kNone},
  {"nop",                  0xFFFF, 0x4E71, None,   0,          kNone},
  {"stop",                 0xFFFF, 0x4E72, None,   2,          kNone},
  {"rte",                  0xFFFF, 0x4E73, None,   0,          kNone},
  {"rts",                  0xFFFF, 0x4E75, None,   0,          kNone},
  {"trapv",                0xFFFF, 0x4E76, None,   0,          kNone},
  {"rtr",                  0xFFFF, 0x4E77, None,   0,          kNone},
  {"jsr",                  0xFFC0, 0x4E80, None,   0,          kControl},
  {"jmp",                  0xFFC0, 0x4EC0, None,   0,          kControl},
  {"chk",                  0xF1C0, 0x4180, Word,   0,          kData},
  {"lea",                  0xF1C0, 0x41C0, Long,   0,          kControl},
  // ADDQ, SUBQ, Scc, DBcc
  {"dbcc",                 0xF0F8, 0x50C8, None,   2,          kNone,          kNone, kBranch},
  {"scc",                  0xF0C0, 0x50C0, Byte,   0,          kDataAlterable},
  {"addq",                 0xF100, 0x5000, Bits76, 0,          kAlterable},
  {"subq",                 0xF100, 0x5100, Bits76, 0,          kAlterable},
  // Bcc, BRA, BSR: a displacement byte of 00 means a word follows
  {"bcc.w",                0xF0FF, 0x6000, None,   2,          kNone,          kNone, kBranch},
  {"bcc.l",                0xF0FF, 0x60FF, None,   0,          kNone,          kNone, kLater},
  {"bcc.s",                0xF000, 0x6000, None,   0,          kNone,          kNone, kBranch},
  {"moveq",                0xF100, 0x7000, None,   0,          kNone},
  // OR, DIV, SBCD
  {"divu",                 0xF1C0, 0x80C0, Word,   0,          kData},
  {"divs",                 0xF1C0, 0x81C0, Word,   0,          kData},
  {"sbcd",                 0xF1F0, 0x8100, None,   0,          kNone},
  {"or to register",       0xF100, 0x8000, Bits76, 0,          kData},
  {"or to memory",         0xF100, 0x8100, Bits76, 0,          kMemoryAlterable},
  // SUB, SUBA, SUBX
  {"suba.w",               0xF1C0, 0x90C0, Word,   0,          kAll},
  {"suba.l",               0xF1C0, 0x91C0, Long,   0,          kAll},
  {"subx",                 0xF130, 0x9100, Bits76, 0,          kNone},
  {"sub to register",      0xF100, 0x9000, Bits76, 0,          kAll},
  {"sub to memory",        0xF100, 0x9100, Bits76, 0,          kMemoryAlterable},
  // CMP, CMPA, CMPM, EOR
  {"cmpa.w",               0xF1C0, 0xB0C0, Word,   0,          kAll},
  {"cmpa.l",               0xF1C0, 0xB1C0, Long,   0,          kAll},
  {"cmpm",                 0xF138, 0xB108, Bits76, 0,          kNone},
  {"cmp",                  0xF100, 0xB000, Bits76, 0,          kAll},
  {"eor",                  0xF100, 0xB100, Bits76, 0,          kDataAlterable},
  // AND, MUL, ABCD, EXG
  {"mulu",                 0xF1C0, 0xC0C0, Word,   0,          kData},
  {"muls",                 0xF1C0, 0xC1C0, Word,   0,          kData},
  {"abcd",                 0xF1F0, 0xC100, None,   0,          kNone},
  {"exg data registers",   0xF1F8, 0xC140, None,   0,          kNone},
  {"exg address registers",0xF1F8, 0xC148, None,   0,          kNone},
  {"exg data and address", 0xF1F8, 0xC188, None,   0,          kNone},
  {"and to register",      0xF100, 0xC000, Bits76, 0,          kData},
  {"and to memory",        0xF100, 0xC100, Bits76, 0,          kMemoryAlterable},
  // ADD, ADDA, ADDX
  {"adda.w",               0xF1C0, 0xD0C0, Word,   0,          kAll},
  {"adda.l",               0xF1C0, 0xD1C0, Long,   0,          kAll},
  {"addx",                 0xF130, 0xD100, Bits76, 0,          kNone},
  {"add to register",      0xF100, 0xD000, Bits76, 0,          kAll},
  {"add to memory",        0xF100, 0xD100, Bits76, 0,          kMemoryAlterable},
  // Shifts and rotates: of memory by one (bit 11 set is the 68020's bit
  // fields), or of a register
  {"shift memory",         0xF8C0, 0xE0C0, Word,   0,          kMemoryAlterable},
  {"shift register",       0xF000, 0xE000, Bits76, 0,          kNone},
  // Line A and line F are emulator traps: no rows.
});
// clang-format on

}  // namespace

// The order of the rows is part of the result: rowsByLine keeps it within each line, and rowOf
// takes the first row that fits, as with 0x6000, which both `bcc.w` and `bcc.s` would accept.
// Lines A and F get empty lists, so their words describe nothing. The sweep's tests for branches,
// jumps and returns (sweepTable, mayEnd) look at the bits of the word and not at these rows, so a
// new row that moves control has to be matched there as well.
std::span<const OpcodeRow> opcodeRows() {
  // A view, not a copy: the array has static storage, so the row pointers that rowsByLine keeps
  // and the mnemonics that opcodeMnemonic hands out stay valid for the whole run.
  return kRows;
}

}  // namespace corvalis::m68k
