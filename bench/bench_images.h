#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "search/searches.h"

namespace corvalis::bench {

enum class ImageKind { Random, Zeros, Dense };

std::string_view imageKindName(ImageKind kind);

// The parameters that make a search do the most work on an image of `size`
// bytes: the largest depth its clamp allows, the widest reach, the target
// where the passes are most numerous.
struct WorstCase {
  std::int32_t target;
  std::int32_t depth;
  std::int32_t reach;
};
WorstCase worstCase(SearchKind search, std::size_t size);

// An image of `size` bytes: random, all zeros, or laid out so that `search`
// matches at as many of its entries as it can.
std::vector<std::uint8_t> makeImage(ImageKind kind, SearchKind search, std::size_t size);

}  // namespace corvalis::bench
