#pragma once

// Arrays of structures in data: a field that holds a pointer to a routine,
// or to text, in row after row at a fixed stride, among fields of numbers.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

#include "code_map.h"

namespace corvalis::m68k {

// Records each such field's column as long entries in `map` and its rows as
// a table. Runs after the plain pointer tables, whose entries a column may
// cross but not start at.
void markStridedTables(std::span<const std::uint8_t> image, std::uint32_t base, CodeMap& map);

// The same while the plain pointer tables are still being found on another
// thread, which stores in `settled` how far every mark of theirs is made:
// each place waits until that is past every row a column from it may read.
void markStridedTables(std::span<const std::uint8_t> image, std::uint32_t base, CodeMap& map,
                       const std::atomic<std::size_t>& settled);

}  // namespace corvalis::m68k
