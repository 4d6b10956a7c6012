#pragma once

// The pieces of an image that the table searches take one to a thread.

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

#include "image/work_threads.h"

namespace corvalis::m68k {

// Where each piece starts, then the image's size: 0, the cuts (kept inside
// the image and in order), the size.
inline std::vector<std::size_t> pieceStarts(std::size_t size, std::span<const std::size_t> cuts) {
  std::vector<std::size_t> starts = {0};
  for (const std::size_t cut : cuts) starts.push_back(std::clamp(cut, starts.back(), size));
  starts.push_back(size);
  return starts;
}

// Cuts that share the image out evenly over the threads, `smallest` bytes
// a piece at least; none where `threaded` is false.
inline std::vector<std::size_t> evenCuts(std::size_t size, std::size_t smallest, bool threaded) {
  const std::size_t pieces = threaded ? piecesFor(size, smallest) : 1;
  std::vector<std::size_t> cuts;
  for (std::size_t k = 1; k < pieces; ++k) cuts.push_back(size / pieces * k & ~std::size_t{3});
  return cuts;
}

}  // namespace corvalis::m68k
