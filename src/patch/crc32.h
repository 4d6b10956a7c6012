#pragma once

#include <cstdint>
#include <span>

namespace corvalis {

// The CRC-32 of zlib and PNG (reflected polynomial EDB88320), which BPS
// patches carry for their source, target and themselves.
std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t previous = 0);

}  // namespace corvalis
