#pragma once

// What the code analysis needs to know of one 68000 instruction beyond its
// length: where control goes next, which constant addresses it names, and
// where its long operands lie. Everything is read from the raw words.

#include <array>
#include <cstdint>
#include <span>

namespace corvalis::m68k {

// Where control goes after an instruction.
enum class Flow : std::uint8_t {
  Next,    // the following instruction only
  Branch,  // Bcc or DBcc: the target, or the following instruction
  Call,    // BSR or JSR: the target, then the following instruction
  Jump,    // BRA or JMP: the target only
  Stop,    // RTS, RTE, RTR, ILLEGAL: nowhere the analysis can follow
};

// How a constant address is named by an operand.
enum class AddressForm : std::uint8_t {
  None,
  Absolute,         // (xxx).W or (xxx).L
  PcRelative,       // (d16,PC), or a branch displacement
  PcIndexed,        // (d8,PC,Xn): a base, plus an index unknown here
  AddressRegister,  // (An): whatever An holds
};

struct Destination {
  AddressForm form = AddressForm::None;
  std::uint32_t address = 0;  // 68000 address for Absolute; image offset for the PC forms
  std::uint8_t reg = 0;       // An for AddressRegister
};

// A long operand: an absolute long address or an immediate long.
struct LongOperand {
  std::uint8_t offset = 0;  // from the instruction's first byte; 0: none
  bool immediate = false;
};

struct InstructionFacts {
  std::uint8_t length = 0;  // 0: no whole 68000 instruction here
  Flow flow = Flow::Next;
  Destination destination;       // of a branch, call or jump
  Destination loaded;            // LEA, PEA, MOVEA.L #: the address an instruction computes
  std::uint8_t loadedReg = 8;    // the address register LEA or MOVEA.L # loads; 8: none
  std::uint8_t writtenRegs = 0;  // address registers it may change otherwise (bit n: An)
  std::array<LongOperand, 2> longs{};
  bool immediateIsAddress = false;      // MOVEA.L #: its immediate long is an address
  std::uint8_t branchDisplacement = 0;  // offset of a Bcc/BSR/BRA/DBcc displacement word; 0: none
  std::uint8_t wordTableMove = 0;  // MOVE.W (d8,PC,Xn),Dn or An: 1 (its base is loaded.address)
};

// The facts of the instruction at `at` in `image`, which must start at an
// even offset. The PC-relative forms are given as image offsets.
InstructionFacts instructionFacts(std::span<const std::uint8_t> image, std::uint32_t at);

}  // namespace corvalis::m68k
