/*
 * Finds references by brute force. A first pass gives Capstone each even searched offset and keeps
 * the operands that refer somewhere; then each target is tried at each searched offset, the data
 * kinds against the raw bytes and the others against the kept operands. Results therefore come by
 * target, then offset, then the kind's number. Offsets must be walked upwards: an instruction lies
 * before its displacement word, so its reference is already noted when the walk reaches that word
 * as possible data.
 */
#include "naive_refs.h"

#include <capstone/capstone.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "image/big_endian.h"

namespace corvalis::testing {

namespace {

// The target is an offset in the image, not an address. For pc and branch operands it is worked
// out in 64 bits, so one before the image's start wraps to a huge number that equals no 32-bit
// target.
struct Operand {
  RefKind kind;
  std::uint64_t target;
  std::uint64_t displacementAt = 0;  // where its displacement word lies; 0: in the opcode
};

std::uint32_t readWord(std::span<const std::uint8_t> b, std::size_t p) {
  return corvalis::word16(&b[p]);
}

std::uint32_t readLong(std::span<const std::uint8_t> b, std::size_t p) {
  return corvalis::long32(&b[p]);
}

// The references made by the instruction at p, if one starts there.
std::vector<Operand> instructionRefs(csh handle, cs_insn* insn, std::span<const std::uint8_t> image,
                                     std::size_t p, std::uint32_t base) {
  // No 68000 instruction is longer than ten bytes. The zeros after the copied bytes let Capstone
  // finish one that the image cuts short, and the size check below then drops it.
  std::uint8_t bytes[16] = {};
  const std::size_t left = std::min<std::size_t>(image.size() - p, 10);
  std::memcpy(bytes, image.data() + p, left);
  // BTST/BCHG/BCLR/BSET #n: a 68000 reads the bit number's low byte only,
  // Capstone refuses any other high byte than 00.
  if (bytes[0] == 0x08) bytes[2] = 0;
  const std::uint8_t* code = bytes;
  std::size_t size = sizeof bytes;
  std::uint64_t address = p;
  if (!cs_disasm_iter(handle, &code, &size, &address, insn)) return {};
  const std::string mnemonic = insn->mnemonic;
  if (mnemonic == "dc.w" || insn->size > left || mnemonic.rfind("bf", 0) == 0) return {};
  const std::uint32_t w = readWord(image, p);
  if ((w & 0xF1FF) == 0x013C || (w & 0xF1F8) == 0x8108) return {};  // misread by Capstone
  // The extension words of MOVEM and of BTST #n come after one more word.
  const bool late = mnemonic.rfind("movem", 0) == 0 || (w & 0xFFC0) == 0x0800;
  std::vector<Operand> out;
  const cs_m68k& m = insn->detail->m68k;
  for (int i = 0; i < m.op_count; ++i) {
    const cs_m68k_op& op = m.operands[i];
    switch (op.address_mode) {
      case M68K_AM_PCI_DISP:
      case M68K_AM_PCI_INDEX_8_BIT_DISP:
      case M68K_AM_PCI_INDEX_BASE_DISP:  // how Capstone shows (0,PC,Xn)
        // The processor counts from the displacement word itself. MOVEM at 100 with its register
        // mask at 102 has that word at 104, so a displacement of 10 leads to 114 (all
        // hexadecimal).
        out.push_back({RefKind::Pc, p + (late ? 4 : 2) + static_cast<std::uint64_t>(op.mem.disp),
                       p + (late ? 4 : 2)});
        break;
      case M68K_AM_ABSOLUTE_DATA_SHORT: {
        // The word is sign-extended: 8000 means address FFFF8000, which with a base of FFFF0000 is
        // offset 8000.
        const auto address32 = static_cast<std::uint32_t>(static_cast<std::int16_t>(op.imm));
        out.push_back({RefKind::AbsW, std::uint32_t{address32 - base}});  // modulo 2^32
        break;
      }
      case M68K_AM_BRANCH_DISPLACEMENT:
        if (op.br_disp.disp_size == M68K_OP_BR_DISP_SIZE_LONG && (w >> 12) == 6) return {};
        if (op.br_disp.disp % 2 == 0) {  // a 68000 runs no branch to an odd offset
          const bool inOpcode = op.br_disp.disp_size == M68K_OP_BR_DISP_SIZE_BYTE;
          // Counted from p + 2 for both sizes: 6606 at 10 leads to 18. A byte displacement has no
          // word of its own, so there is nothing to fold later.
          out.push_back({RefKind::Branch, p + 2 + static_cast<std::uint64_t>(op.br_disp.disp),
                         inOpcode ? 0 : p + 2});
        }
        break;
      case M68K_AM_PC_MEMI_POST_INDEX:
      case M68K_AM_PC_MEMI_PRE_INDEX:
      case M68K_AM_MEMI_POST_INDEX:
      case M68K_AM_MEMI_PRE_INDEX:
        return {};  // 68020 forms
      default:
        break;
    }
  }
  return out;
}

}  // namespace

void PrintTo(const NaiveRef& ref, std::ostream* out) {
  *out << refKindName(ref.kind) << " at " << std::hex << ref.at << " to " << ref.target << std::dec;
}

std::vector<NaiveRef> naiveReferences(std::span<const std::uint8_t> image, const RefsQuery& query) {
  csh handle = 0;
  cs_open(CS_ARCH_M68K, static_cast<cs_mode>(CS_MODE_BIG_ENDIAN | CS_MODE_M68K_000), &handle);
  // instructionRefs reads insn->detail, which Capstone fills in only with this option on.
  cs_option(handle, CS_OPT_DETAIL, CS_OPT_ON);
  cs_insn* insn = cs_malloc(handle);

  std::vector<bool> searched(image.size(), query.within.empty());
  for (const OffsetRange& r : query.within) {
    // The counter is 64 bits wide, since a 32-bit one would wrap at a range ending at FFFFFFFF and
    // never stop.
    for (std::uint64_t o = r.first; o <= r.last && o < image.size(); ++o) searched[o] = true;
  }
  std::vector<std::vector<Operand>> operands(image.size());
  // Only the first word has to be in a searched range; the instruction may reach beyond it. Odd
  // offsets keep an empty list.
  for (std::size_t p = 0; p + 2 <= image.size(); p += 2) {
    if (searched[p]) operands[p] = instructionRefs(handle, insn, image, p, query.base);
  }
  std::set<std::uint64_t> offsets;
  for (const OffsetRange& r : query.targets) {
    // Not cut to the image's size, so targets past its end are looked for too. Overlapping ranges
    // merge in the set.
    for (std::uint64_t o = r.first; o <= r.last; ++o) offsets.insert(o);
  }

  const std::uint64_t base = query.base;
  std::vector<NaiveRef> out;
  for (const std::uint64_t t : offsets) {
    // The displacement words of the pc and branch references to t listed so
    // far: a disp16 or disp32 there is the same reference, listed once.
    std::set<std::uint64_t> folded;
    for (std::size_t p = 0; p < image.size(); ++p) {
      if (!searched[p]) continue;
      const bool even = p % 2 == 0;
      const bool dataHere = even || query.align == 1;
      const bool isLong = p + 4 <= image.size();
      const std::uint32_t value = isLong ? readLong(image, p) : 0;
      const auto add = [&](RefKind kind) {
        out.push_back({static_cast<std::uint32_t>(t), static_cast<std::uint32_t>(p), kind});
      };
      for (int k = 0; k < kRefKindCount; ++k) {
        const auto kind = static_cast<RefKind>(k);
        if (!query.kinds.has(kind)) continue;
        bool match = false;
        switch (kind) {
          case RefKind::Abs32:  // addresses modulo 2^32
            match = dataHere && isLong && value == static_cast<std::uint32_t>(base + t);
            break;
          case RefKind::Abs24:
            // A zero top byte is left to Abs32. With base 0, 41000200 refers to 200 here, while
            // 00000200 doesn't. The right side isn't masked, so an address above FFFFFF has no
            // match.
            match = dataHere && isLong && (value >> 24) != 0 &&
                    (value & 0xFFFFFF) == static_cast<std::uint32_t>(base + t);
            break;
          case RefKind::Disp16:
            // The distance is unsigned and forward only, from the word to the target. One above
            // FFFF can't equal a word, and a zero word refers to itself.
            match = even && p + 2 <= image.size() && t >= p && readWord(image, p) == t - p;
            break;
          case RefKind::Disp32:
            match = dataHere && isLong && t >= p && (t - p) % 2 == 0 && t - p <= 0xFFFFFF &&
                    value == t - p;
            break;
          default:
            // One instruction may name the target twice, as a move from $20.w to $20.w does; it
            // still gives one reference of the kind.
            for (const Operand& op : operands[p]) {
              if (op.kind != kind || op.target != t) continue;
              match = true;
              if (op.displacementAt != 0) folded.insert(op.displacementAt);
            }
            break;
        }
        // Folding depends on the kinds asked for: with Pc left out of the query, its displacement
        // word is listed as a disp16.
        if ((kind == RefKind::Disp16 || kind == RefKind::Disp32) && folded.count(p) != 0) {
          match = false;
        }
        if (match) add(kind);
      }
    }
  }
  cs_free(insn, 1);
  cs_close(&handle);
  return out;
}

}  // namespace corvalis::testing
