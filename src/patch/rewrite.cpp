/*
 * Turns one reference into the big-endian byte edits that make it lead to a new target, or into a
 * Russian message saying why it can't. The entry function picks a helper by the reference's kind;
 * the helpers read the bytes stored with the reference and never touch an image, so applying the
 * edits is the caller's step. Absolute kinds get the base added to the target, while relative
 * kinds work on image offsets alone, since the base cancels out of a difference.
 */
#include "rewrite.h"

#include "image/big_endian.h"
#include "m68k/opcodes.h"

namespace corvalis {

namespace {

using Result = std::variant<std::vector<ByteEdit>, std::string>;

// Keeps just the low `length` bytes of the value, so range checks must come before the call.
// `length` may not exceed 4, the size of the edit's array. For 0x1234 and length 2 the bytes are
// 12 34.
ByteEdit bigEndian(std::uint64_t at, std::uint32_t value, std::uint8_t length) {
  ByteEdit edit{at, length, {}};
  for (std::uint8_t i = 0; i < length; ++i) {
    edit.bytes[i] = static_cast<std::uint8_t>(value >> (8 * (length - 1 - i)));
  }
  return edit;
}

// Both sides become signed before the subtraction, so a target lying before `from` gives a
// negative distance instead of a huge unsigned one.
std::int64_t distance(std::uint64_t to, std::uint64_t from) {
  return static_cast<std::int64_t>(to) - static_cast<std::int64_t>(from);
}

// Two's complement range: for 8 bits half is 128, so -128 to 127 pass and 128 fails.
bool fits(std::int64_t value, int bits) {
  const std::int64_t half = std::int64_t{1} << (bits - 1);
  return value >= -half && value < half;
}

std::string outOfReach(std::int64_t value, std::string_view what) {
  return "новое смещение " + std::to_string(value) + " не помещается в " + std::string(what);
}

Result absolute(const Reference& ref, std::uint64_t newAt, std::uint64_t address) {
  if (ref.kind == RefKind::Abs32) {
    if (address > 0xFFFFFFFF) return std::string("новый адрес не помещается в 32 бита");
    return std::vector{bigEndian(newAt, static_cast<std::uint32_t>(address), 4)};
  }
  if (address > 0xFFFFFF) return std::string("новый адрес не помещается в 24 бита");
  // The top byte is the program's own (flags, a bank): only the address moves.
  const std::uint32_t kept = std::uint32_t{ref.bytes[0]} << 24;
  // With a first byte of 80 and the address 012345, the bytes written are 80 01 23 45.
  return std::vector{bigEndian(newAt, kept | static_cast<std::uint32_t>(address), 4)};
}

Result absoluteShort(const Reference& ref, std::uint64_t newAt, std::uint64_t oldAddress,
                     std::uint64_t address) {
  // A short operand is sign-extended by the processor, so it reaches just 0 to 7FFF and FFFF8000
  // to FFFFFFFF.
  if (address > 0x7FFF && (address < 0xFFFF8000 || address > 0xFFFFFFFF)) {
    return std::string("новый адрес не помещается в короткое слово (xxx).W");
  }
  const m68k::OpcodeInfo& info =
      m68k::opcodeInfo(static_cast<std::uint16_t>(word16(ref.bytes.data())));
  std::vector<ByteEdit> edits;
  for (const std::uint8_t ext : info.absWExt) {
    // A zero offset marks an unused slot. The length test keeps the two-byte read inside the bytes
    // held for this reference.
    if (ext == 0 || ext + 2u > ref.length) continue;
    const auto word =
        static_cast<std::uint32_t>(static_cast<std::int16_t>(word16(&ref.bytes[ext])));
    // An instruction may have two short operands, as MOVE can. Comparing with the old address
    // leaves an unrelated one alone, and edits both when both lead to the old target.
    if (word == oldAddress)
      edits.push_back(bigEndian(newAt + ext, static_cast<std::uint16_t>(address), 2));
  }
  if (edits.empty()) return std::string("операнд (xxx).W не найден в инструкции");
  return edits;
}

Result pcRelative(const Reference& ref, std::uint64_t newAt, std::uint64_t newTarget) {
  const m68k::OpcodeInfo& info =
      m68k::opcodeInfo(static_cast<std::uint16_t>(word16(ref.bytes.data())));
  if (info.pcExt == 0 || info.pcExt + 2u > ref.length)
    return std::string("операнд (d,PC) не найден");
  // The processor counts from the extension word, not from the opcode. With the instruction at
  // 1000, the extension at offset 2 and the target at 1010, the displacement is 0E.
  const std::uint64_t ext = newAt + info.pcExt;
  const std::int64_t disp = distance(newTarget, ext);
  if (info.pcIndexed) {
    if (!fits(disp, 8)) return outOfReach(disp, "8 бит (d8,PC,Xn)");
    // The index register stays in the high byte.
    return std::vector{bigEndian(ext + 1, static_cast<std::uint8_t>(disp), 1)};
  }
  if (!fits(disp, 16)) return outOfReach(disp, "16 бит (d16,PC)");
  return std::vector{bigEndian(ext, static_cast<std::uint16_t>(disp), 2)};
}

Result branch(const Reference& ref, std::uint64_t newAt, std::uint64_t newTarget) {
  const std::uint32_t w = word16(ref.bytes.data());
  // Both branch forms count from the word after the opcode, wherever the displacement itself is
  // stored.
  const std::int64_t disp = distance(newTarget, newAt + 2);
  // A zero low byte in a 6xxx opcode means that a displacement word follows. Other opcodes, such
  // as DBcc, have no short form and take the word path.
  const bool isShort = (w >> 12) == 6 && (w & 0xFF) != 0;
  if (isShort) {
    // 00 would make it a .W and FF is no 68000 branch: the short form
    // cannot grow in place.
    if (!fits(disp, 8) || disp == 0 || disp == -1) {
      return "короткий переход (.S) не достаёт: " + outOfReach(disp, "8 бит");
    }
    return std::vector{bigEndian(newAt + 1, static_cast<std::uint8_t>(disp), 1)};
  }
  if (!fits(disp, 16)) return outOfReach(disp, "16 бит перехода");
  return std::vector{bigEndian(newAt + 2, static_cast<std::uint16_t>(disp), 2)};
}

}  // namespace

bool isRelativeKind(RefKind kind) {
  return kind == RefKind::Pc || kind == RefKind::Branch || kind == RefKind::Disp16 ||
         kind == RefKind::Disp32;
}

std::variant<std::vector<ByteEdit>, std::string> rewriteReference(const Reference& ref,
                                                                  std::uint64_t newAt,
                                                                  std::uint64_t newTarget,
                                                                  std::uint32_t base) {
  switch (ref.kind) {
    case RefKind::Abs32:
    case RefKind::Abs24:
      return absolute(ref, newAt, newTarget + base);
    case RefKind::AbsW: {
      // Sign-extended words above 0x7FFF stand for the top of the address space.
      const auto wrap = [](std::uint64_t a) { return a & 0xFFFFFFFF; };
      // The sum is cut to 32 bits so that it can equal a sign-extended operand: target 100 with
      // base FFFF8000 gives FFFF8100, which the word 8100 also extends to.
      return absoluteShort(ref, newAt, wrap(ref.target + std::uint64_t{base}), newTarget + base);
    }
    case RefKind::Pc:
      return pcRelative(ref, newAt, newTarget);
    case RefKind::Branch:
      return branch(ref, newAt, newTarget);
    case RefKind::Disp16: {
      const std::int64_t disp = distance(newTarget, newAt);
      // This kind is unsigned, so unlike the others it can't lead backwards: a target before the
      // word itself is refused.
      if (disp < 0 || disp > 0xFFFF) return outOfReach(disp, "16 бит без знака");
      return std::vector{bigEndian(newAt, static_cast<std::uint32_t>(disp), 2)};
    }
    case RefKind::Disp32: {
      const std::int64_t disp = distance(newTarget, newAt);
      if (!fits(disp, 32)) return outOfReach(disp, "32 бита");
      return std::vector{bigEndian(newAt, static_cast<std::uint32_t>(disp), 4)};
    }
  }
  return std::string("неизвестный вид ссылки");
}

}  // namespace corvalis
