#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// IPS and BPS appliers written from the formats' public descriptions, for
// checking the patches corvalis writes; they share no code with its writers.
namespace corvalis::testing {

using Bytes = std::vector<std::uint8_t>;

// The file `patch` makes of `source`, or nothing when the patch is malformed.
std::optional<Bytes> applyIps(const Bytes& source, const std::string& patch);

// The same for BPS; also nothing when any of its three checksums is wrong.
std::optional<Bytes> applyBps(const Bytes& source, const std::string& patch);

}  // namespace corvalis::testing
