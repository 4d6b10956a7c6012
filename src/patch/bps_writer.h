#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace corvalis {

// A BPS patch that turns `source` into `target`: unchanged stretches are
// read from the source in place, the rest is carried in the patch. It ends
// with the CRC-32s of the source, the target and the patch itself.
std::string writeBps(std::span<const std::uint8_t> source, std::span<const std::uint8_t> target);

}  // namespace corvalis
