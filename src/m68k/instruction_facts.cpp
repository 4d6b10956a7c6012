/*
 * Picks apart the raw words of one instruction into control flow, constant addresses, changed
 * address registers and long operands. instructionFacts first takes the length from the opcode
 * table and returns empty facts unless the whole instruction lies in the image. The helpers read
 * extension words through Reader without bounds checks, so they depend on that test having passed.
 * Each then fills its own part of the same InstructionFacts, and findLongs also needs the length
 * already stored there.
 */
#include "instruction_facts.h"

#include "image/big_endian.h"
#include "opcodes.h"

namespace corvalis::m68k {

namespace {

// Sign-extends into unsigned arithmetic that wraps: $FFFE becomes $FFFFFFFE, and adding that
// subtracts 2.
std::uint32_t signedWord(std::uint32_t word) {
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(word)));
}

std::uint32_t signedByte(std::uint32_t byte) {
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(byte)));
}

// Bytes of extension that an effective address adds, given the size of its
// immediate form.
unsigned extensionBytes(unsigned mode, unsigned reg, unsigned immediateBytes) {
  if (mode == 5 || mode == 6) return 2;
  if (mode != 7) return 0;
  switch (reg) {
    case 1:
      return 4;
    case 4:
      return immediateBytes;
    default:
      return 2;
  }
}

class Reader {
 public:
  Reader(std::span<const std::uint8_t> image, std::uint32_t at)
      : p_(image.data() + at), at_(at), word_(word16(p_)) {}

  unsigned word() const { return word_; }
  unsigned mode() const { return (word_ >> 3) & 7; }
  unsigned reg() const { return word_ & 7; }
  unsigned ext(unsigned offset) const { return word16(p_ + offset); }
  std::uint32_t longAt(unsigned offset) const { return long32(p_ + offset); }

  // The address an effective address in the usual field names, with its
  // extension at `offset`.
  Destination destination(unsigned offset) const {
    if (mode() == 2) return {AddressForm::AddressRegister, 0, static_cast<std::uint8_t>(reg())};
    if (mode() != 7) return {};
    switch (reg()) {
      case 0:
        return {AddressForm::Absolute, signedWord(ext(offset)), 0};
      case 1:
        return {AddressForm::Absolute, long32(p_ + offset), 0};
      case 2:
        // The PC counts as the address of the extension word itself: at $100, with the extension
        // at 2 and displacement $10, the result is $112.
        return {AddressForm::PcRelative, at_ + offset + signedWord(ext(offset)), 0};
      case 3:
        return {AddressForm::PcIndexed, at_ + offset + signedByte(ext(offset) & 0xFF), 0};
      default:
        return {};
    }
  }

 private:
  const std::uint8_t* p_;
  std::uint32_t at_;
  unsigned word_;
};

void noteLong(InstructionFacts& f, unsigned mode, unsigned reg, unsigned offset,
              unsigned immediateBytes) {
  if (mode != 7 || (reg != 1 && !(reg == 4 && immediateBytes == 4))) return;
  // Offset 0 is the opcode word, so it can mark a slot as free. Callers must note operands in
  // instruction order and at most two of them, as a third would overwrite the second.
  LongOperand& slot = f.longs[f.longs[0].offset == 0 ? 0 : 1];
  slot.offset = static_cast<std::uint8_t>(offset);
  slot.immediate = reg == 4;
}

