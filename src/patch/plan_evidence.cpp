/*
 * Sorts out, for a repointing plan, what the code map knows about words and longs that a plain
 * reference search cannot tell apart. It first lists the offset-table entries touched by the
 * block, then the longs in code that are plain numbers, then the table words whose base is known
 * or unknown. The three offset lists are left sorted because the planner looks them up by binary
 * search.
 */
#include "plan_evidence.h"

#include <algorithm>

#include "image/big_endian.h"
#include "m68k/instruction_facts.h"

namespace corvalis {

namespace {

// Sign-extends the word: 0xFFFE becomes 0xFFFFFFFE, and adding that to a base steps back 2 in
// 32-bit arithmetic.
std::uint32_t signedWord(std::uint32_t word) {
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(word)));
}

// A long operand of reached code that the instruction takes as a number
// (MOVE.L #n,D0, CMPI.L #n): not an address it reads or loads.
bool isImmediateNumber(std::span<const std::uint8_t> image, const m68k::CodeMap& map,
                       std::uint32_t at) {
  const auto start = map.instructionAt(at);
  if (!start) return false;
  const m68k::InstructionFacts f = m68k::instructionFacts(image, *start);
  return std::any_of(f.longs.begin(), f.longs.end(), [&](const m68k::LongOperand& operand) {
    // Operand offsets count from the instruction's start, where the opcode word stands, so 0
    // cannot be an operand. In MOVE.L #n,D0 the long is at offset 2.
    return operand.offset != 0 && *start + operand.offset == at && operand.immediate &&
           !f.immediateIsAddress;
  });
}

}  // namespace

void addCodeFacts(std::span<const std::uint8_t> image, const m68k::CodeMap& map,
                  const RepointRequest& request, PlanReferences& refs) {
  const std::uint64_t first = request.block.first;
  const std::uint64_t last = request.block.last;
  const auto inBlock = [&](std::uint64_t offset) { return offset >= first && offset <= last; };

  if (request.kinds.has(RefKind::Disp16)) {
    for (const m68k::WordTable& table : map.wordTables()) {
      // Both bytes of an entry must lie in the table and in the image.
      for (std::size_t at = table.first; at + 1 <= table.last && at + 2 <= image.size(); at += 2) {
        const std::uint32_t target = table.base + signedWord(word16(&image[at]));
        // An entry whose base is in the block matters even when its target is not, because moving
        // the base changes the distance.
        if (!inBlock(target) && !inBlock(table.base)) continue;
        TableEntry entry;
        entry.base = table.base;
        Reference& ref = entry.ref;
        ref.at = static_cast<std::uint32_t>(at);
        ref.kind = RefKind::Disp16;
        ref.target = target;
        ref.length = 2;
        ref.bytes[0] = image[at];
        ref.bytes[1] = image[at + 1];
        ref.where = RefWhere::Table;
        ref.sure = map.sure;
        refs.tableEntries.push_back(entry);
      }
    }
  }

  for (const auto* list : {&refs.intoBlock, &refs.outOfBlock}) {
    for (const Reference& ref : *list) {
      if (ref.where == RefWhere::Code && !ref.isInstruction() && ref.kind != RefKind::Disp16 &&
          isImmediateNumber(image, map, ref.at)) {
        refs.immediates.push_back(ref.at);
      }
    }
  }
  std::sort(refs.immediates.begin(), refs.immediates.end());

  for (const Reference& ref : refs.intoBlock) {
    if (ref.kind != RefKind::Disp16 || !map.isTable(ref.at)) continue;
    if (map.wordTableAt(ref.at) != nullptr) {
      // These words are already weighed as table entries; the list lets the planner pass over
      // their self-relative reading.
      refs.tableWords.push_back(ref.at);
    } else if (!map.isLongEntry(ref.at) && !(ref.at >= 2 && map.isLongEntry(ref.at - 2ull))) {
      // A word of a table that is no table of longs: an offset from a base
      // the analysis did not see.
      refs.unknownBase.push_back(ref.at);
    }
  }
  std::sort(refs.tableWords.begin(), refs.tableWords.end());
  std::sort(refs.unknownBase.begin(), refs.unknownBase.end());
}

}  // namespace corvalis
