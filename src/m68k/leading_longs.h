#pragma once

// A quick look for the longs of an image that may be pointers into it:
// most longs in data and code are not, and telling which from the high half
// alone is a few vector operations a word, where the full checks cost a
// read of the code map each.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace corvalis::m68k {

// Whether the high half of each of `count` big-endian words at `words` is
// that of a long that, less `base`, may lie below `size`: every such long's
// is, give or take the borrow from the low half, and few others are.
void markLeadingHalves(const std::uint8_t* words, std::size_t count, std::uint32_t base,
                       std::size_t size, std::uint8_t* marks);

// Calls `visit(at)`, in order, at each even `at` from `from` up to `to`
// where `longs` longs, 4 bytes apart from `at` on, lie in the image and each
// may lead into it. Every place where they all do lead into it is visited,
// and few others. A `visit` that returns false stops the walk.
template <typename Visit>
void forEachLeadingLongs(std::span<const std::uint8_t> image, std::uint32_t base, unsigned longs,
                         std::size_t from, std::size_t to, Visit&& visit) {
  const std::size_t reach = std::size_t{4} * longs;
  if (image.size() < reach) return;
  const std::size_t places = std::min((image.size() - reach) / 2 + 1, (to + 1) / 2);
  const std::size_t more = (longs - 1) * 2;  // the words past a place that its later longs start at
  constexpr std::size_t kBlock = 1 << 13;
  std::vector<std::uint8_t> marks(kBlock + more + 8, 0);
  for (std::size_t first = (from + 1) / 2; first < places; first += kBlock) {
    const std::size_t count = std::min(kBlock, places - first);
    markLeadingHalves(image.data() + first * 2, count + more, base, image.size(), marks.data());
    std::fill(marks.begin() + static_cast<std::ptrdiff_t>(count + more), marks.end(), 0);
    for (std::size_t eight = 0; eight < count; eight += 8) {
      std::uint64_t all = ~std::uint64_t{0};
      for (std::size_t k = 0; k < longs; ++k) {
        std::uint64_t these;
        std::memcpy(&these, marks.data() + eight + 2 * k, sizeof these);
        all &= these;
      }
      if constexpr (std::endian::native != std::endian::little) all = __builtin_bswap64(all);
      while (all != 0) {
        const auto place = eight + static_cast<std::size_t>(std::countr_zero(all)) / 8;
        all &= all - 1;
        if (place >= count) continue;
        if constexpr (std::is_same_v<decltype(visit(std::size_t{0})), bool>) {
          if (!visit((first + place) * 2)) return;
        } else {
          visit((first + place) * 2);
        }
      }
    }
  }
}

// The same over the whole image.
template <typename Visit>
void forEachLeadingLongs(std::span<const std::uint8_t> image, std::uint32_t base, unsigned longs,
                         Visit&& visit) {
  forEachLeadingLongs(image, base, longs, 0, image.size(), std::forward<Visit>(visit));
}

}  // namespace corvalis::m68k
