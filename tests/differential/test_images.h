#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace corvalis::differential {

struct NamedImage {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

// A reproducible image for `seed`: tens of bytes to a few KiB, its content
// drawn in one of several ways, some of them rich in matches.
NamedImage randomImage(std::uint32_t seed);

// Small images built so that some search finds many matches in them.
std::vector<NamedImage> structuredImages();

// Images of 70 to 140 KiB, past the 16-bit searches' reach.
std::vector<NamedImage> largeImages();

// Addresses worth trying on an image of `size` bytes: the start, the end,
// the size plus one (refused), and a few drawn from `rng`, odd and even.
std::vector<std::int64_t> interestingTargets(std::int64_t size, std::mt19937& rng);

}  // namespace corvalis::differential
