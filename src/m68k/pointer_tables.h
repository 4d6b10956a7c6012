#pragma once

// Tables of pointers in data: runs of consecutive longs that all lead to
// plausible places in the image, with a null entry or two between them; then
// the columns of pointers in arrays of structures (strided_tables.h).

#include <cstdint>
#include <span>
#include <vector>

#include "code_map.h"

namespace corvalis::m68k {

// Finds the runs outside code and known tables, and records each as a table
// and each of its entries as a long entry in `map`. From `besideFrom` bytes
// on the image is searched in pieces, one to a thread; the map is the same.
void markPointerTables(std::span<const std::uint8_t> image, std::uint32_t base, CodeMap& map,
                       std::size_t besideFrom);

// The same, the image cut into pieces at `cuts` (rising offsets) however
// small they make them: so that tests can place the seams.
void markPointerTablesInPieces(std::span<const std::uint8_t> image, std::uint32_t base,
                               CodeMap& map, std::span<const std::size_t> cuts);

// The offsets that every long in data (outside code) leads to, where it
// leads to an even offset in the image that is not known code: the places a
// lone pointer to a routine may name.
std::vector<std::uint32_t> findDataPointers(std::span<const std::uint8_t> image, std::uint32_t base,
                                            const CodeMap& map);

}  // namespace corvalis::m68k
