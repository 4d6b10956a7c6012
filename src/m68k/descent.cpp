#include "descent.h"

#include <algorithm>

#include "image/big_endian.h"
#include "opcodes.h"

namespace corvalis::m68k {

namespace {

// A routine that runs this many instructions without a return or a jump is
// more likely data that happens to decode.
constexpr int kPlausibleInstructions = 256;

// The scratch address registers of the usual calling conventions: a call
// may leave anything in them.
constexpr std::uint8_t kScratchRegisters = 0x03;

// More cases than this, and the comparison before a switch bounds something
// else.
constexpr std::uint32_t kMostCases = 0x1000;

std::uint32_t signedWord(std::uint32_t word) {
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(word)));
}

}  // namespace

// ORI.B #0,D0 does nothing, and no compiler writes it: two zero words are
// padding, or data.
bool Descent::isPadding(std::size_t at) const {
  return at + 4 <= image_.size() && long32(&image_[at]) == 0;
}

Descent::Descent(std::span<const std::uint8_t> image, std::uint32_t base, CodeMap& map)
    : image_(image), base_(base), map_(map) {}

void Descent::follow(std::uint32_t offset, bool routine) {
  if (!inImage(offset) || offset % 2 != 0) return;
  if (routine) map_.markRoutine(offset);
  if (!map_.isCode(offset)) pending_.push_back(offset);
}

void Descent::run() {
  while (!pending_.empty()) {
    const std::uint32_t at = pending_.back();
    pending_.pop_back();
    trace(at);
  }
}

std::vector<std::uint32_t> Descent::takeNamedOffsets() {
  std::vector<std::uint32_t> out;
  out.swap(named_);
  return out;
}

std::optional<std::uint32_t> Descent::constantOffset(const Destination& d) const {
  switch (d.form) {
    case AddressForm::Absolute:
      return offsetOf(d.address);
    case AddressForm::PcRelative:
      return d.address;
    default:
      return std::nullopt;
  }
}

void Descent::followDestination(const Destination& d, const Registers& regs, bool routine) {
  if (const auto offset = constantOffset(d)) {
    follow(*offset, routine);
  } else if (d.form == AddressForm::AddressRegister && ((regs.known >> d.reg) & 1) != 0) {
    follow(regs.value[d.reg], true);  // lea f,a2 ... jsr (a2)
  }
}

void Descent::noteNamedOffsets(std::uint32_t at, const InstructionFacts& f) {
  if (const auto offset = constantOffset(f.loaded)) named_.push_back(*offset);
  const unsigned word = word16(&image_[at]);
  if ((word & 0xF03F) == 0x203C) named_.push_back(offsetOf(long32(&image_[at + 2])));  // MOVE.L #
  const OpcodeInfo& info = opcodeInfo(static_cast<std::uint16_t>(word));
  if (info.pcExt != 0 && !info.pcIndexed) {
    named_.push_back(at + info.pcExt + signedWord(word16(&image_[at + info.pcExt])));
  }
}

namespace {

// A switch compares its index with its last case (CMPI or CMP # to a data
// register) a few instructions before it jumps.
constexpr int kCompareReach = 6;

std::optional<std::uint32_t> comparedBound(std::span<const std::uint8_t> image, std::uint32_t at) {
  const unsigned word = word16(&image[at]);
  const bool compareImmediate = (word & 0xFF38) == 0x0C00 && (word & 0xC0) != 0xC0;
  const bool compareWithImmediate =
      (word & 0xF1FF) == 0xB03C || (word & 0xF1FF) == 0xB07C || (word & 0xF1FF) == 0xB0BC;
  if (!compareImmediate && !compareWithImmediate) return std::nullopt;
  const unsigned size = compareImmediate ? (word >> 6) & 3 : ((word >> 6) & 3);
  if (size == 2) return long32(&image[at + 2]);
  return word16(&image[at + 2]) & (size == 0 ? 0xFFu : 0xFFFFu);
}

}  // namespace

void Descent::trace(std::uint32_t at) {
  Registers regs;
  std::optional<std::uint32_t> offsetTable;  // set by MOVE.W (d8,PC,Xn),Dn just before
  std::optional<std::uint32_t> bound;        // the last case, by the last comparison
  int sinceCompare = 0;
  for (;;) {
    if (!inImage(at) || at % 2 != 0 || map_.isCode(at)) return;
    if (isPadding(at)) return;
    const InstructionFacts f = instructionFacts(image_, at);
    if (f.length == 0) return;
    for (unsigned k = 2; k < f.length; k += 2) {
      if (map_.isCode(at + k)) return;  // runs into code already known: a wrong path
    }
    map_.markInstruction(at, f.length);
    noteNamedOffsets(at, f);
    regs.known &= static_cast<std::uint8_t>(~f.writtenRegs);
    if (f.loadedReg < 8) {
      regs.known |= static_cast<std::uint8_t>(1u << f.loadedReg);
      regs.value[f.loadedReg] = *constantOffset(f.loaded);
    }
    switch (f.flow) {
      case Flow::Next:
        break;
      case Flow::Branch:
        followDestination(f.destination, regs, false);
        break;
      case Flow::Call:
        followDestination(f.destination, regs, true);
        regs.known &= static_cast<std::uint8_t>(~kScratchRegisters);
        break;
      case Flow::Jump:
        if (f.destination.form == AddressForm::PcIndexed) {
          switchTable(f.destination.address, offsetTable,
                      sinceCompare <= kCompareReach ? bound : std::nullopt);
        } else {
          // JMP is a tail call as often as not; BRA stays inside the routine.
          followDestination(f.destination, regs, word16(&image_[at]) >> 12 != 0x6);
        }
        return;
      case Flow::Stop:
        return;
    }
    offsetTable = offsetTableRead(at, f, regs);
    ++sinceCompare;
    if (const auto compared = comparedBound(image_, at)) {
      bound = compared;
      sinceCompare = 0;
    }
    at += f.length;
  }
}

