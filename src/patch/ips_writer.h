#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace corvalis {

// IPS addresses bytes with 24 bits: a target larger than this cannot be
// described.
inline constexpr std::uint64_t kIpsMaxSize = 0x1000000;

// An IPS patch that turns `source` into `target` (never shorter than the
// source), or nothing when the target exceeds kIpsMaxSize. Every byte past
// the source's end is written, so the patch also grows the file.
std::optional<std::string> writeIps(std::span<const std::uint8_t> source,
                                    std::span<const std::uint8_t> target);

}  // namespace corvalis
