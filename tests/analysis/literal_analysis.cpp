#include "literal_analysis.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "image/big_endian.h"
#include "m68k/instruction_facts.h"
#include "m68k/opcodes.h"

namespace corvalis::literal {

namespace {

using m68k::CodeMap;

constexpr unsigned kLongestRun = 64;
constexpr std::uint8_t kNoEnd = 0xFF;
constexpr std::uint32_t kVectorTableEnd = 0xFF;

// Instructions from `at` to the return or jump that ends its run, given the
// same for every later word; kNoEnd when the run breaks off or is too long.
std::uint8_t stepsToEnd(std::span<const std::uint8_t> image, std::size_t at,
                        const std::vector<std::uint8_t>& steps) {
  const unsigned word = word16(&image[at]);
  if (word == 0) return kNoEnd;
  const unsigned length = m68k::opcodeInfo(static_cast<std::uint16_t>(word)).length;
  if (length == 0 || at + length > image.size()) return kNoEnd;
  const bool flow = (word >> 12) == 0x6 || (word & 0xF0F8) == 0x50C8 || (word & 0xFF80) == 0x4E80 ||
                    word == 0x4E75 || word == 0x4E73 || word == 0x4E77 || word == 0x4AFC;
  if (flow) {
    const m68k::InstructionFacts f = m68k::instructionFacts(image, static_cast<std::uint32_t>(at));
    if (f.destination.form == m68k::AddressForm::PcRelative &&
        (f.destination.address >= image.size() || f.destination.address % 2 != 0)) {
      return kNoEnd;
    }
    if (f.flow == m68k::Flow::Jump || f.flow == m68k::Flow::Stop) return 1;
  }
  const std::size_t next = at + length;
  if (next + 2 > image.size()) return kNoEnd;
  const std::uint8_t after = steps[next / 2];
  return after >= kLongestRun ? kNoEnd : static_cast<std::uint8_t>(after + 1);
}

bool entry(std::span<const std::uint8_t> image, std::uint32_t base, const CodeMap& map,
           std::size_t at, std::uint32_t& target) {
  const std::uint32_t avoid = map.isTable(0) ? kVectorTableEnd + 1 : 0;
  if (at + 4 > image.size()) return false;
  const std::uint32_t value = long32(&image[at]);
  target = value - base;
  if (((value & 0xFFFF) == 0 && target != 0) || target >= image.size() || target < avoid) {
    return false;
  }
  for (const std::size_t word : {at, at + 2}) {
    if (map.isCode(word) || map.isTable(word)) return false;
  }
  if (map.isCode(target)) return map.isRoutine(target);
  return target % 2 == 0 || (image[target - 1] == 0 && image[target] != 0);
}

}  // namespace

void sweepLinearly(std::span<const std::uint8_t> image, CodeMap& map) {
  if (image.size() < 2) return;
  std::vector<std::uint8_t> steps(image.size() / 2, kNoEnd);
  for (std::size_t word = steps.size(); word-- > 0;)
    steps[word] = stepsToEnd(image, word * 2, steps);
  std::size_t at = 0;
  while (at + 2 <= image.size()) {
    if (steps[at / 2] == kNoEnd) {
      at += 2;
      continue;
    }
    for (unsigned n = steps[at / 2]; n > 0; --n) {
      const unsigned length =
          m68k::opcodeInfo(static_cast<std::uint16_t>(word16(&image[at]))).length;
      map.markInstruction(static_cast<std::uint32_t>(at), length);
      at += length;
    }
  }
}

void markPointerTables(std::span<const std::uint8_t> image, std::uint32_t base, CodeMap& map) {
  std::vector<std::uint32_t> run;
  std::size_t at = 0;
  while (at + 4 <= image.size()) {
    run.clear();
    unsigned toCode = 0;
    std::uint32_t target = 0;
    std::size_t end = at;
    while (entry(image, base, map, end, target)) {
      run.push_back(target);
      if (map.isRoutine(target)) ++toCode;
      end += 4;
    }
    const bool varied =
        std::adjacent_find(run.begin(), run.end(), std::not_equal_to<>()) != run.end();
    if (!varied || (run.size() < 3 && !(run.size() == 2 && toCode == 2))) {
      at += 2;
      continue;
    }
    map.markTable(static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(end - 1));
    for (std::size_t e = at; e < end; e += 4) map.markLongEntry(static_cast<std::uint32_t>(e));
    at = end;
  }
}

}  // namespace corvalis::literal
