#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "image/big_buffer.h"

namespace corvalis {

// The pure scans behind the seven searches: bytes, target and parameters in;
// hits and the number of passes the search makes out. Each visits every
// candidate position once and returns the hits in the order the searches
// list them.

using Bytes = std::span<const std::uint8_t>;

// Told how many of the scan's passes are done, now and then, and last with
// all of them. May be empty.
using PassProgress = std::function<void(std::int64_t passesDone)>;

struct PointerScan {
  std::vector<std::int32_t, BigBufferAllocator<std::int32_t>> positions;  // falling
  std::int64_t passes = 0;
};

// A table entry `entry` holding the distance from the base of the pass for
// `offset` to the target.
struct TableHit {
  std::int32_t offset;
  std::int32_t entry;
};

using TableHits = std::vector<TableHit, BigBufferAllocator<TableHit>>;

struct TableScan {
  TableHits hits;  // by growing offset, then growing entry
  std::int64_t passes = 0;
  bool passedTarget = false;  // the 32-bit downward passes ran beyond the target
};

// 0 <= target <= image.size() in all of them; depth >= 0; reach >= 0.
PointerScan scanDisplacement16(Bytes image, std::int32_t target, const PassProgress& progress);
PointerScan scanDisplacement32(Bytes image, std::int32_t target, const PassProgress& progress);
PointerScan scanCalls(Bytes image, std::int32_t target, const PassProgress& progress);
TableScan scanUpward16(Bytes image, std::int32_t target, std::int32_t depth,
                       const PassProgress& progress);
TableScan scanUpward32(Bytes image, std::int32_t target, std::int32_t depth,
                       const PassProgress& progress);
TableScan scanDownward16(Bytes image, std::int32_t target, std::int32_t depth,
                         const PassProgress& progress);
TableScan scanDownward32(Bytes image, std::int32_t target, std::int32_t depth, std::int32_t reach,
                         const PassProgress& progress);

// Stable sort of hits by offset, linear in their number.
void orderByOffset(TableHits& hits);

}  // namespace corvalis
