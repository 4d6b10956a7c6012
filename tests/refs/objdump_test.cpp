// The opcode table and the decoder against binutils' objdump for the
// 68000, which shares no code with Capstone: every first word, each
// followed by several patterns of extension words, disassembled in one run.
// Lengths, validity and every PC-relative, (xxx).W and branch target must
// agree; line F (coprocessor) words may differ.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/big_endian.h"
#include "m68k/decoder.h"
#include "m68k/opcodes.h"

namespace {

using corvalis::m68k::opcodeInfo;

// Extension words that, read as first words by objdump when an instruction
// turns out shorter, are themselves short enough not to swallow the next
// slot; or, where they are not, NOPs after them that let it catch up. None
// sets bit 8, which objdump reads as the 68020's full index format even
// for the 68000.
struct Pattern {
  std::array<std::uint16_t, 4> ext;
  int nops;
};
constexpr std::array kPatterns = {
    Pattern{{0x7010, 0x7012, 0x7014, 0x7016}, 0},  // MOVEQ; a high byte for BTST's bit number
    Pattern{{0xE0A0, 0xE0A2, 0xE0A4, 0xE0A6}, 0},  // shifts; negative displacements
    Pattern{{0x0010, 0x0012, 0x0014, 0x0016}, 4},  // ORI #,(An): four bytes each
};

struct Slot {
  std::uint32_t at;
  std::uint16_t word;
  const Pattern* pattern;
};

struct Blob {
  std::vector<std::uint8_t> bytes;
  std::vector<Slot> slots;
};

void putWord(std::vector<std::uint8_t>& out, std::uint16_t w) {
  out.push_back(static_cast<std::uint8_t>(w >> 8));
  out.push_back(static_cast<std::uint8_t>(w));
}

Blob makeBlob() {
  Blob blob;
  for (const Pattern& pattern : kPatterns) {
    for (unsigned w = 0; w < 0x10000; ++w) {
      blob.slots.push_back(
          {static_cast<std::uint32_t>(blob.bytes.size()), static_cast<std::uint16_t>(w), &pattern});
      putWord(blob.bytes, static_cast<std::uint16_t>(w));
      for (const std::uint16_t e : pattern.ext) putWord(blob.bytes, e);
      for (int i = 0; i < pattern.nops; ++i) putWord(blob.bytes, 0x4E71);
    }
  }
  return blob;
}

// objdump's reading: every instruction start, and the text at each.
struct Listing {
  std::vector<std::uint32_t> starts;
  std::vector<std::string> texts;  // parallel to starts
};

// Lines "   1a:\t6100 e0a0      \tbsrw 0xffffe0bc"; a long instruction's
// remaining words come on lines without text.
Listing disassemble(const std::string& file) {
  Listing out;
  const std::string command =
      std::string(M68K_OBJDUMP) + " -D -b binary -m m68k:68000 '" + file + "'";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  std::array<char, 512> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) {
    const std::string_view line(buffer.data());
    const auto colon = line.find(":\t");
    const auto text = line.find('\t', colon + 2);
    if (colon == std::string_view::npos || text == std::string_view::npos) continue;
    out.starts.push_back(
        static_cast<std::uint32_t>(std::stoul(std::string(line.substr(0, colon)), nullptr, 16)));
    std::string_view insn = line.substr(text + 1);
    while (!insn.empty() && (insn.back() == '\n' || insn.back() == ' ')) insn.remove_suffix(1);
    out.texts.emplace_back(insn);
  }
  ::pclose(pipe);
  return out;
}

// The number after `marker` in `text`, in hexadecimal ("0x14"), if any.
std::optional<std::uint32_t> hexAfter(std::string_view text, std::string_view marker) {
  const auto at = text.find(marker);
  if (at == std::string_view::npos) return std::nullopt;
  return static_cast<std::uint32_t>(
      std::stoul(std::string(text.substr(at + marker.size())), nullptr, 16));
}

