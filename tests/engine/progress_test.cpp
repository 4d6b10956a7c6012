// ProgressBar1 over a whole run: how often the window is told to move it and
// where it ends.

#include <algorithm>

#include "engine_fixture.h"

namespace engine_test {
namespace {

using corvalis::SearchKind;

struct BarCase {
  std::string name;
  SearchKind kind;
  std::size_t imageSize;
  std::string address;
  std::string depth;
  std::string reach;
  int max;       // the bar's Max for this run
  int end;       // where the bar ends: min(Max, 2 × passes)
  int minMoves;  // a long scan moves the bar while it works, not only at its end
};

void PrintTo(const BarCase& c, std::ostream* out) {
  *out << c.name;
}

class ProgressBar : public EngineTest, public ::testing::WithParamInterface<BarCase> {};

// The window is told about a move only when the bar moves by about 1%: after
// the reset to 0, at most 100 moves and the last one to where the passes
// leave the bar, never backwards and never past Max.
TEST_P(ProgressBar, MovesForwardAtMostAboutAHundredTimesAndEndsWherePassesLeaveIt) {
  const BarCase& c = GetParam();
  useImage(std::string(c.imageSize, '\xFF'));
  ops_.address = c.address;
  ops_.depth = c.depth;
  ops_.reach = c.reach;
  ops_.progressPosition = 55;

  ASSERT_TRUE(run(c.kind).completed);
  EXPECT_EQ(ops_.progressMax, c.max);
  const std::vector<int>& moves = ops_.progressMoves;
  ASSERT_FALSE(moves.empty());
  EXPECT_EQ(moves.front(), 0);
  EXPECT_EQ(moves.back(), c.end);
  EXPECT_TRUE(std::is_sorted(moves.begin(), moves.end()));
  EXPECT_EQ(std::adjacent_find(moves.begin() + 1, moves.end()), moves.end())
      << "a move to where the bar is";
  EXPECT_LE(moves.back(), c.max);
  EXPECT_LE(moves.size(), 102u);
  EXPECT_GE(moves.size(), static_cast<std::size_t>(c.minMoves));
}

constexpr std::size_t kSmall = 0x30000;
constexpr std::size_t kLarge = std::size_t{12} << 20;

const BarCase kCases[] = {
    // Small images: the scan ends before it reports, the bar goes 0 to its end.
    {"disp16", SearchKind::Displacement16, kSmall, "20000", "40", "18", 0xFFFF, 0xFFFF, 2},
    {"disp32", SearchKind::Displacement32, kSmall, "20000", "40", "18", 0x20000, 0x20000, 2},
    {"call", SearchKind::Call, kSmall, "20000", "40", "18", 0xFFFF, 0xFFFF, 2},
    {"up16", SearchKind::Upward16, kSmall, "20000", "40", "18", 0xFFFF, 0xFFFF, 2},
    {"up32", SearchKind::Upward32, kSmall, "20000", "40", "18", 0x20000, 0x20000, 2},
    {"down16", SearchKind::Downward16, kSmall, "20000", "40", "18", 0xFFFF, 0xFFFF, 2},
    {"down32", SearchKind::Downward32, kSmall, "20000", "40", "FFFF", 0xFFFF, 0xFFFF, 2},
    {"down32_short_reach", SearchKind::Downward32, kSmall, "20000", "40", "18", 0x18, 0x18, 2},
    {"down32_odd_target", SearchKind::Downward32, kSmall, "1235", "40", "FFFF", 0x1235, 0x1235, 2},
    // Large ones: the bar moves while the scan works.
    {"disp32_large", SearchKind::Displacement32, kLarge, "BFFFFC", "40", "18", 0xBFFFFC, 0xBFFFFC,
     5},
    {"up32_large", SearchKind::Upward32, kLarge, "BFFFFC", "4000000", "18", 0xBFFFFC, 0x400000, 5},
    {"down32_large", SearchKind::Downward32, kLarge, "200000", "4000000", "FFFFFF", 0x200000,
     0x200000, 5},
};

INSTANTIATE_TEST_SUITE_P(AllSearches, ProgressBar, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return param.param.name; });

}  // namespace
}  // namespace engine_test
