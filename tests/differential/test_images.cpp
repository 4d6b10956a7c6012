/*
 * Builds the byte images the differential tests search, and the target addresses to search them
 * for. Small helpers write big-endian words and longs, fill an image from a function of the
 * position, or plant calls that lead to one target. The random images and targets depend only on
 * the generator's state, so the order and number of draws are part of the result: adding a draw
 * changes what every later one yields for the same seed.
 */
#include "test_images.h"

#include <algorithm>
#include <functional>

namespace corvalis::differential {

namespace {

using Image = std::vector<std::uint8_t>;

std::uint8_t lowByte(std::int64_t value) {
  return static_cast<std::uint8_t>(value & 0xFF);
}

// Draws from the generator's raw output so the images are the same with
// every standard library.
std::uint32_t below(std::mt19937& rng, std::uint32_t bound) {
  // A bound of 0 gives 0 without a draw and without dividing by zero.
  return bound == 0 ? 0 : static_cast<std::uint32_t>(rng() % bound);
}

void putWord(Image& image, std::int64_t at, std::int64_t value) {
  // A word that would not fit whole is dropped silently, so callers may pass positions outside the
  // image.
  if (at < 0 || at + 2 > static_cast<std::int64_t>(image.size())) return;
  const auto i = static_cast<std::size_t>(at);
  image[i] = lowByte(value >> 8);
  image[i + 1] = lowByte(value);
}

void putLong(Image& image, std::int64_t at, std::int64_t value) {
  // The halves are checked separately: a long at 4 in a 6-byte image writes its high word and
  // drops the low one.
  putWord(image, at, value >> 16);
  putWord(image, at + 2, value);
}

Image filled(std::size_t size, std::uint8_t byte) {
  // Parentheses matter: braces would ask for a list of two elements.
  return Image(size, byte);
}

Image randomBytes(std::size_t size, std::mt19937& rng) {
  Image image(size);
  for (auto& b : image) b = static_cast<std::uint8_t>(rng() & 0xFF);
  return image;
}

// Every even position p holds a word from `word(p)`.
Image words(std::size_t size, const std::function<std::int64_t(std::int64_t)>& word) {
  Image image(size, 0);
  // Positions are visited in ascending order, once each, which keeps a `word` that draws from a
  // generator repeatable. In an image of odd size the last byte stays 0.
  for (std::int64_t p = 0; p + 1 < static_cast<std::int64_t>(size); p += 2) {
    putWord(image, p, word(p));
  }
  return image;
}

// Every position p of the form 4n + phase holds the call 61 00 dd dd that
// leads to `target`, where the call can reach it.
void plantCalls(Image& image, std::int64_t target, std::int64_t phase) {
  for (std::int64_t i = phase; i + 4 <= static_cast<std::int64_t>(image.size()); i += 4) {
    // The distance counts from the word after 61 00. For target 0x400 the call at 0 gets 0x3FE,
    // and the last one, at 0x3FC, gets 2; at 0x400 it would be -2 and is skipped.
    const std::int64_t d = target - i - 2;
    if (d < 0 || d > 0xFFFF) continue;
    putWord(image, i, 0x6100);
    putWord(image, i + 2, d);
  }
}

}  // namespace

NamedImage randomImage(std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::size_t size = 0;
  // One case in four has 0 to 63 bytes, so empty images occur; two have 64 to 1023, and one has
  // 1024 to 4095.
  switch (below(rng, 4)) {
    case 0:
      size = below(rng, 64);
      break;
    case 3:
      size = 1024 + below(rng, 3072);
      break;
    default:
      size = 64 + below(rng, 960);
      break;
  }
  const std::uint32_t kind = below(rng, 5);
  Image image;
  std::string name;
  switch (kind) {
    case 0:
      name = "uniform";
      image = randomBytes(size, rng);
      break;
    case 1: {
      name = "mostly-zero";
      image = filled(size, 0);
      const std::uint8_t rare[] = {0x01, 0x02, 0x04, 0x10, 0x20, 0x61, 0xFE, 0xFF};
      for (auto& b : image) {
        // About a quarter of the bytes are replaced, and the second draw happens only for those.
        // The 8 must match the length of `rare`.
        if (below(rng, 4) == 0) b = rare[below(rng, 8)];
      }
      break;
    }
    case 2:
      name = "small-words";
      // The generator is captured by reference so that each word advances it. Values stay below
      // 0x60, so every high byte is 0.
      image = words(size, [&rng](std::int64_t) { return below(rng, 0x60); });
      break;
    case 3: {
      name = "calls";
      image = randomBytes(size, rng);
      // Calls at random places, aimed at a random target near them.
      for (std::uint32_t n = below(rng, 40); n > 0 && size >= 4; --n) {
        // The loop's size check keeps size - 3 from wrapping below zero. A call may land on an odd
        // position or over part of an earlier one.
        const auto i = static_cast<std::int64_t>(below(rng, static_cast<std::uint32_t>(size - 3)));
        putWord(image, i, 0x6100);
        putWord(image, i + 2, below(rng, 0x200));
      }
      break;
    }
    default:
      name = "small-longs";
      image = words(size, [&rng](std::int64_t p) { return p % 4 == 0 ? 0 : below(rng, 0x80); });
      break;
  }
  // The seed in the name is enough to build the same image again.
  return {name + "-seed" + std::to_string(seed) + "-size" + std::to_string(size), image};
}

std::vector<NamedImage> structuredImages() {
  std::vector<NamedImage> images;
  images.push_back({"zeros", filled(600, 0x00)});
  images.push_back({"ones", filled(600, 0xFF)});
  images.push_back({"00-xx-ascending", words(700, [](std::int64_t p) { return (p / 2) & 0xFF; })});
  // Positions are even, so the words run 0, 2, up to 0x3E and repeat every 64 bytes.
  images.push_back({"small-even-words", words(800, [](std::int64_t p) { return p & 0x3F; })});
  images.push_back({"word-00-10", words(512, [](std::int64_t) { return 0x0010; })});
  images.push_back({"word-00-11", words(512, [](std::int64_t) { return 0x0011; })});
  images.push_back(
      {"long-00-00-00-10", words(512, [](std::int64_t p) { return p % 4 == 0 ? 0 : 0x10; })});
  images.push_back(
      {"longs-00-00-00-xx", words(900, [](std::int64_t p) { return p % 4 == 0 ? 0 : p & 0x7E; })});
  // Every word holds its own distance to 0x200: displacement hits at every
  // even position below it, and tables whose base is the entry itself.
  images.push_back(
      {"distances-to-200", words(0x300, [](std::int64_t p) { return (0x200 - p) & 0xFFFF; })});
  // From even positions the distance to an odd target is odd: 0x201 at 0, 0x1FF at 2. Past the
  // target the mask wraps it, so 0x202 holds 0xFFFF.
  images.push_back(
      {"distances-to-201", words(0x300, [](std::int64_t p) { return (0x201 - p) & 0xFFFF; })});
  {
    Image image = filled(0x300, 0x00);
    // Past 0x200 the distance is negative and is stored as a 32-bit two's complement value: 0x204
    // holds FF FF FF FC.
    for (std::int64_t p = 0; p + 4 <= 0x300; p += 4) putLong(image, p, 0x200 - p);
    images.push_back({"long-distances-to-200", image});
  }
  {
    Image image = filled(0x600, 0x4E);
    plantCalls(image, 0x400, 0);
    images.push_back({"calls-to-400", image});
  }
  {
    Image image = filled(0x600, 0x4E);
    // Phase 1 puts the calls on odd positions, from which an even distance leads to the odd
    // target.
    plantCalls(image, 0x401, 1);
    images.push_back({"calls-to-401", image});
  }
  {
    // 61 00 xx xx everywhere: calls to all sorts of places.
    Image image = words(0x400, [](std::int64_t p) { return p % 4 == 0 ? 0x6100 : p & 0x1FE; });
    images.push_back({"61-00-xx-xx", image});
  }
  return images;
}

std::vector<NamedImage> largeImages() {
  std::vector<NamedImage> images;
  // Each word holds its distance to 0x10000, so the 16-bit searches match up
  // to their farthest reach.
  images.push_back({"large-distances-to-10000",
                    words(0x11800, [](std::int64_t p) { return (0x10000 - p) & 0xFFFF; })});
  images.push_back({"large-zeros", filled(0x20000, 0x00)});
  {
    std::mt19937 rng(20240601);
    Image image = randomBytes(0x23000, rng);
    // Planted before the distances below, because those overwrite some of the same bytes.
    plantCalls(image, 0x10002, 2);
    putWord(image, 0x10000 - 0xFFFE, 0xFFFE);
    putWord(image, 0x10001 - 0xFFFF, 0xFFFF);
    // The long at 0x8000 holds 00 00 80 00, its own distance to 0x10000.
    putLong(image, 0x10000 - 0x8000, 0x8000);
    images.push_back({"large-random-with-calls", image});
  }
  return images;
}

std::vector<std::int64_t> interestingTargets(std::int64_t size, std::mt19937& rng) {
  // Includes size + 1, one past the last address that equals the end. Small images make some of
  // these negative or too large, and the filter below removes them: size 0 leaves just 0 and 1.
  std::vector<std::int64_t> targets = {0, 1, 2, 3, size - 3, size - 2, size - 1, size, size + 1};
  if (size > 0) {
    const auto bound = static_cast<std::uint32_t>(size);
    for (int n = 0; n < 3; ++n) targets.push_back(below(rng, bound));
    // Setting or clearing the lowest bit makes sure of at least one odd and one even random
    // target.
    targets.push_back(below(rng, bound) | 1);
    targets.push_back(below(rng, bound) & ~1u);
  }
  std::erase_if(targets, [size](std::int64_t t) { return t < 0 || t > size + 1; });
  // Sorting has to come first, since std::unique removes only neighbouring duplicates.
  std::sort(targets.begin(), targets.end());
  targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
  return targets;
}

}  // namespace corvalis::differential