// Where the absolute long and immediate long operands lie: after whatever
// words come before each effective address.
void findLongs(InstructionFacts& f, const Reader& r) {
  const unsigned w = r.word();
  // ADD.L #n,D0 is 6 bytes long, which leaves 4 and so a long immediate; ADD.W #n,D0 leaves 2, and
  // noteLong passes it over.
  const unsigned rest = f.length - 2u;  // the immediate's bytes when it is the only operand
  switch (w >> 12) {
    case 0x0:
      if ((w & 0x0100) != 0) {
        if (r.mode() != 1) noteLong(f, r.mode(), r.reg(), 2, 2);  // BTST Dn and friends
      } else if (((w >> 9) & 7) == 4) {
        noteLong(f, r.mode(), r.reg(), 4, 0);  // BTST #n: the bit number first
      } else if ((w & 0x3F) != 0x3C) {
        // A byte or word immediate fills one word, a long one two, which moves the address behind
        // it: ORI.L #n,(xxx).L has its longs at 2 and 6.
        const bool isLong = ((w >> 6) & 3) == 2;
        if (isLong) noteLong(f, 7, 4, 2, 4);
        noteLong(f, r.mode(), r.reg(), isLong ? 6 : 4, 0);
      }
      return;
    case 0x1:
    case 0x2:
    case 0x3: {
      const unsigned immediateBytes = (w >> 12) == 2 ? 4 : 2;
      noteLong(f, r.mode(), r.reg(), 2, immediateBytes);
      const unsigned after = 2 + extensionBytes(r.mode(), r.reg(), immediateBytes);
      // MOVE's destination field has register and mode swapped compared with the source, and its
      // extension follows the source's: in MOVE.L (xxx).W,(xxx).L the long lies at 4.
      noteLong(f, (w >> 6) & 7, (w >> 9) & 7, after, 0);
      return;
    }
    case 0x4:
      if ((w & 0xFB80) == 0x4880 && r.mode() >= 2) {
        noteLong(f, r.mode(), r.reg(), 4, 0);  // MOVEM: the register mask first
      } else {
        noteLong(f, r.mode(), r.reg(), 2, rest);
      }
      return;
    case 0x5:
      if (((w >> 6) & 3) != 3 || r.mode() != 1) noteLong(f, r.mode(), r.reg(), 2, rest);
      return;
    case 0x8:
    case 0x9:
    case 0xB:
    case 0xC:
    case 0xD: {
      const unsigned opmode = (w >> 6) & 7;
      if (opmode < 4 || opmode == 7 || r.mode() > 1) noteLong(f, r.mode(), r.reg(), 2, rest);
      return;
    }
    case 0xE:
      if (((w >> 6) & 3) == 3) noteLong(f, r.mode(), r.reg(), 2, 0);
      return;
    default:
      return;
  }
}

// Address registers changed other than by loading a constant, so that a
// later JSR (An) is not followed to a stale address.
std::uint8_t writtenRegisters(const Reader& r) {
  const unsigned w = r.word();
  const unsigned line = w >> 12;
  const unsigned upper = (w >> 9) & 7;
  const auto bit = [](unsigned n) { return static_cast<std::uint8_t>(1u << n); };
  std::uint8_t regs = 0;
  // Other lines use these bits for something else: MOVEQ #$18,D0 would otherwise pass for (A0)+
  // and A0 would be forgotten.
  const bool eaField = line <= 0x5 || (line >= 0x8 && line <= 0xD && line != 0xA) ||
                       (line == 0xE && ((w >> 6) & 3) == 3);
  if (eaField && (r.mode() == 3 || r.mode() == 4)) regs |= bit(r.reg());  // (An)+, -(An)
  switch (line) {
    case 0x2:
    case 0x3: {
      const unsigned dstMode = (w >> 6) & 7;
      if (dstMode == 1 || dstMode == 3 || dstMode == 4) regs |= bit(upper);  // MOVEA, (An)+, -(An)
      break;
    }
    case 0x1:
      if (((w >> 6) & 7) == 3 || ((w >> 6) & 7) == 4) regs |= bit(upper);
      break;
    case 0x4:
      // Set even when LEA loads a constant, so a caller must clear these registers before it
      // records loadedReg, as Descent::trace does.
      if ((w & 0xF1C0) == 0x41C0) regs |= bit(upper);  // LEA
      if ((w & 0xFFF0) == 0x4E50 || (w & 0xFFF8) == 0x4E68)
        regs |= bit(r.reg());  // LINK, UNLK, MOVE USP
      // The mask's high byte holds A0 to A7 from bit 8 up, so $0300 yields bits 0 and 1, for A0
      // and A1.
      if ((w & 0xFF80) == 0x4C80)
        regs |= static_cast<std::uint8_t>(r.ext(2) >> 8);  // MOVEM to registers
      break;
    case 0x5:
      if (r.mode() == 1 && ((w >> 6) & 3) != 3) regs |= bit(r.reg());  // ADDQ, SUBQ to An
      break;
    case 0x8:
    case 0x9:
    case 0xB:
    case 0xC:
    case 0xD: {
      const unsigned opmode = (w >> 6) & 7;
      if ((line == 0x9 || line == 0xD) && (opmode == 3 || opmode == 7)) regs |= bit(upper);
      if (opmode >= 4 && opmode <= 6 && r.mode() == 1) {  // -(Ay),-(Ax) and (Ay)+,(Ax)+ forms, EXG
        // EXG Dx,Ay also comes here with a data register in `upper`. Forgetting one address
        // register too many only loses a known value; keeping a stale one would send the descent
        // astray.
        regs |= bit(upper);
        regs |= bit(r.reg());
      }
      break;
    }
    default:
      break;
  }
  return regs;
}

