#include "plan_evidence.h"

#include <algorithm>

#include "image/big_endian.h"

namespace corvalis {

namespace {

std::uint32_t signedWord(std::uint32_t word) {
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(word)));
}

}  // namespace

void addCodeFacts(std::span<const std::uint8_t> image, const m68k::CodeMap& map,
                  const RepointRequest& request, PlanReferences& refs) {
  const std::uint64_t first = request.block.first;
  const std::uint64_t last = request.block.last;
  const auto inBlock = [&](std::uint64_t offset) { return offset >= first && offset <= last; };

  if (request.kinds.has(RefKind::Disp16)) {
    for (const m68k::WordTable& table : map.wordTables()) {
      for (std::size_t at = table.first; at + 1 <= table.last && at + 2 <= image.size(); at += 2) {
        const std::uint32_t target = table.base + signedWord(word16(&image[at]));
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

  for (const Reference& ref : refs.intoBlock) {
    if (ref.kind != RefKind::Disp16 || !map.isTable(ref.at)) continue;
    if (map.wordTableAt(ref.at) != nullptr) {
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
