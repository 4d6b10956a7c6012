#include <gtest/gtest.h>

#include <random>

#include "differential_harness.h"
#include "test_images.h"

namespace corvalis::differential {
namespace {

constexpr std::uint32_t kSeedsPerChunk = 20;

class RandomImages : public ::testing::TestWithParam<std::uint32_t> {};

// Every search on random images, at the image's edges and at random places,
// with the fields drawn from the texts users leave in them.
TEST_P(RandomImages, EverySearchAgreesWithTheLiteralOne) {
  MismatchBudget budget;
  for (std::uint32_t n = 0; n < kSeedsPerChunk; ++n) {
    const std::uint32_t seed = GetParam() * kSeedsPerChunk + n + 1;
    const NamedImage image = randomImage(seed);
    const ImageFile file(image.bytes);
    std::mt19937 rng(seed * 7919u);
    for (const std::int64_t target : interestingTargets(file.size(), rng)) {
      for (const SearchKind kind : kAllKinds) {
        Fields fields;
        fields.address = hexText(target);
        fields.depth = kDepthTexts[rng() % std::size(kDepthTexts)];
        fields.reach = kReachTexts[rng() % std::size(kReachTexts)];
        if (!budget.record(expectSameRun(kind, file.path(), fields, image.name))) return;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(SeedChunks, RandomImages, ::testing::Range<std::uint32_t>(0, 6));

}  // namespace
}  // namespace corvalis::differential
