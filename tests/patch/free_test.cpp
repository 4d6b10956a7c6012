// Free runs: found by byte value and length, then cut where references lead.

#include <gtest/gtest.h>

#include "patch/free_space.h"

namespace {

using corvalis::FreeRun;
using corvalis::Reference;
using corvalis::RefKind;

// Only Disp16 is given two bytes; the other kinds get four. The `where` field keeps its default,
// so a test that needs another value sets it afterwards.
Reference ref(std::uint32_t at, RefKind kind, std::uint32_t target) {
  Reference r;
  r.at = at;
  r.kind = kind;
  r.target = target;
  r.length = kind == RefKind::Disp16 ? 2 : 4;
  return r;
}

TEST(FreeSpace, RunsOfTheFillBytesLongEnough) {
  // The background 11 is not a fill byte. The zeros at 100-2FF touch the FF bytes at 300-3FE, but
  // runs of different values are not joined, so the second stretch counts as 0xFF bytes alone and
  // is dropped.
  std::vector<std::uint8_t> image(0x1000, 0x11);
  std::fill(image.begin() + 0x100, image.begin() + 0x300, 0x00);
  std::fill(image.begin() + 0x300, image.begin() + 0x3FF, 0xFF);  // one byte short
  std::fill(image.begin() + 0x800, image.end(), 0xFF);
  corvalis::FreeOptions options;
  EXPECT_EQ(corvalis::fillRuns(image, options),
            (std::vector<FreeRun>{{0x100, 0x2FF, 0x00}, {0x800, 0xFFF, 0xFF}}));
  options.fills = {0xFF};
  // The run 800-FFF is clipped to the window and keeps 800-9FF, 0x200 bytes.
  options.within = {{0x000, 0x9FF}};
  EXPECT_EQ(corvalis::fillRuns(image, options), (std::vector<FreeRun>{{0x800, 0x9FF, 0xFF}}));
}

TEST(FreeSpace, ReferencesCutRunsByTheStatedRule) {
  // The odd start shows how the margin after a referenced place works: F10 + 100 = 1010 lies
  // inside the run and becomes its new start, while F02 + 100 = 1002 falls short of 1003 and
  // changes nothing.
  const std::vector<FreeRun> runs = {{0x1003, 0x1FFF, 0x00}};
  struct Case {
    const char* name;
    std::vector<Reference> refs;
    std::vector<FreeRun> free;
  };
  const std::vector<Case> cases = {
      {"nothing leads there", {}, {{0x1003, 0x1FFF, 0x00}}},
      {"a place inside ends the run before it",
       {ref(0x10, RefKind::Abs32, 0x1800)},
       {{0x1003, 0x17FF, 0x00}}},
      {"a place just before gives up the first bytes",
       {ref(0x10, RefKind::Abs32, 0xF10)},
       {{0x1010, 0x1FFF, 0x00}}},
      {"a place further back does not",
       {ref(0x10, RefKind::Abs32, 0xF02)},
       {{0x1003, 0x1FFF, 0x00}}},
      {"a self-relative word in the run does not count",
       {ref(0x1400, RefKind::Disp16, 0x1400), ref(0x1500, RefKind::Disp32, 0x1600)},
       {{0x1003, 0x1FFF, 0x00}}},
      {"one standing outside does",
       {ref(0xF00, RefKind::Disp16, 0x1200)},
       {{0x1003, 0x11FF, 0x00}}},
      {"what is left must still be long enough", {ref(0x10, RefKind::Abs32, 0x1080)}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With a reference to 1080 only 1003-107F is left, 0x7D bytes, so no run comes back.
    EXPECT_EQ(corvalis::cutFreeRuns(runs, c.refs, 0x100), c.free);
  }
  // The same reference as in the second case, which ended the run at 17FF; only `where` differs,
  // and the run stays whole.
  Reference inside = ref(0x10, RefKind::Abs32, 0x1800);
  inside.where = corvalis::RefWhere::Inside;  // a value inside code, no operand
  EXPECT_EQ(corvalis::cutFreeRuns(runs, {inside}, 0x100), runs);
}

}  // namespace
