#include <gtest/gtest.h>

#include <algorithm>

#include "differential_harness.h"
#include "test_images.h"

namespace corvalis::differential {
namespace {

class LargeImages : public ::testing::TestWithParam<std::size_t> {};

// Targets around the 16-bit searches' farthest reach. The literal relative
// searches cost passes times depth here, so the depths stay small.
TEST_P(LargeImages, FarReachesAgreeWithTheLiteralSearches) {
  const NamedImage image = largeImages().at(GetParam());
  const ImageFile file(image.bytes);
  const std::int64_t size = file.size();
  const std::int64_t targets[] = {0x7FFF,  0x8000,  0x8001,  0xFFFC,  0xFFFD,  0xFFFE,   0xFFFF,
                                  0x10000, 0x10001, 0x10002, 0x10003, 0x10004, size - 1, size};
  const Fields fieldChoices[] = {{"", "1", "18"}, {"", "40", "FFFF"}, {"", "2", "7FFFFFFF"}};

  MismatchBudget budget;
  std::size_t turn = 0;
  for (const std::int64_t target : targets) {
    for (const SearchKind kind : kAllKinds) {
      Fields fields = fieldChoices[turn++ % std::size(fieldChoices)];
      fields.address = hexText(target);
      if (!budget.record(expectSameRun(kind, file.path(), fields, image.name))) return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Images, LargeImages,
                         ::testing::Range<std::size_t>(0, largeImages().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& paramInfo) {
                           std::string name = largeImages().at(paramInfo.param).name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// Past 4 MiB the 32-bit upward search runs out of offsets before it reaches
// the start of the image: its farthest tables must be the same in both.
TEST(BeyondFourMebibytes, FarthestOffsetsAgreeWithTheLiteralSearches) {
  std::vector<std::uint8_t> bytes(0x400010, 0x00);
  // 00 3F FF FF at 2: the farthest value for the odd target 0x400001;
  // 00 3F FF FE at 0xA: the farthest for the even target 0x400008.
  const std::uint8_t odd[] = {0x00, 0x3F, 0xFF, 0xFF};
  const std::uint8_t even[] = {0x00, 0x3F, 0xFF, 0xFE};
  std::copy(std::begin(odd), std::end(odd), bytes.begin() + 2);
  std::copy(std::begin(even), std::end(even), bytes.begin() + 0xA);
  const ImageFile file(bytes);
  for (const char* address : {"400001", "400008"}) {
    for (const SearchKind kind : {SearchKind::Upward32, SearchKind::Displacement32}) {
      expectSameRun(kind, file.path(), Fields{address, "1", "18"}, "four-mebibytes");
    }
  }
}

}  // namespace
}  // namespace corvalis::differential
