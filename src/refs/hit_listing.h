#pragma once

#include <functional>
#include <span>

#include "refs.h"
#include "scan_hits.h"

namespace corvalis {

// Turns sorted hits into the listed references: instruction kinds are
// decoded, and dropped where the bytes are no whole 68000 instruction; a
// disp16 or disp32 hit that is the displacement word (or (d8,PC,Xn)
// extension word) of a pc or branch reference listed to the same target is
// that reference, and listed once, as it.
void listHits(std::span<const std::uint8_t> image, const Hits& hits,
              const std::function<void(const Reference&)>& sink);

}  // namespace corvalis
