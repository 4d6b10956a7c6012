#include "bench_images.h"

#include <algorithm>
#include <random>

namespace corvalis::bench {

namespace {

void put16(std::vector<std::uint8_t>& image, std::int64_t at, std::uint32_t value) {
  if (at < 0 || at + 2 > static_cast<std::int64_t>(image.size())) return;
  image[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(value >> 8);
  image[static_cast<std::size_t>(at) + 1] = static_cast<std::uint8_t>(value);
}

void put32(std::vector<std::uint8_t>& image, std::int64_t at, std::uint32_t value) {
  put16(image, at, value >> 16);
  put16(image, at + 2, value & 0xFFFF);
}

// Every entry below the target holds its own distance to the target, which
// is also what the displacement searches seek.
void fillDistances(std::vector<std::uint8_t>& image, std::int64_t target, std::int64_t limit,
                   int width) {
  const std::int64_t step = width == 2 ? 2 : 4;
  for (std::int64_t p = target - step; p >= 0 && target - p <= limit; p -= step) {
    if (width == 2) {
      put16(image, p, static_cast<std::uint32_t>(target - p));
    } else {
      put32(image, p, static_cast<std::uint32_t>(target - p));
    }
  }
}

}  // namespace

std::string_view imageKindName(ImageKind kind) {
  switch (kind) {
    case ImageKind::Random:
      return "random";
    case ImageKind::Zeros:
      return "zeros";
    case ImageKind::Dense:
      return "dense";
  }
  return {};
}

WorstCase worstCase(SearchKind search, std::size_t size) {
  const auto n = static_cast<std::int32_t>(size);
  switch (search) {
    case SearchKind::Displacement32:
      return {n - 4, 0, 0};
    case SearchKind::Downward16:
    case SearchKind::Downward32:
      // Half way: the passes run up to the target, the entries down from it.
      return {n / 2, n - n / 2, 0x7FFFFFFF};
    default:
      return {n, n, 0x7FFFFFFF};
  }
}

std::vector<std::uint8_t> makeImage(ImageKind kind, SearchKind search, std::size_t size) {
  std::vector<std::uint8_t> image(size, 0);
  if (kind == ImageKind::Random) {
    std::mt19937_64 random(20261215);
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
      const std::uint64_t r = random();
      for (int b = 0; b < 8; ++b)
        image[i + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(r >> (8 * b));
    }
    return image;
  }
  if (kind == ImageKind::Zeros) return image;

  const WorstCase w = worstCase(search, size);
  const std::int64_t t = w.target;
  switch (search) {
    case SearchKind::Displacement16:
    case SearchKind::Upward16:
      fillDistances(image, t, 0xFFFF, 2);
      break;
    case SearchKind::Displacement32:
      fillDistances(image, t, 0xFFFFFF, 4);
      break;
    case SearchKind::Upward32:
      fillDistances(image, t, 0x3FFFFF, 4);
      break;
    case SearchKind::Call:
      for (std::int64_t i = t - 4; i >= 0 && t - i - 2 < 0x8000; i -= 4) {
        put16(image, i, 0x6100);
        put16(image, i + 2, static_cast<std::uint32_t>(t - i - 2));
      }
      break;
    case SearchKind::Downward16:
      // Every entry from the target on holds some even offset within reach.
      for (std::int64_t j = 0; t + 2 * j + 2 <= static_cast<std::int64_t>(size); ++j) {
        put16(image, t + 2 * j, static_cast<std::uint32_t>(2 + 2 * (j % 0x7FFE)));
      }
      break;
    case SearchKind::Downward32:
      // 00 00 00 02 over and over: every entry, the odd-placed ones too,
      // reads an even offset (2 or 0x20000) with its leading 00.
      for (std::int64_t e = t; e + 4 <= static_cast<std::int64_t>(size); e += 4) put32(image, e, 2);
      break;
  }
  return image;
}

}  // namespace corvalis::bench
