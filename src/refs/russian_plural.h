#pragma once

#include <cstdint>
#include <string_view>

namespace corvalis {

// The Russian word that goes with the number n: `one` for 1, 21, 101;
// `few` for 2-4, 22-24; `many` for 0, 5-20, 11-14 after any hundreds.
std::string_view russianPlural(std::uint64_t n, std::string_view one, std::string_view few,
                               std::string_view many);

}  // namespace corvalis
