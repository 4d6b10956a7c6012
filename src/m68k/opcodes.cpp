#include "opcodes.h"

#include <memory>

namespace corvalis::m68k {

namespace {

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

constexpr unsigned bit(Form f) {
  return 1u << f;
}

constexpr unsigned kAll = bit(kNoForm) - 1;
constexpr unsigned kData = kAll & ~bit(kAn);
constexpr unsigned kMemory = kData & ~bit(kDn);
constexpr unsigned kControl =
    bit(kInd) | bit(kDisp) | bit(kIndex) | bit(kAbsW) | bit(kAbsL) | bit(kPcDisp) | bit(kPcIndex);
constexpr unsigned kAlterable = kAll & ~(bit(kPcDisp) | bit(kPcIndex) | bit(kImm));
constexpr unsigned kDataAlterable = kAlterable & ~bit(kAn);
constexpr unsigned kMemoryAlterable = kDataAlterable & ~bit(kDn);
constexpr unsigned kControlAlterable = kControl & kAlterable;
static_assert((kMemory & kAlterable) == kMemoryAlterable);

Form formOf(unsigned mode, unsigned reg) {
  if (mode < 7) return static_cast<Form>(mode);
  switch (reg) {
    case 0:
      return kAbsW;
    case 1:
      return kAbsL;
    case 2:
      return kPcDisp;
    case 3:
      return kPcIndex;
    case 4:
      return kImm;
    default:
      return kNoForm;
  }
}

// Bytes of an immediate operand of the size in bits 7-6 (00 byte, 01 word,
// 10 long).
unsigned immediateBytes(unsigned size) {
  return size == 2 ? 4 : 2;
}

// Walks one instruction's words in order, recording where each operand's
// extension words fall.
class Layout {
 public:
  void words(unsigned bytes) { offset_ += bytes; }

  // An effective address in the usual field (mode in bits 5-3, register in
  // 2-0, or the MOVE destination's swapped field).
  void operand(unsigned mode, unsigned reg, unsigned allowed, unsigned immBytes) {
    const Form form = formOf(mode, reg);
    if (form == kNoForm || (allowed & bit(form)) == 0) {
      valid_ = false;
      return;
    }
    switch (form) {
      case kDisp:
        offset_ += 2;
        break;
      case kIndex:
        addBrief();
        break;
      case kAbsW:
        info_.absWExt[info_.absWExt[0] == 0 ? 0 : 1] = static_cast<std::uint8_t>(offset_);
        offset_ += 2;
        break;
      case kAbsL:
        offset_ += 4;
        break;
      case kPcDisp:
        info_.pcExt = static_cast<std::uint8_t>(offset_);
        offset_ += 2;
        break;
      case kPcIndex:
        info_.pcExt = static_cast<std::uint8_t>(offset_);
        info_.pcIndexed = true;
        addBrief();
        break;
      case kImm:
        offset_ += immBytes;
        break;
      default:
        break;
    }
  }

  void invalid() { valid_ = false; }

  OpcodeInfo done() const {
    if (!valid_) return {};
    OpcodeInfo out = info_;
    out.length = static_cast<std::uint8_t>(offset_);
    return out;
  }

 private:
  void addBrief() {
    info_.briefExt[info_.briefExt[0] == 0 ? 0 : 1] = static_cast<std::uint8_t>(offset_);
    offset_ += 2;
  }

