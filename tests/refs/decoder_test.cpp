// The 68000 layer: our opcode table against Capstone over every first word,
// and each of Capstone's faults that the decoder works around.

#include <gtest/gtest.h>

#include <capstone/capstone.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "m68k/decoder.h"
#include "m68k/opcodes.h"

namespace {

using corvalis::m68k::Decoder;
using corvalis::m68k::opcodeInfo;

// First words where Capstone 4.0.2 in 68000 mode and the 68000 itself part:
// BTST Dn,#imm (a byte immediate, which Capstone reads as a long), SBCD
// -(Ay),-(Ax) (read as PACK, with a word more) and the 68020's bit fields.
bool capstoneKnownWrong(unsigned w) {
  if ((w & 0xF1FF) == 0x013C) return true;
  if ((w & 0xF1F8) == 0x8108) return true;
  return (w & 0xF8C0) == 0xE8C0;
}

TEST(OpcodeTable, AgreesWithCapstoneOnEveryFirstWord) {
  csh handle = 0;
  ASSERT_EQ(
      cs_open(CS_ARCH_M68K, static_cast<cs_mode>(CS_MODE_BIG_ENDIAN | CS_MODE_M68K_000), &handle),
      CS_ERR_OK);
  cs_insn* insn = cs_malloc(handle);
  int disagreements = 0;
  for (unsigned w = 0; w < 0x10000; ++w) {
    // Extension words that no operand form refuses.
    const std::uint8_t bytes[12] = {static_cast<std::uint8_t>(w >> 8),
                                    static_cast<std::uint8_t>(w),
                                    0,
                                    0x10,
                                    0,
                                    0x10,
                                    0,
                                    0x10,
                                    0,
                                    0x10,
                                    0,
                                    0x10};
    const std::uint8_t* code = bytes;
    std::size_t size = sizeof bytes;
    std::uint64_t address = 0x1000;
    const bool decoded = cs_disasm_iter(handle, &code, &size, &address, insn) &&
                         std::strcmp(insn->mnemonic, "dc.w") != 0;
    const unsigned theirs = decoded ? insn->size : 0;
    if (theirs != opcodeInfo(static_cast<std::uint16_t>(w)).length && !capstoneKnownWrong(w)) {
      ADD_FAILURE() << std::hex << w << ": ours "
                    << +opcodeInfo(static_cast<std::uint16_t>(w)).length << ", Capstone " << theirs;
      if (++disagreements > 20) break;
    }
  }
  cs_free(insn, 1);
  cs_close(&handle);
}

TEST(OpcodeTable, PcOperandsFollowTheMaskOrBitNumberOfMovemAndStaticBtst) {
  std::set<unsigned> late;  // first words whose PC-relative extension is not at +2
  for (unsigned w = 0; w < 0x10000; ++w) {
    const auto& info = opcodeInfo(static_cast<std::uint16_t>(w));
    if (info.pcExt != 0 && info.pcExt != 2) late.insert(w & 0xFFC0);
  }
  EXPECT_EQ(late, (std::set<unsigned>{0x0800, 0x4C80, 0x4CC0}));  // BTST #n, MOVEM.W/.L
}

// The scan reads the table only where a raw-bit test holds: a word the
// tests miss would lose its references without any other sign.
TEST(OpcodeTable, RawBitTestsHoldForEveryWordTheTableMarks) {
  namespace sb = corvalis::m68k::scan_bits;
  const std::uint16_t* table = corvalis::m68k::scanTable();
  for (unsigned w = 0; w < 0x10000; ++w) {
    const unsigned bits = table[w];
    if (sb::pcExt(bits) != 0) {
      EXPECT_TRUE(corvalis::m68k::mayBePcRelative(w)) << std::hex << w;
    }
    if (sb::absWExt(bits, 0) != 0) {
      EXPECT_TRUE(corvalis::m68k::mayBeAbsoluteShort(w)) << std::hex << w;
    }
    if ((bits & sb::kBranch) != 0) {
      EXPECT_TRUE(corvalis::m68k::mayBeBranch(w)) << std::hex << w;
    }
  }
}

TEST(OpcodeTable, NamesEachWordByItsRow) {
  const std::pair<std::uint16_t, std::string_view> cases[] = {
      {0x41FA, "lea"},        {0x4E75, "rts"},   {0x6000, "bcc.w"},
      {0x6610, "bcc.s"},      {0x51C8, "dbcc"},  {0x083A, "btst #"},
      {0x003C, "ori to ccr"}, {0x4880, "ext.w"}, {0x4890, "movem to memory"},
      {0x60FF, ""},           {0xF000, ""},      {0xA000, ""},
      {0x4E74, ""},
  };
  for (const auto& [word, mnemonic] : cases) {
    EXPECT_EQ(corvalis::m68k::opcodeMnemonic(word), mnemonic) << std::hex << word;
  }
}

struct DecodeCase {
  std::vector<std::uint8_t> bytes;
  std::uint32_t address;
  const char* text;  // nullptr: refused
};

TEST(Decoder, WorksAroundCapstonesFaults) {
  const DecodeCase cases[] = {
      // Plain: the printed target is the offset of the extension word + d16.
      {{0x41, 0xFA, 0x00, 0x10}, 0x1000, "lea.l $1012(pc), a0"},
      // MOVEM's mask and BTST's bit number come first: the target is 2 further.
      {{0x4C, 0xFA, 0x00, 0xFF, 0x00, 0x10}, 0x1000, "movem.l $1014(pc), d0-d7"},
      {{0x4C, 0xFB, 0x00, 0x03, 0x00, 0x10}, 0x1000, "movem.l $1014(pc, d0.w), d0-d1"},
      {{0x08, 0x3A, 0x00, 0x03, 0xFF, 0xF0}, 0x1000, "btst.b #$3, $ff4(pc)"},
      {{0x08, 0x3B, 0x00, 0x03, 0x00, 0x10}, 0x1000, "btst.b #$3, $1014(pc, d0.w)"},
      // A bit number or CCR immediate whose high byte a 68000 ignores.
      {{0x08, 0x3A, 0x01, 0x05, 0x00, 0x10}, 0, "btst.b #$5, $14(pc)"},
      {{0x08, 0xF8, 0xFF, 0x07, 0x80, 0x00}, 0, "bset.b #$7, $8000.w"},
      {{0x00, 0x3C, 0x70, 0x10}, 0, "ori.b #$10, ccr"},
      // Fewer bytes than the instruction needs: Capstone would read AAAA.
      {{0x41, 0xFA}, 0x1000, nullptr},
      {{0x41, 0xFA, 0x00}, 0x1000, nullptr},
      {{0x4C, 0xFA, 0x00, 0xFF}, 0x1000, nullptr},
      {{0x61, 0x00, 0x00}, 0x1000, nullptr},
      // A full-format (68020) index word, with an address or the PC.
      {{0x41, 0xFB, 0x01, 0x10}, 0x1000, nullptr},
      {{0x30, 0x30, 0x09, 0x30, 0x00, 0x00}, 0x1000, nullptr},
      {{0x41, 0xFB, 0x00, 0x10}, 0x1000, "lea.l $1012(pc, d0.w), a0"},
      // 32-bit branches and 68020 instructions.
      {{0x61, 0xFF, 0x00, 0x00, 0x00, 0x10}, 0x1000, nullptr},
      {{0x60, 0xFF, 0x00, 0x00, 0x00, 0x10}, 0x1000, nullptr},
      {{0xE8, 0xFA, 0x00, 0x10, 0x00, 0x10}, 0x1000, nullptr},  // bftst (d16,pc)
      {{0x49, 0xC0}, 0x1000, nullptr},                          // extb.l
      {{0x4A, 0x3A, 0x00, 0x10}, 0x1000, nullptr},              // tst (d16,pc)
      {{0xA0, 0x00}, 0x1000, nullptr},
      // Branches keep their own targets; DBcc's word displacement too.
      {{0x66, 0x10}, 0x1000, "bne.b $1012"},
      {{0x61, 0x00, 0xFF, 0xFE}, 0x1000, "bsr.w $1000"},
      {{0x51, 0xC8, 0xFF, 0xFE}, 0x1000, "dbra d0, $1000"},
      {{0x4E, 0x75}, 0x1000, "rts"},
  };
  Decoder decoder;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const auto insn = decoder.decode(cases[i].bytes, cases[i].address);
    if (cases[i].text == nullptr) {
      EXPECT_FALSE(insn.has_value()) << insn->text;
    } else {
      ASSERT_TRUE(insn.has_value());
      EXPECT_EQ(insn->text, cases[i].text);
      EXPECT_EQ(insn->length, cases[i].bytes.size());
    }
  }
}

}  // namespace
