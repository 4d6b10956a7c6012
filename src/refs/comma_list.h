#pragma once

#include <string_view>
#include <vector>

namespace corvalis {

// The pieces of `text` between its commas, as typed: "" gives one empty
// piece, "a,,b" an empty one between a and b.
std::vector<std::string_view> splitOnCommas(std::string_view text);

}  // namespace corvalis
