#pragma once

// Recursive descent over 68000 code: from each place known to hold code,
// decode instruction after instruction, following branches, calls, jumps
// and switch tables, until control leaves for good.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "code_map.h"
#include "instruction_facts.h"

namespace corvalis::m68k {

class Descent {
 public:
  Descent(std::span<const std::uint8_t> image, std::uint32_t base, CodeMap& map);

  // Code is certain to start at `offset` (ignored outside the image, at an
  // odd offset, or where code is already known); a routine starts there
  // when a call, a jump or a seed leads there rather than a branch.
  void follow(std::uint32_t offset, bool routine = true);
  // Traces everything followed so far.
  void run();

  // Whether a routine could start at `offset`: a run of whole instructions
  // ending in a return or jump, or joining known code at an instruction's
  // start, never crossing known code or tables.
  bool plausibleStart(std::uint32_t offset) const;

  // The image offsets that the code's operands have named as constants
  // (LEA, PEA, MOVE.L #, PC-relative operands) since the last call.
  std::vector<std::uint32_t> takeNamedOffsets();

  std::uint32_t offsetOf(std::uint32_t address) const { return address - base_; }

 private:
  struct Registers {
    std::uint8_t known = 0;  // bit n: An holds the image offset value[n]
    std::array<std::uint32_t, 8> value{};
  };

  void trace(std::uint32_t at);
  void followDestination(const Destination& d, const Registers& regs, bool routine);
  std::optional<std::uint32_t> constantOffset(const Destination& d) const;
  void noteNamedOffsets(std::uint32_t at, const InstructionFacts& f);
  std::optional<std::uint32_t> offsetTableRead(std::uint32_t at, const InstructionFacts& f,
                                               const Registers& regs) const;
  void switchTable(std::uint32_t jumpBase, std::optional<std::uint32_t> offsets,
                   std::optional<std::uint32_t> lastCase);
  bool inImage(std::size_t offset) const { return offset < image_.size(); }
  bool isPadding(std::size_t at) const;

  std::span<const std::uint8_t> image_;
  std::uint32_t base_;
  CodeMap& map_;
  std::vector<std::uint32_t> pending_;
  std::vector<std::uint32_t> named_;
};

}  // namespace corvalis::m68k