bool hasToken(std::string_view text, const std::string& token) {
  for (auto at = text.find(token); at != std::string_view::npos; at = text.find(token, at + 1)) {
    const std::size_t end = at + token.size();
    if (end == text.size() || std::string_view(",) ").find(text[end]) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

std::string hex(std::uint32_t value) {
  std::array<char, 16> text{};
  std::snprintf(text.data(), text.size(), "0x%x", value);
  return text.data();
}

bool objdumpBranch(std::string_view mnemonic) {
  if (mnemonic.starts_with("db")) return true;
  if (!mnemonic.starts_with("b")) return false;
  for (const std::string_view bits : {"btst", "bchg", "bclr", "bset"}) {
    if (mnemonic.starts_with(bits)) return false;
  }
  return true;
}

// Where the two may part, and why.
bool allowedToDiffer(std::uint16_t w) {
  // Line F: coprocessor and emulator words, no 68000 instruction.
  if ((w >> 12) == 0xF) return true;
  // Bcc with a displacement byte of FF: the 68020's long branch. objdump
  // reads a short branch to an odd address, which a 68000 faults on.
  if ((w & 0xF0FF) == 0x60FF) return true;
  // objdump's pseudo-instruction for a System V switch table; to a 68000,
  // an illegal word.
  if (w == 0x4AFD) return true;
  // SUBQ.B to an address register, which a 68000 refuses (objdump takes it
  // for SUBQ, though not for ADDQ).
  return (w & 0xF1F8) == 0x5108;
}

TEST(Objdump, AgreesWithTheTableAndTheDecoderOnEveryFirstWord) {
  const Blob blob = makeBlob();
  const std::string file = ::testing::TempDir() + "corvalis_objdump_blob.bin";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(blob.bytes.data()),
             static_cast<std::streamsize>(blob.bytes.size()));
  const Listing listing = disassemble(file);
  std::remove(file.c_str());
  ASSERT_GT(listing.starts.size(), blob.slots.size());

  corvalis::m68k::Decoder decoder;
  int failures = 0;
  std::array<int, 3> compared{};  // PC-relative, (xxx).W and branch targets
  std::size_t line = 0;
  for (const Slot& slot : blob.slots) {
    if (failures > 30) break;
    while (line < listing.starts.size() && listing.starts[line] < slot.at) ++line;
    ASSERT_TRUE(line < listing.starts.size() && listing.starts[line] == slot.at)
        << "objdump lost the slot at " << std::hex << slot.at;
    if (allowedToDiffer(slot.word)) continue;
    const std::string& text = listing.texts[line];
    const std::uint32_t next = line + 1 < listing.starts.size()
                                   ? listing.starts[line + 1]
                                   : static_cast<std::uint32_t>(blob.bytes.size());
    const bool theirValid = !text.starts_with(".short");
    const std::uint32_t theirLength = theirValid ? next - slot.at : 0;
    const auto& info = opcodeInfo(slot.word);
    const std::uint8_t* at = blob.bytes.data() + slot.at;
    const auto decoded = decoder.decode(std::span(at, std::size_t{10}), slot.at);
    const auto fail = [&](std::string_view what) {
      ADD_FAILURE() << std::hex << slot.word << " with " << slot.pattern->ext[0] << "...: " << what
                    << "; objdump: \"" << text << "\" (" << std::dec << theirLength
                    << " bytes), table " << +info.length << " bytes, decoder "
                    << (decoded ? decoded->text : "refused");
      ++failures;
    };
    if (info.length != theirLength) {
      fail("lengths differ");
      continue;
    }
    if (info.length == 0) continue;
    if (!decoded || decoded->length != info.length) {
      fail("the decoder refuses a 68000 instruction");
      continue;
    }

    const auto theirPc = hexAfter(text, "%pc@(");
    if ((info.pcExt != 0) != theirPc.has_value()) fail("a PC-relative operand on one side only");
    if (info.pcExt != 0 && theirPc) {
      const std::uint32_t ext = corvalis::word16(at + info.pcExt);
      const std::int32_t disp =
          info.pcIndexed ? static_cast<std::int8_t>(ext & 0xFF) : static_cast<std::int16_t>(ext);
      const std::uint32_t ours = slot.at + info.pcExt + static_cast<std::uint32_t>(disp);
      ++compared[0];
      if (ours != *theirPc) fail("PC-relative targets differ: ours " + hex(ours));
      std::array<char, 24> shown{};
      std::snprintf(shown.data(), shown.size(), "$%x(pc", ours);
      if (decoded->text.find(shown.data()) == std::string::npos) {
        fail("the decoder's text shows another PC-relative target");
      }
    }

    for (const std::uint8_t ext : info.absWExt) {
      if (ext == 0) continue;
      const auto address =
          static_cast<std::uint32_t>(static_cast<std::int16_t>(corvalis::word16(at + ext)));
      ++compared[1];
      if (!hasToken(text, hex(address))) fail("no (xxx).W operand " + hex(address));
    }

    const std::string_view mnemonic = std::string_view(text).substr(0, text.find(' '));
    if (info.branch != objdumpBranch(mnemonic)) fail("a branch on one side only");
    if (info.branch) {
      const std::int32_t disp = info.branchExt != 0
                                    ? static_cast<std::int16_t>(corvalis::word16(at + 2))
                                    : static_cast<std::int8_t>(slot.word & 0xFF);
      const std::uint32_t ours = slot.at + 2 + static_cast<std::uint32_t>(disp);
      ++compared[2];
      if (!text.ends_with(hex(ours))) fail("branch targets differ: ours " + hex(ours));
    }
  }
  // Every pattern brings each kind of operand many times over.
  for (const int n : compared) EXPECT_GT(n, 2000);
}

}  // namespace
