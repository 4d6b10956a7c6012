#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace corvalis::m68k {

// Capstone 4.0.2 in 68000 mode, behind the checks it lacks. A candidate is
// accepted only when its bytes are one whole 68000 instruction by our own
// opcode table and Capstone reads them the same way.
//
// What is worked around:
// - given fewer bytes than an instruction needs, Capstone reads the missing
//   words as AAAA and shortens the instruction: the table's length decides;
// - it reads (d8,An,Xn) extension words with bit 8 set as the 68020's full
//   format, and accepts 68020 bit-field instructions: rejected;
// - it prints a (d16,PC) or (d8,PC,Xn) target as opcode + 2 + displacement
//   even where the extension word comes later (MOVEM, BTST #n): corrected;
// - it calls DBcc's displacement a long: the scan never asks it for targets;
// - it refuses BTST/BCHG/BCLR/BSET #n and ORI/ANDI/EORI to CCR whose bit
//   number or immediate word has a high byte other than 00, which a 68000
//   ignores: it is shown that word with the high byte cleared;
// - it fills its shared tables at its first handle and first instruction,
//   unguarded: they are filled once, before any other thread can, so that
//   decoders may each work on a thread of its own.
class Decoder {
 public:
  Decoder();
  ~Decoder();
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  struct Instruction {
    std::uint8_t length = 0;
    std::string text;  // mnemonic and operands, as "lea.l $1f3a0(pc), a0"
  };

  // `bytes` run from the instruction's first byte to the end of the image;
  // `address` is the offset of that byte, from which PC-relative and branch
  // targets are printed.
  std::optional<Instruction> decode(std::span<const std::uint8_t> bytes, std::uint32_t address);
  // The same into `out`, whose text keeps its buffer from one call to the
  // next; false where there is no instruction (`out` then undefined).
  bool decode(std::span<const std::uint8_t> bytes, std::uint32_t address, Instruction& out);

 private:
  std::size_t handle_ = 0;
  void* insn_ = nullptr;
};

}  // namespace corvalis::m68k
