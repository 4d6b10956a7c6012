/*
 * Runs every kind of search over each hand-built image, with one test instance per image. The
 * targets are the image's edges, a few seeded random places and a set of fixed addresses, and one
 * mismatch budget covers the whole instance.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "differential_harness.h"
#include "test_images.h"

namespace corvalis::differential {
namespace {

class StructuredImages : public ::testing::TestWithParam<std::size_t> {};

// Images full of values that match at many entries and offsets: every hit
// must come out in the same order with the same text.
TEST_P(StructuredImages, ManyMatchesAgreeWithTheLiteralSearches) {
  const NamedImage image = structuredImages().at(GetParam());
  const ImageFile file(image.bytes);
  // Seeded from the image's index, so an instance draws the same targets on every run.
  std::mt19937 rng(static_cast<std::uint32_t>(GetParam()) + 11u);
  std::vector<std::int64_t> targets = interestingTargets(file.size(), rng);
  for (const std::int64_t t : {0x10, 0x11, 0x20, 0x21, 0x40, 0x41, 0x200, 0x201, 0x400, 0x401}) {
    if (t <= file.size()) targets.push_back(t);
  }
  const char* const depths[] = {"1", "3", "40", "2147483647"};
  const char* const reaches[] = {"18", "FFFF", "7FFFFFFF", "21"};

  MismatchBudget budget;
  for (const std::int64_t target : targets) {
    for (const SearchKind kind : kAllKinds) {
      // Depths and reaches are paired by index, giving four cases and not sixteen, so both arrays
      // must keep the same length.
      for (std::size_t i = 0; i < std::size(depths); ++i) {
        const Fields fields{hexText(target), depths[i], reaches[i]};
        if (!budget.record(expectSameRun(kind, file.path(), fields, image.name))) return;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Images, StructuredImages,
                         ::testing::Range<std::size_t>(0, structuredImages().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& paramInfo) {
                           std::string name = structuredImages().at(paramInfo.param).name;
                           // GoogleTest allows only letters, digits and underscores here:
                           // "word-00-10" becomes "word_00_10".
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
}  // namespace corvalis::differential
