#include "linear_sweep.h"

#include "image/big_endian.h"
#include "instruction_facts.h"

namespace corvalis::m68k {

namespace {

// A run this long without an end is taken as code all the same.
constexpr int kLongRun = 64;

// Where the run of instructions from `at` ends, past its last byte; 0 when
// it breaks off first (a word that is no instruction, zero padding, a
// branch out of the image).
std::uint64_t runEnd(std::span<const std::uint8_t> image, std::uint64_t at) {
  for (int n = 0; n < kLongRun; ++n) {
    // ORI.B #0,D0 (two zero words) is padding or data, never code.
    if (at + 2 > image.size() || (at + 4 <= image.size() && long32(&image[at]) == 0)) return 0;
    const InstructionFacts f = instructionFacts(image, static_cast<std::uint32_t>(at));
    if (f.length == 0) return 0;
    if (f.destination.form == AddressForm::PcRelative &&
        (f.destination.address >= image.size() || f.destination.address % 2 != 0)) {
      return 0;
    }
    at += f.length;
    if (f.flow == Flow::Jump || f.flow == Flow::Stop) return at;
  }
  return at;
}

}  // namespace

void sweepLinearly(std::span<const std::uint8_t> image, CodeMap& map) {
  std::uint64_t at = 0;
  while (at + 2 <= image.size()) {
    const std::uint64_t end = runEnd(image, at);
    if (end == 0) {
      at += 2;
      continue;
    }
    while (at < end) {
      const auto offset = static_cast<std::uint32_t>(at);
      const unsigned length = instructionFacts(image, offset).length;
      map.markInstruction(offset, length);
      at += length;
    }
  }
}

}  // namespace corvalis::m68k
