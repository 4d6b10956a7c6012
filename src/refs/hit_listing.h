#pragma once

#include <functional>
#include <span>

#include "refs.h"
#include "scan_hits.h"

namespace corvalis {

// Turns sorted hits into the listed references: instruction kinds are
// decoded, and dropped where the bytes are no whole 68000 instruction.
void listHits(std::span<const std::uint8_t> image, const Hits& hits,
              const std::function<void(const Reference&)>& sink);

}  // namespace corvalis
