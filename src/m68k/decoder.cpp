#include "decoder.h"

#include <capstone/capstone.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "image/big_endian.h"
#include "opcodes.h"

namespace corvalis::m68k {

namespace {

// MOVE.L #imm,(xxx).L: a first word, a long and a long.
constexpr std::size_t kLongestInstruction = 10;

// The "(pc" suffix keeps a search from matching the same number in another operand. At most 12
// characters and the terminator go into the 16.
std::string hexAddress(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "$%x(pc", value);
  return text;
}

constexpr auto kMode = static_cast<cs_mode>(CS_MODE_BIG_ENDIAN | CS_MODE_M68K_000);

// Capstone fills two tables of its own unguarded: its architectures at the
// first handle opened, its 68000 opcodes at the first instruction. Each is
// filled here, once, under a static's guard, before two threads can race to
// it.
bool architecturesFilled() {
  csh handle = 0;
  if (cs_open(CS_ARCH_M68K, kMode, &handle) != CS_ERR_OK) return false;
  cs_close(&handle);
  return true;
}

bool opcodesFilled() {
  csh handle = 0;
  if (cs_open(CS_ARCH_M68K, kMode, &handle) != CS_ERR_OK) return false;
  cs_insn* insn = cs_malloc(handle);
  static constexpr std::uint8_t kNop[] = {0x4E, 0x71};
  const std::uint8_t* code = kNop;
  std::size_t size = sizeof kNop;
  std::uint64_t pc = 0;
  const bool decoded = insn != nullptr && cs_disasm_iter(handle, &code, &size, &pc, insn);
  cs_free(insn, 1);
  cs_close(&handle);
  return decoded;
}

}  // namespace

Decoder::Decoder() {
  [[maybe_unused]] static const bool filled = architecturesFilled();
  csh handle = 0;
  if (cs_open(CS_ARCH_M68K, kMode, &handle) != CS_ERR_OK) {
    throw std::runtime_error("Capstone cannot open its 68000 mode");
  }
  handle_ = handle;
  insn_ = cs_malloc(handle);
}

Decoder::~Decoder() {
  cs_free(static_cast<cs_insn*>(insn_), 1);
  csh handle = handle_;
  cs_close(&handle);
}

std::optional<Decoder::Instruction> Decoder::decode(std::span<const std::uint8_t> bytes,
                                                    std::uint32_t address) {
  Instruction out;
  if (!decode(bytes, address, out)) return std::nullopt;
  return out;
}

bool Decoder::decode(std::span<const std::uint8_t> bytes, std::uint32_t address, Instruction& out) {
  if (bytes.size() < 2) return false;
  const OpcodeInfo& info = opcodeInfo(static_cast<std::uint16_t>(word16(bytes.data())));
  if (info.length == 0 || info.length > bytes.size()) return false;
  for (const std::uint8_t ext : info.briefExt) {
    if (ext != 0 && (bytes[ext] & 0x01) != 0) return false;  // bit 8: full format
  }

  // Capstone refuses a bit number or CCR immediate whose high byte is not
  // 00, which a 68000 ignores: it is shown the byte alone.
  std::array<std::uint8_t, kLongestInstruction> copy{};
  std::copy_n(bytes.begin(), info.length, copy.begin());
  if (info.byteWordExt != 0) copy[info.byteWordExt] = 0;

  // At the first instruction, not before: a run may need none.
  [[maybe_unused]] static const bool filled = opcodesFilled();
  auto* insn = static_cast<cs_insn*>(insn_);
  const std::uint8_t* code = copy.data();
  std::size_t size = info.length;
  std::uint64_t pc = address;
  if (!cs_disasm_iter(handle_, &code, &size, &pc, insn)) return false;
  if (std::strcmp(insn->mnemonic, "dc.w") == 0 || insn->size != info.length) return false;

  out.length = info.length;
  out.text.assign(insn->mnemonic);
  if (insn->op_str[0] != '\0') out.text.append(" ").append(insn->op_str);

  if (info.pcExt > 2) {
    const std::uint32_t ext = word16(bytes.data() + info.pcExt);
    const std::int32_t disp =
        info.pcIndexed ? static_cast<std::int8_t>(ext & 0xFF) : static_cast<std::int16_t>(ext);
    const std::string printed = hexAddress(address + 2 + static_cast<std::uint32_t>(disp));
    const std::string right = hexAddress(address + info.pcExt + static_cast<std::uint32_t>(disp));
    const auto where = out.text.find(printed);
    if (where != std::string::npos) out.text.replace(where, printed.size(), right);
  }
  return true;
}

}  // namespace corvalis::m68k