void findFlow(InstructionFacts& f, const Reader& r, std::uint32_t at) {
  const unsigned w = r.word();
  if ((w >> 12) == 0x6) {
    const unsigned condition = (w >> 8) & 0xF;
    std::uint32_t displacement = signedByte(w & 0xFF);
    // A zero byte means that the displacement is in the next word. Either way it counts from at +
    // 2, so $6704 at $100 leads to $106.
    if ((w & 0xFF) == 0) {
      displacement = signedWord(r.ext(2));
      f.branchDisplacement = 2;
    }
    f.flow = condition == 0 ? Flow::Jump : condition == 1 ? Flow::Call : Flow::Branch;
    f.destination = {AddressForm::PcRelative, at + 2 + displacement, 0};
    return;
  }
  if ((w & 0xF0F8) == 0x50C8) {  // DBcc
    f.flow = Flow::Branch;
    f.branchDisplacement = 2;
    f.destination = {AddressForm::PcRelative, at + 2 + signedWord(r.ext(2)), 0};
    return;
  }
  if ((w & 0xFF80) == 0x4E80) {  // JSR, JMP
    f.flow = (w & 0x40) != 0 ? Flow::Jump : Flow::Call;
    f.destination = r.destination(2);
    return;
  }
  // Whatever matches nothing above or here keeps Flow::Next, so a TRAP is taken to return to the
  // following instruction.
  if (w == 0x4E75 || w == 0x4E73 || w == 0x4E77 || w == 0x4AFC) f.flow = Flow::Stop;
}

// Whenever loadedReg is set below 8, `loaded` must be Absolute or PcRelative: Descent::trace
// dereferences its constant offset without checking. PEA and the table read therefore leave
// loadedReg at 8.
void findLoads(InstructionFacts& f, const Reader& r) {
  const unsigned w = r.word();
  const auto constant = [](const Destination& d) {
    return d.form == AddressForm::Absolute || d.form == AddressForm::PcRelative;
  };
  if ((w & 0xF1C0) == 0x41C0) {  // LEA
    const Destination d = r.destination(2);
    if (constant(d)) {
      f.loaded = d;
      f.loadedReg = static_cast<std::uint8_t>((w >> 9) & 7);
    }
  } else if ((w & 0xFFC0) == 0x4840 && r.mode() >= 2) {  // PEA
    const Destination d = r.destination(2);
    if (constant(d)) f.loaded = d;
  } else if ((w & 0xF1FF) == 0x207C) {  // MOVEA.L #
    f.loaded = {AddressForm::Absolute, r.longAt(2), 0};
    f.loadedReg = static_cast<std::uint8_t>((w >> 9) & 7);
    f.immediateIsAddress = true;
  } else if ((w & 0xF1BF) == 0x303B) {  // MOVE.W or MOVEA.W (d8,PC,Xn): a switch's offset table
    f.loaded = r.destination(2);
    f.wordTableMove = 1;
  }
}

}  // namespace

InstructionFacts instructionFacts(std::span<const std::uint8_t> image, std::uint32_t at) {
  InstructionFacts f;
  // The size is tested first because size() - 2 would wrap around for an image of fewer than two
  // bytes.
  if (image.size() < 2 || at > image.size() - 2) return f;
  const Reader r(image, at);
  const OpcodeInfo& info = opcodeInfo(static_cast<std::uint16_t>(r.word()));
  if (info.length == 0 || info.length > image.size() - at) return f;
  f.length = info.length;
  findFlow(f, r, at);
  findLoads(f, r);
  findLongs(f, r);
  f.writtenRegs = writtenRegisters(r);
  return f;
}

}  // namespace corvalis::m68k