// MOVE.W (d8,PC,Xn) or (d8,An,Xn) with An holding a known address: the
// offset table a switch reads its entry from, if a jump follows.
std::optional<std::uint32_t> Descent::offsetTableRead(std::uint32_t at, const InstructionFacts& f,
                                                      const Registers& regs) const {
  if (f.wordTableMove != 0) return f.loaded.address;
  const unsigned word = word16(&image_[at]);
  const unsigned reg = word & 7;
  if ((word & 0xF1B8) != 0x3030 || ((regs.known >> reg) & 1) == 0) return std::nullopt;
  const auto displacement = static_cast<std::int8_t>(word16(&image_[at + 2]) & 0xFF);
  return regs.value[reg] + static_cast<std::uint32_t>(static_cast<std::int32_t>(displacement));
}

// JMP (d8,PC,Xn): either after MOVE.W (d8,PC,Xn),Dn, which read an entry of
// a table of word offsets counted from the jump's base, or straight into a
// row of BRA instructions, or else into the offset table at its own base.
void Descent::switchTable(std::uint32_t jumpBase, std::optional<std::uint32_t> offsets,
                          std::optional<std::uint32_t> lastCase) {
  const bool branchRow =
      inImage(std::size_t{jumpBase} + 1) && (word16(&image_[jumpBase]) & 0xFF00) == 0x6000;
  if (!offsets && branchRow) {
    unsigned stride = 0;
    for (std::size_t at = jumpBase; at + 2 <= image_.size() && !map_.isCode(at); at += stride) {
      const unsigned word = word16(&image_[at]);
      const unsigned length = (word & 0xFF) == 0 ? 4 : 2;
      if ((word & 0xFF00) != 0x6000 || (stride != 0 && length != stride)) break;
      stride = length;
      follow(static_cast<std::uint32_t>(at), false);
    }
    return;
  }
  // Where the entry was read through a register we do not know, the table
  // is where compilers put it: at the jump's base.
  if (!offsets) offsets = jumpBase;
  const std::uint32_t first = *offsets;
  // The table stops before the first case that follows it, and after the
  // last case the switch compared with.
  std::size_t end = image_.size();
  if (lastCase && *lastCase < kMostCases)
    end = std::min<std::size_t>(end, first + 2 * (std::size_t{*lastCase} + 1));
  std::size_t at = first;
  std::vector<std::uint32_t> cases;
  while (at + 2 <= end && !map_.isCode(at)) {
    const std::uint32_t target = jumpBase + signedWord(word16(&image_[at]));
    if (!inImage(target) || target % 2 != 0 || (target >= first && target < at + 2)) break;
    if (map_.isCode(target) && !map_.isStart(target)) break;
    cases.push_back(target);
    if (target > at) end = std::min<std::size_t>(end, target);
    at += 2;
  }
  if (cases.empty()) return;
  map_.markTable(first, static_cast<std::uint32_t>(at - 1));
  if (jumpBase == first) map_.markWordTableBase(first);
  map_.markWordTable({first, static_cast<std::uint32_t>(at - 1), jumpBase});
  for (const std::uint32_t target : cases) follow(target, false);
}

bool Descent::plausibleStart(std::uint32_t offset) const {
  std::size_t at = offset;
  if (at % 2 != 0) return false;
  for (int n = 0; n < kPlausibleInstructions; ++n) {
    if (!inImage(at)) return false;
    if (map_.isStart(at)) return true;
    // ORI.B #n,D0 starts every long below 64 KiB, so pointer tables at
    // base 0 would look like code; real code seldom has it.
    if (map_.isCode(at) || map_.isTable(at) || word16(&image_[at]) == 0) return false;
    const InstructionFacts f = instructionFacts(image_, static_cast<std::uint32_t>(at));
    if (f.length == 0) return false;
    for (unsigned k = 2; k < f.length; k += 2) {
      if (map_.isCode(at + k) || map_.isTable(at + k)) return false;
    }
    if (f.destination.form == AddressForm::PcRelative) {
      const std::uint32_t target = f.destination.address;
      if (!inImage(target) || target % 2 != 0 || (map_.isCode(target) && !map_.isStart(target))) {
        return false;
      }
    }
    if (f.flow == Flow::Jump) return true;
    if (f.flow == Flow::Stop) return word16(&image_[at]) != 0x4AFC;
    at += f.length;
  }
  return false;
}

}  // namespace corvalis::m68k
