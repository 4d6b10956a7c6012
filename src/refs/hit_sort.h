#pragma once

#include <cstddef>

#include "scan_hits.h"

namespace corvalis {

// Hits in order of offset, then kind, sorted stably by target: the order
// they are listed in. A long list is sorted on several threads.
void sortByTarget(Hits& hits);

// sortByTarget in `slices` slices (one for the whole list): the same order
// whatever their number, which the tests check.
void sortByTargetInSlices(Hits& hits, std::size_t slices);

// Drops the repeats of a sorted list: an instruction with two (xxx).W
// operands to one target is listed once.
void removeRepeatedHits(Hits& hits);

}  // namespace corvalis
