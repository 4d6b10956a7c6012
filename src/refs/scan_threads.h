#pragma once

#include <span>
#include <vector>

#include "refs.h"
#include "scan_hits.h"
#include "target_set.h"

namespace corvalis {

// The hits in `ranges` (whose widths add up to `total`), in order of
// offset, then kind. A large search runs on two threads, each over one half
// of the offsets; the result is the same as on one.
Hits scanAll(std::span<const std::uint8_t> image, const RefsQuery& query, const TargetSet& targets,
             const std::vector<OffsetRange>& ranges, std::uint64_t total,
             const RefsProgress& progress);

}  // namespace corvalis
