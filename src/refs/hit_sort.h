#pragma once

#include "scan_hits.h"

namespace corvalis {

// Hits in order of offset, then kind, sorted stably by target: the order
// they are listed in.
void sortByTarget(Hits& hits);

// Drops the repeats of a sorted list: an instruction with two (xxx).W
// operands to one target is listed once.
void removeRepeatedHits(Hits& hits);

}  // namespace corvalis
