// Offsets and ranges as typed, and the target set's membership against a
// plain search of the ranges as given.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <variant>

#include "refs/refs.h"
#include "refs/target_set.h"

namespace {

using corvalis::OffsetRange;

struct RangeCase {
  const char* text;
  OffsetRange range;  // when error is empty
  const char* error;  // a part of the message
};

TEST(OffsetText, ReadsOffsetsAndRangesAndRefusesTheRest) {
  const RangeCase cases[] = {
      {"1F3A0", {0x1F3A0, 0x1F3A0}, ""},
      {"1f000-1FFFF", {0x1F000, 0x1FFFF}, ""},
      {"  0 - 0 ", {0, 0}, ""},
      {"FFFFFFFF", {0xFFFFFFFF, 0xFFFFFFFF}, ""},
      {"000000001", {1, 1}, ""},  // leading zeros are no digits too many
      {"10-10", {0x10, 0x10}, ""},
      {"20-1F", {}, "«20-1F»: начало больше конца"},
      {"100000000", {}, "«100000000»: больше FFFFFFFF"},
      {"0-100000000", {}, "больше FFFFFFFF"},
      {"", {}, "Неверное смещение «»"},
      {"-", {}, "Неверное смещение «-»"},
      {"1F-", {}, "«1F-»"},
      {"-1F", {}, "«-1F»"},
      {"0x1F", {}, "«0x1F»"},
      {"1G", {}, "«1G»"},
      {"1-2-3", {}, "«1-2-3»"},
      {"1 2", {}, "«1 2»"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const auto parsed = corvalis::parseOffsetRange(cases[i].text);
    if (std::string(cases[i].error).empty()) {
      // Must stop the test here, since std::get on the other alternative would throw.
      ASSERT_TRUE(std::holds_alternative<OffsetRange>(parsed)) << std::get<std::string>(parsed);
      EXPECT_EQ(std::get<OffsetRange>(parsed), cases[i].range);
    } else {
      ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
      EXPECT_NE(std::get<std::string>(parsed).find(cases[i].error), std::string::npos)
          << std::get<std::string>(parsed);
    }
  }
}

TEST(OffsetText, ListSkipsBlanksAndCommentsAndNamesTheBadLine) {
  // Also covers a CR before the newline, a comment after a range and a last line without a
  // newline.
  const auto good = corvalis::parseOffsetList("# targets\n\n1F3A0\r\n  20-2F  # table\n\t\n40");
  ASSERT_TRUE(std::holds_alternative<std::vector<OffsetRange>>(good));
  EXPECT_EQ(std::get<std::vector<OffsetRange>>(good),
            (std::vector<OffsetRange>{{0x1F3A0, 0x1F3A0}, {0x20, 0x2F}, {0x40, 0x40}}));

  const auto bad = corvalis::parseOffsetList("10\n# fine\n\n2Z\n30");
  ASSERT_TRUE(std::holds_alternative<std::string>(bad));
  EXPECT_EQ(std::get<std::string>(bad),
            "строка 4: Неверное смещение «2Z»: нужно шестнадцатеричное смещение без префикса "
            "(1F3A0) или диапазон (1F000-1FFFF)");
}

// Both ends belong to the range. The offset is 64 bits wide, so that 100000000 is compared as it
// is and not cut to 0.
bool naiveContains(const std::vector<OffsetRange>& ranges, std::uint64_t offset) {
  for (const OffsetRange& r : ranges) {
    if (offset >= r.first && offset <= r.last) return true;
  }
  return false;
}

// Offsets worth asking about: every range's ends and their neighbours, block
// edges, the ends of the space and random ones.
std::vector<std::uint64_t> probes(const std::vector<OffsetRange>& ranges, std::mt19937& rng) {
  std::vector<std::uint64_t> out = {0,          1,          0xFFFF,      0x10000,
                                    0xFFFFFFFE, 0xFFFFFFFF, 0x100000000, 0xFFFFFFFFFFFFFFFF};
  for (const OffsetRange& r : ranges) {
    for (std::uint64_t o : {std::uint64_t{r.first}, std::uint64_t{r.last}}) {
      // In 64 bits, the neighbour below 0 is the largest number and the one above FFFFFFFF is
      // 100000000; the set must refuse both, not wrap into the space.
      out.push_back(o - 1);
      out.push_back(o);
      out.push_back(o + 1);
      // The last offset of the 64 KiB block that holds o: 12345 gives 1FFFF. The next block's
      // first offset is not added.
      out.push_back((o & ~std::uint64_t{0xFFFF}) + 0xFFFF);
    }
  }
  for (int i = 0; i < 2000; ++i) out.push_back(rng());
  return out;
}

TEST(TargetSet, AnswersLikeTheRangesAsGiven) {
  // A fixed seed, so that a failing round fails again in the next run.
  std::mt19937 rng(7);
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    std::vector<OffsetRange> ranges;
    // 0 to 24 ranges in the first fifty rounds, then 3500 to 3590.
    const int count = round < 50 ? round % 25 : 3000 + round * 10;  // the last ones need lists
    // Every third round spreads over nearly the whole space; the others crowd into 256 KiB, where
    // ranges often overlap and touch.
    const std::uint32_t spread = round % 3 == 0 ? 0xFFFFFFFF : 0x40000;
    for (int i = 0; i < count; ++i) {
      const auto first = static_cast<std::uint32_t>(rng() % spread);
      const auto width = static_cast<std::uint32_t>(i % 5 == 0 ? rng() % 0x30000 : rng() % 70);
      // The width is cut so that the end can't wrap: from FFFFFFF0 a width of 40 becomes F.
      ranges.push_back({first, first + std::min(width, 0xFFFFFFFF - first)});
    }
    if (round % 4 == 1) ranges.push_back({0, 0});
    if (round % 4 == 2) ranges.push_back({0xFFFFFFF0, 0xFFFFFFFF});
    if (round % 7 == 3) ranges.push_back({0, 0xFFFFFFFF});
    const corvalis::TargetSet set(ranges);
    for (std::size_t i = 1; i < set.ranges().size(); ++i) {
      // Ranges must be in order with at least one free offset between them, so touching ones have
      // to be merged. The sum is in 64 bits because FFFFFFFF + 1 would otherwise be 0.
      ASSERT_GT(std::uint64_t{set.ranges()[i].first}, std::uint64_t{set.ranges()[i - 1].last} + 1);
    }
    for (const std::uint64_t o : probes(ranges, rng)) {
      const bool in = naiveContains(ranges, o);
      ASSERT_EQ(set.contains(o), in) << std::hex << o;
      // mayContain may say yes to an offset outside the set, which is not checked, but a no for
      // one inside it would lose a reference.
      ASSERT_TRUE(!in || set.mayContain(o)) << "the summary refuses " << std::hex << o;
    }
  }
}

TEST(TargetSet, EmptyHoldsNothingAndSizeCountsOffsetsOnce) {
  const corvalis::TargetSet empty({});
  EXPECT_FALSE(empty.contains(0));
  EXPECT_FALSE(empty.contains(0xFFFFFFFF));
  const corvalis::TargetSet set({{10, 20}, {15, 30}, {31, 31}, {0xFFFFFFFF, 0xFFFFFFFF}});
  // 10-20 and 15-30 overlap, and 31 touches their end, so they become 10-31: 22 offsets, and
  // FFFFFFFF makes 23. Adding up the ranges as given would count 15 to 20 twice.
  EXPECT_EQ(set.ranges(), (std::vector<OffsetRange>{{10, 31}, {0xFFFFFFFF, 0xFFFFFFFF}}));
  EXPECT_EQ(set.size(), 23u);
}

}  // namespace
