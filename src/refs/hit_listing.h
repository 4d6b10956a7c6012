#pragma once

#include <span>

#include "refs.h"
#include "scan_hits.h"

namespace corvalis {

// Turns sorted hits [first, last) into the listed references: instruction
// kinds are decoded, and dropped where the bytes are no whole 68000
// instruction; a disp16 or disp32 hit that is the displacement word (or
// (d8,PC,Xn) extension word) of a pc or branch reference listed to the same
// target is that reference, and listed once, as it. A span gives what it
// gives within the whole list, so spans may be listed apart, at once.
void listHits(std::span<const std::uint8_t> image, std::span<const Hit> hits, std::size_t first,
              std::size_t last, const ReferenceSink& sink);

}  // namespace corvalis
