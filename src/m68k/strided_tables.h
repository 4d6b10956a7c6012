#pragma once

// Arrays of structures in data: a field that holds a pointer to a routine,
// or to text, in row after row at a fixed stride, among fields of numbers.

#include <cstddef>
#include <cstdint>
#include <span>

#include "code_map.h"

namespace corvalis::m68k {

// Records each such field's column as long entries in `map` and its rows as
// a table. Runs after the plain pointer tables, whose entries a column may
// cross but not start at. The image is searched in pieces, one to a thread,
// cut at `cuts` (rising offsets); the map is the same.
void markStridedTables(std::span<const std::uint8_t> image, std::uint32_t base, CodeMap& map,
                       std::span<const std::size_t> cuts = {});

}  // namespace corvalis::m68k
