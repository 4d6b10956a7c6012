#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "refs.h"
#include "scan_hits.h"
#include "target_set.h"

namespace corvalis {

// The hits in `ranges` (whose widths add up to `total`), in order of
// offset, then kind. A large search runs on every core, each thread taking
// the next stretch of offsets in turn; the result is the same as on one.
// `progress` is told only on the calling thread.
Hits scanAll(std::span<const std::uint8_t> image, const RefsQuery& query, const TargetSet& targets,
             const std::vector<OffsetRange>& ranges, std::uint64_t total,
             const RefsProgress& progress);

// scanAll on `threads` threads taking about `stretchBytes` of the searched
// offsets at a time, so that tests can put the seams where they like: at
// the start of a block (Scanner::kBlockBytes) or of a range.
Hits scanInStretches(std::span<const std::uint8_t> image, const RefsQuery& query,
                     const TargetSet& targets, const std::vector<OffsetRange>& ranges,
                     std::uint64_t total, const RefsProgress& progress, std::size_t threads,
                     std::uint64_t stretchBytes);

}  // namespace corvalis
