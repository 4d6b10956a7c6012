#pragma once

// Sorting by a 32-bit key digit by digit, least significant first: for the
// long lists of offsets, targets and hits, several times quicker than
// comparisons.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace corvalis {

// The `count` items at `from` sorted stably by `key(item)`, with `to` (as
// long) for room: returns which of the two holds them. Two passes at most,
// of digits as short as that allows, counted from the lowest key: for keys
// 2^26 apart, 2^13 counts, which stay in the cache.
template <typename T, typename Key>
T* radixSortInto(T* from, T* to, std::size_t count, Key key) {
  if (count == 0) return from;
  constexpr unsigned kDigitBits = 16;
  std::uint32_t lowest = ~std::uint32_t{0};
  std::uint32_t highest = 0;
  for (std::size_t i = 0; i < count; ++i) {
    lowest = std::min(lowest, key(from[i]));
    highest = std::max(highest, key(from[i]));
  }
  const auto bits = static_cast<unsigned>(std::bit_width(highest - lowest));
  const unsigned passes = (bits + kDigitBits - 1) / kDigitBits;
  const unsigned digitBits = passes == 0 ? 0 : (bits + passes - 1) / passes;
  const std::uint32_t mask = (std::uint32_t{1} << digitBits) - 1;
  std::vector<std::size_t> starts(std::size_t{1} << digitBits);
  T* in = from;
  T* out = to;
  for (unsigned pass = 0; pass < passes; ++pass) {
    const unsigned shift = pass * digitBits;
    const auto digit = [&key, lowest, shift, mask](const T& item) {
      return ((key(item) - lowest) >> shift) & mask;
    };
    std::fill(starts.begin(), starts.end(), 0);
    for (std::size_t i = 0; i < count; ++i) ++starts[digit(in[i])];
    std::size_t sum = 0;
    for (std::size_t& start : starts) sum += std::exchange(start, sum);
    for (std::size_t i = 0; i < count; ++i) out[starts[digit(in[i])]++] = in[i];
    std::swap(in, out);
  }
  return in;
}

// The same for a whole vector, in place.
template <typename T, typename Key>
void radixSort(std::vector<T>& items, Key key) {
  std::vector<T> other(items.size());
  if (radixSortInto(items.data(), other.data(), items.size(), key) == other.data()) {
    items.swap(other);
  }
}

}  // namespace corvalis
