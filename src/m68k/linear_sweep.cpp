#include "linear_sweep.h"

#include <algorithm>
#include <vector>

#include "image/big_endian.h"
#include "instruction_facts.h"
#include "opcodes.h"

namespace corvalis::m68k {

namespace {

// A run must end in a return or a jump within this many instructions.
constexpr unsigned kLongestRun = 64;
constexpr std::uint8_t kNoEnd = 0xFF;

// Instructions from `at` up to and including the return or jump that ends
// the run, given the same for every later offset; kNoEnd when the run
// breaks off first (a word that is no instruction, a zero word, a branch out
// of the image) or goes on too long.
std::uint8_t stepsToEnd(std::span<const std::uint8_t> image, std::size_t at,
                        const std::vector<std::uint8_t>& steps, const std::uint8_t* lengths) {
  // ORI.B #n,D0 starts every small long and all zero padding; code
  // without an entry point is believed only without it.
  const unsigned word = word16(&image[at]);
  if (word == 0) return kNoEnd;
  const unsigned length = lengths[word];
  if (length == 0 || at + length > image.size()) return kNoEnd;
  // Only branches, jumps and returns need more than the length.
  const bool flow = (word >> 12) == 0x6 || (word & 0xF0F8) == 0x50C8 || (word & 0xFF80) == 0x4E80 ||
                    word == 0x4E75 || word == 0x4E73 || word == 0x4E77 || word == 0x4AFC;
  if (flow) {
    const InstructionFacts f = instructionFacts(image, static_cast<std::uint32_t>(at));
    if (f.destination.form == AddressForm::PcRelative &&
        (f.destination.address >= image.size() || f.destination.address % 2 != 0)) {
      return kNoEnd;
    }
    if (f.flow == Flow::Jump || f.flow == Flow::Stop) return 1;
  }
  const std::size_t next = at + length;
  if (next + 2 > image.size()) return kNoEnd;
  const std::uint8_t after = steps[next / 2];
  return after >= kLongestRun ? kNoEnd : static_cast<std::uint8_t>(after + 1);
}

// Every first word's length in 64 KiB, which stays in cache through a pass
// over random words.
const std::uint8_t* lengthTable() {
  static const std::vector<std::uint8_t> table = [] {
    std::vector<std::uint8_t> t(0x10000);
    for (unsigned w = 0; w < 0x10000; ++w) t[w] = opcodeInfo(static_cast<std::uint16_t>(w)).length;
    return t;
  }();
  return table.data();
}

}  // namespace

void sweepLinearly(std::span<const std::uint8_t> image, CodeMap& map) {
  if (image.size() < 2) return;
  // Each offset's run depends only on later offsets': one pass from the end.
  const std::uint8_t* lengths = lengthTable();
  std::vector<std::uint8_t> steps(image.size() / 2, kNoEnd);
  for (std::size_t word = steps.size(); word-- > 0;) {
    steps[word] = stepsToEnd(image, word * 2, steps, lengths);
  }
  std::size_t at = 0;
  while (at + 2 <= image.size()) {
    if (steps[at / 2] == kNoEnd) {
      at += 2;
      continue;
    }
    for (unsigned n = steps[at / 2]; n > 0; --n) {
      const auto offset = static_cast<std::uint32_t>(at);
      const unsigned length = lengths[word16(&image[offset])];
      map.markInstruction(offset, length);
      at += length;
    }
  }
}

}  // namespace corvalis::m68k
