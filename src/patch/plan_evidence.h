#pragma once

// What the code analysis tells a repointing plan beyond each reference's
// where and sure: the entries of offset tables, which count from their
// table's base and not from themselves; the table words whose base nobody
// knows; and which longs in code are immediate numbers.

#include <cstdint>
#include <span>

#include "m68k/code_map.h"
#include "repoint_plan.h"

namespace corvalis {

// Fills refs.tableEntries, tableWords, unknownBase and immediates from
// `map`, the analysis of `image`; refs.intoBlock must already be judged.
void addCodeFacts(std::span<const std::uint8_t> image, const m68k::CodeMap& map,
                  const RepointRequest& request, PlanReferences& refs);

}  // namespace corvalis
