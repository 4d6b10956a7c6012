// Each first word's meaning, from the first row of the instruction table
// that accepts it, with the offsets of its extension words.

#include "opcodes.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "image/work_threads.h"
#include "opcode_rows.h"

namespace corvalis::m68k {

namespace {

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

// The operand size in bytes that a row's first word states, or nothing for a
// size field that holds none.
std::optional<unsigned> operandBytes(OpSize size, unsigned w) {
  switch (size) {
    case OpSize::None:
    case OpSize::Word:
      return 2;
    case OpSize::Byte:
      return 1;  // a byte, in a word of its own
    case OpSize::Long:
      return 4;
    case OpSize::Bits76: {
      static constexpr unsigned kBytes[] = {1, 2, 4, 0};
      const unsigned bytes = kBytes[(w >> 6) & 3];
      return bytes == 0 ? std::nullopt : std::optional(bytes);
    }
    case OpSize::Move: {
      static constexpr unsigned kBytes[] = {0, 1, 4, 2};
      const unsigned bytes = kBytes[(w >> 12) & 3];
      return bytes == 0 ? std::nullopt : std::optional(bytes);
    }
  }
  return std::nullopt;
}

// Walks one instruction's words in order, recording where each operand's
// extension words fall.
class Layout {
 public:
  void words(unsigned bytes) { offset_ += bytes; }

  // An effective address (mode, register) of an operand of `size` bytes.
  // False when `allowed` has no such form.
  bool operand(unsigned mode, unsigned reg, unsigned allowed, unsigned size) {
    const Form form = formOf(mode, reg);
    if (size == 1) allowed &= ~formBit(kAn);  // no byte of an address register
    if (form == kNoForm || (allowed & formBit(form)) == 0) return false;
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
        offset_ += size == 4 ? 4 : 2;
        break;
      default:
        break;
    }
    return true;
  }

  void branch(std::uint8_t ext) {
    info_.branch = true;
    info_.branchExt = ext;
  }

  void byteWord(std::uint8_t ext) { info_.byteWordExt = ext; }

  OpcodeInfo done() const {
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
};

// The word as `row` describes it, or nothing when the row does not take it.
std::optional<OpcodeInfo> describeBy(const OpcodeRow& row, unsigned w) {
  if ((w & row.mask) != row.match) return std::nullopt;
  const std::optional<unsigned> size = operandBytes(row.size, w);
  if (!size) return std::nullopt;
  Layout l;
  if (row.before == kImmediate) {
    l.words(*size == 4 ? 4 : 2);
  } else {
    l.words(row.before);
  }
  if (row.ea != 0 && !l.operand((w >> 3) & 7, w & 7, row.ea, *size)) return std::nullopt;
  if (row.destination != 0 && !l.operand((w >> 6) & 7, (w >> 9) & 7, row.destination, *size)) {
    return std::nullopt;
  }
  if (row.rowClass == RowClass::Branch) l.branch(row.before);
  if (row.size == OpSize::Byte && row.before == 2) l.byteWord(2);
  return l.done();
}

// For each line (a first word's top four bits), the rows whose mask lets
// them take a word of it, in table order: a few instead of all.
using LineRows = std::array<std::vector<const OpcodeRow*>, 16>;
const LineRows& rowsByLine() {
  static const LineRows rows = [] {
    LineRows out;
    for (const OpcodeRow& row : opcodeRows()) {
      for (unsigned line = 0; line < 16; ++line) {
        if (((line << 12) & row.mask) == (row.match & 0xF000u)) out[line].push_back(&row);
      }
    }
    return out;
  }();
  return rows;
}

// The first row that takes the word, or nothing.
const OpcodeRow* rowOf(unsigned w, OpcodeInfo& info) {
  for (const OpcodeRow* row : rowsByLine()[w >> 12]) {
    if ((w & row->mask) != row->match) continue;
    const auto described = describeBy(*row, w);
    if (!described) continue;
    if (row->rowClass == RowClass::NotOn68000) return nullptr;
    info = *described;
    return row;
  }
  return nullptr;
}

}  // namespace

const OpcodeInfo& opcodeInfo(std::uint16_t word) {
  static const std::unique_ptr<OpcodeInfo[]> table = [] {
    auto t = std::make_unique<OpcodeInfo[]>(0x10000);
    // Every run needs it first, so its milliseconds are spread over the
    // cores: each word's row is found alone.
    rowsByLine();
    constexpr std::size_t kLines = 16;
    runPieces(std::min<std::size_t>(workThreads(), kLines), [&](std::size_t piece) {
      const std::size_t pieces = std::min<std::size_t>(workThreads(), kLines);
      for (std::size_t w = piece * 0x10000 / pieces; w < (piece + 1) * 0x10000 / pieces; ++w) {
        rowOf(static_cast<unsigned>(w), t[w]);
      }
    });
    return t;
  }();
  return table[word];
}

std::string_view opcodeMnemonic(std::uint16_t word) {
  OpcodeInfo info;
  const OpcodeRow* row = rowOf(word, info);
  return row == nullptr ? std::string_view() : row->mnemonic;
}

const std::uint16_t* scanTable() {
  static const std::unique_ptr<std::uint16_t[]> table = [] {
    auto t = std::make_unique<std::uint16_t[]>(0x10000);
    for (unsigned w = 0; w < 0x10000; ++w) {
      t[w] = scan_bits::pack(opcodeInfo(static_cast<std::uint16_t>(w)));
    }
    return t;
  }();
  return table.get();
}

}  // namespace corvalis::m68k
