#include <gtest/gtest.h>

#include "differential_harness.h"
#include "test_images.h"

namespace corvalis::differential {
namespace {

std::vector<std::uint8_t> smallTable() {
  std::vector<std::uint8_t> image(0x100);
  for (std::size_t p = 0; p + 1 < image.size(); p += 2) {
    image[p] = 0x00;
    image[p + 1] = static_cast<std::uint8_t>(p & 0x3E);
  }
  return image;
}

constexpr SearchKind kFieldReaders[] = {SearchKind::Upward16, SearchKind::Upward32,
                                        SearchKind::Downward16, SearchKind::Downward32};

// Every depth text against every reach text, at the edges of a small table:
// clamping, the "1" put into empty fields, the reach's negative-number stop.
TEST(FieldTexts, EveryDepthAndReachAgreeWithTheLiteralSearches) {
  const ImageFile file(smallTable());
  MismatchBudget budget;
  for (const std::int64_t target : {0x0, 0x1, 0x2, 0x3, 0x40, 0x41, 0xFE, 0xFF, 0x100}) {
    for (const SearchKind kind : kFieldReaders) {
      for (const char* depth : kDepthTexts) {
        for (const char* reach : kReachTexts) {
          const Fields fields{hexText(target), depth, reach};
          if (!budget.record(expectSameRun(kind, file.path(), fields, "small-table"))) return;
          // Only the 32-bit downward search reads the reach.
          if (kind != SearchKind::Downward32) break;
        }
      }
    }
  }
}

// A field that does not convert ends the run with the same error, after the
// same messages, leaving the same list, fields and bar.
TEST(FieldTexts, ConversionFailuresLeaveTheSameState) {
  const ImageFile file(smallTable());
  const Fields cases[] = {
      {"100000000", "40", "18"},         // Edit1: nine significant digits
      {"1G", "40", "18"},                // Edit1: pasted text
      {"0000000041", "40", "18"},        // Edit1: leading zeros are fine
      {"41", "99999999999", "18"},       // Edit2: beyond 32 bits
      {"41", "12a", "18"},               // Edit2: pasted text
      {"41", "2147483648", "18"},        // Edit2: one past the largest
      {"41", "40", "123456789"},         // Edit3: nine significant digits
      {"41", "40", "zz"},                // Edit3: pasted text
      {"41", "2147483647", "1x"},        // Edit3 fails after the depth warning
      {"41", "40", "80000000"},          // Edit3: a negative reach
      {"41", "2147483647", "FFFFFFFF"},  // a negative reach after the depth warning
      {"100", "", "80000000"},           // at the end: depth 0 and its warning first
  };
  for (const Fields& fields : cases) {
    for (const SearchKind kind : kAllKinds) expectSameRun(kind, file.path(), fields, "small-table");
  }
}

// The refusals before any scan: no file, an empty or too large address, and
// a file that cannot be read.
TEST(FieldTexts, RefusalsLeaveTheSameState) {
  const ImageFile file(smallTable());
  const std::filesystem::path missing = file.path().string() + ".missing";
  struct Case {
    std::filesystem::path image;
    Fields fields;
  };
  const Case cases[] = {
      {{}, {"41", "40", "18"}},
      {file.path(), {"", "40", "18"}},
      {file.path(), {"101", "40", "18"}},
      {file.path(), {"80000000", "40", "18"}},
      {file.path(), {"FFFFFFFF", "40", "18"}},
      {missing, {"41", "40", "18"}},
  };
  for (const Case& c : cases) {
    for (const SearchKind kind : kAllKinds) expectSameRun(kind, c.image, c.fields, "refusal");
  }
}

// Runs one after another on the same windows: a clamped depth or a "1" put
// into an empty field is what the next search reads.
TEST(FieldTexts, RunsInARowCarryTheSameFields) {
  const ImageFile file(smallTable());
  RunPair pair(file.path(), Fields{"41", "", ""});
  const SearchKind order[] = {SearchKind::Downward32,     SearchKind::Upward16,
                              SearchKind::Call,           SearchKind::Downward16,
                              SearchKind::Upward32,       SearchKind::Downward32,
                              SearchKind::Displacement16, SearchKind::Displacement32};
  for (const SearchKind kind : order) pair.run(kind, "in a row");

  pair.productOps.depth = pair.literalOps.depth = "2147483647";
  pair.productOps.address = pair.literalOps.address = "F0";
  for (const SearchKind kind : order) pair.run(kind, "in a row, clamped");

  pair.productOps.address = pair.literalOps.address = "100";
  for (const SearchKind kind : order) pair.run(kind, "in a row, at the end");
}

}  // namespace
}  // namespace corvalis::differential