  OpcodeInfo info_;
  unsigned offset_ = 2;
  bool valid_ = true;
};

void line0(unsigned w, Layout& l) {
  const unsigned mode = (w >> 3) & 7;
  const unsigned reg = w & 7;
  const unsigned size = (w >> 6) & 3;
  if ((w & 0x0100) != 0) {
    if (mode == 1) {
      l.words(2);  // MOVEP
    } else {
      l.operand(mode, reg, size == 0 ? kData : kDataAlterable, 2);  // BTST/BCHG/BCLR/BSET Dn
    }
    return;
  }
  switch ((w >> 9) & 7) {
    case 4:  // BTST/BCHG/BCLR/BSET #n: the bit number comes first
      l.words(2);
      l.operand(mode, reg, size == 0 ? kData & ~bit(kImm) : kDataAlterable, 0);
      return;
    case 0:  // ORI
    case 1:  // ANDI
    case 5:  // EORI
      if ((w & 0x3F) == 0x3C && size < 2) {
        l.words(2);  // to CCR (byte) or SR (word)
        return;
      }
      [[fallthrough]];
    case 2:  // SUBI
    case 3:  // ADDI
    case 6:  // CMPI: on the 68000 its destination is data alterable too
      if (size == 3) {
        l.invalid();
        return;
      }
      l.words(immediateBytes(size));
      l.operand(mode, reg, kDataAlterable, 0);
      return;
    default:  // MOVES: 68010 on
      l.invalid();
  }
}

void move(unsigned w, Layout& l) {
  const unsigned line = w >> 12;
  const unsigned size = line == 1 ? 0 : line == 3 ? 1 : 2;
  const unsigned srcAllowed = size == 0 ? kAll & ~bit(kAn) : kAll;
  l.operand((w >> 3) & 7, w & 7, srcAllowed, immediateBytes(size));
  const unsigned dstMode = (w >> 6) & 7;
  const unsigned dstAllowed = dstMode == 1 && size != 0 ? bit(kAn) : kDataAlterable;
  l.operand(dstMode, (w >> 9) & 7, dstAllowed, 0);
}

void line4(unsigned w, Layout& l) {
  const unsigned mode = (w >> 3) & 7;
  const unsigned reg = w & 7;
  const unsigned size = (w >> 6) & 3;
  if ((w & 0x0100) != 0) {
    if (size == 3) {
      l.operand(mode, reg, kControl, 0);  // LEA
    } else if (size == 2) {
      l.operand(mode, reg, kData, 2);  // CHK.W
    } else {
      l.invalid();
    }
    return;
  }
  switch ((w >> 9) & 7) {
    case 0:  // NEGX, MOVE from SR
    case 1:  // CLR (size 3: MOVE from CCR, 68010 on)
    case 2:  // NEG, MOVE to CCR
    case 3:  // NOT, MOVE to SR
      // Size 3 is MOVE from SR for NEGX, with NEGX's operands.
      if (size != 3 || ((w >> 9) & 7) == 0) {
        l.operand(mode, reg, kDataAlterable, 0);
      } else if (((w >> 9) & 7) == 1) {
        l.invalid();
      } else {
        l.operand(mode, reg, kData, 2);
      }
      return;
    case 4:
      if (size == 0) {
        l.operand(mode, reg, kDataAlterable, 0);  // NBCD
      } else if (mode == 0) {
        // SWAP, EXT.W, EXT.L
      } else if (size == 1) {
        l.operand(mode, reg, kControl, 0);  // PEA; mode 1 is BKPT, 68010 on
      } else {
        l.words(2);  // MOVEM registers to memory: the mask comes first
        l.operand(mode, reg, kControlAlterable | bit(kPreDec), 0);
      }
      return;
    case 5:
      if (w == 0x4AFC) return;                  // ILLEGAL
      l.operand(mode, reg, kDataAlterable, 0);  // TST, TAS
      return;
    case 6:
      if (size < 2) {
        l.invalid();  // MULL, DIVL: 68020 on
        return;
      }
      l.words(2);  // MOVEM memory to registers
      l.operand(mode, reg, kControl | bit(kPostInc), 0);
      return;
    default:
      break;
  }
  // 0x4E00-0x4EFF
  if (size == 2 || size == 3) {
    l.operand(mode, reg, kControl, 0);  // JSR, JMP
    return;
  }
  if (size == 0) {
    l.invalid();
    return;
  }
  switch (mode) {
    case 0:
    case 1:  // TRAP
    case 3:  // UNLK
    case 4:  // MOVE An,USP
    case 5:  // MOVE USP,An
      return;
    case 2:  // LINK.W
      l.words(2);
      return;
    case 6:
      switch (reg) {
        case 2:  // STOP
          l.words(2);
          return;
        case 4:  // RTD: 68010 on
          l.invalid();
          return;
        default:  // RESET, NOP, RTE, RTS, TRAPV, RTR
          return;
      }
    default:  // MOVEC: 68010 on
      l.invalid();
  }
}

void line5(unsigned w, Layout& l) {
  const unsigned mode = (w >> 3) & 7;
  const unsigned size = (w >> 6) & 3;
  if (size == 3) {
    if (mode == 1) {
      l.words(2);  // DBcc
    } else {
      l.operand(mode, w & 7, kDataAlterable, 0);  // Scc
    }
    return;
  }
  l.operand(mode, w & 7, size == 0 ? kAlterable & ~bit(kAn) : kAlterable, 0);  // ADDQ, SUBQ
}

// OR, SUB, CMP/EOR, AND, ADD: the lines whose opmode is in bits 8-6.
void arithmetic(unsigned w, Layout& l) {
  const unsigned line = w >> 12;
  const unsigned mode = (w >> 3) & 7;
  const unsigned reg = w & 7;
  const unsigned opmode = (w >> 6) & 7;
  const unsigned size = opmode & 3;
  const bool addSub = line == 0x9 || line == 0xD;
  if (size == 3) {
    if (line == 0x8 || line == 0xC) {
      l.operand(mode, reg, kData, 2);  // DIVU/DIVS, MULU/MULS (word)
    } else {
      l.operand(mode, reg, kAll, opmode == 7 ? 4 : 2);  // SUBA, CMPA, ADDA
    }
    return;
  }
  if (opmode < 4) {  // <ea>,Dn
    unsigned allowed = addSub || line == 0xB ? kAll : kData;
    if (size == 0) allowed &= ~bit(kAn);
    l.operand(mode, reg, allowed, immediateBytes(size));
    return;
  }
  if (mode <= 1) {  // the register-only forms that share the Dn,<ea> opmodes
    switch (line) {
      case 0x8:  // SBCD; PACK and UNPK are 68020 on
        if (size != 0) l.invalid();
        return;
      case 0xB:  // CMPM, or EOR to Dn
        return;
      case 0xC:  // ABCD, EXG
        if (size == 2 && mode == 0) l.invalid();
        return;
      default:  // SUBX, ADDX
        return;
    }
  }
  l.operand(mode, reg, line == 0xB ? kDataAlterable : kMemoryAlterable, 0);  // EOR; OR/SUB/AND/ADD
}

void lineE(unsigned w, Layout& l) {
  if (((w >> 6) & 3) != 3) return;  // shifts and rotates of a register
  if ((w & 0x0800) != 0) {
    l.invalid();  // bit fields: 68020 on
    return;
  }
  l.operand((w >> 3) & 7, w & 7, kMemoryAlterable, 0);
}

OpcodeInfo describe(unsigned w) {
  Layout l;
  switch (w >> 12) {
    case 0x0:
      line0(w, l);
      break;
    case 0x1:
    case 0x2:
    case 0x3:
      move(w, l);
      break;
    case 0x4:
      line4(w, l);
      break;
    case 0x5:
      line5(w, l);
      break;
    case 0x6:
      if ((w & 0xFF) == 0) {
        l.words(2);
      } else if ((w & 0xFF) == 0xFF) {
        l.invalid();  // a 32-bit displacement: 68020 on
      }
      break;
    case 0x7:
      if ((w & 0x0100) != 0) l.invalid();  // MOVEQ needs bit 8 clear
      break;
    case 0x8:
    case 0x9:
    case 0xB:
    case 0xC:
    case 0xD:
      arithmetic(w, l);
      break;
    case 0xE:
      lineE(w, l);
      break;
    default:  // line A and line F: emulator traps, no instruction
      l.invalid();
  }
  return l.done();
}

}  // namespace

const OpcodeInfo& opcodeInfo(std::uint16_t word) {
  static const std::unique_ptr<OpcodeInfo[]> table = [] {
    auto t = std::make_unique<OpcodeInfo[]>(0x10000);
    for (unsigned w = 0; w < 0x10000; ++w) t[w] = describe(w);
    return t;
  }();
  return table[word];
}

const std::uint16_t* scanTable() {
  static const std::unique_ptr<std::uint16_t[]> table = [] {
    auto t = std::make_unique<std::uint16_t[]>(0x10000);
    for (unsigned w = 0; w < 0x10000; ++w) {
      const OpcodeInfo& info = opcodeInfo(static_cast<std::uint16_t>(w));
      if (info.length == 0) continue;
      unsigned bits = info.pcExt / 2u | (info.pcIndexed ? scan_bits::kPcIndexed : 0u) |
                      (info.absWExt[0] / 2u) << 4 | (info.absWExt[1] / 2u) << 7;
      if ((w >> 12) == 6 || (w & 0xF0F8) == 0x50C8) bits |= scan_bits::kBranch;
      t[w] = static_cast<std::uint16_t>(bits);
    }
    return t;
  }();
  return table.get();
}

}  // namespace corvalis::m68k
