// Field texts the key filters would not let through (pasted, or given on the
// command line): each either reads as a number or ends the run with a
// message quoting the text, in the window and on the command line.

#include <gtest/gtest.h>

#include <vector>

#include "image/user_error.h"
#include "robustness_support.h"

namespace robustness {
namespace {

using corvalis::SearchKind;

enum class Field { Address, Depth, Reach };

struct FieldCase {
  std::string name;
  Field field;
  std::string text;
  // What the run shows: the conversion error's text, a refusal message, or
  // (both empty) the same run as with `sameAs` in the field.
  std::string error = {};
  std::string refusal = {};
  std::string sameAs = {};
  std::string fieldAfter = {};  // the field's text after the run, when it changes
};

void PrintTo(const FieldCase& c, std::ostream* out) {
  *out << c.name;
}

std::string notAnInteger(const std::string& quoted) {
  return "«" + quoted + "» не является допустимым целым числом";
}

const std::string kMegabyteOfOnes(1 << 20, '1');
const std::string kMegabyteOfZeros = std::string(1 << 20, '0');
// The first 40 bytes of the text, then an ellipsis: a pasted megabyte is
// not quoted whole.
const std::string kQuotedOnes = std::string(40, '1') + "…";

std::vector<FieldCase> cases() {
  const std::string fullwidth = "１０";  // U+FF11 U+FF10
  const std::string arabic = "١٠";       // U+0661 U+0660
  return {
      {"AddressEmpty", Field::Address, "", "", "Укажите адрес"},
      {"AddressBlanks", Field::Address, "   ", notAnInteger("0x   ")},
      {"AddressInsideBlanks", Field::Address, " 10 ", notAnInteger("0x 10 ")},
      {"AddressNineDigits", Field::Address, "100000000", notAnInteger("0x100000000")},
      {"AddressNineDigitsEightSignificant", Field::Address, "000000010", "", "", "10"},
      {"AddressTypedWith0x", Field::Address, "0x10", notAnInteger("0x0x10")},
      {"AddressMinus", Field::Address, "-10", notAnInteger("0x-10")},
      {"AddressFullwidthDigits", Field::Address, fullwidth, notAnInteger("0x" + fullwidth)},
      {"AddressArabicIndicDigits", Field::Address, arabic, notAnInteger("0x" + arabic)},
      {"AddressMegabyteOfDigits", Field::Address, kMegabyteOfOnes,
       "«0x" + std::string(38, '1') + "…» не является допустимым целым числом"},
      {"AddressMegabyteOfLeadingZeros", Field::Address, kMegabyteOfZeros + "10", "", "", "10"},

      {"DepthEmpty", Field::Depth, "", "", "", "1", "1"},
      {"DepthBlanks", Field::Depth, "  ", notAnInteger("  ")},
      {"DepthTenDigits", Field::Depth, "9999999999", notAnInteger("9999999999")},
      {"DepthAboveInt32", Field::Depth, "2147483648", notAnInteger("2147483648")},
      {"DepthTypedWith0x", Field::Depth, "0x4", "", "", "4"},
      {"DepthMinus", Field::Depth, "-5", "", "", "1"},
      {"DepthFullwidthDigits", Field::Depth, fullwidth, notAnInteger(fullwidth)},
      {"DepthArabicIndicDigits", Field::Depth, arabic, notAnInteger(arabic)},
      {"DepthMegabyteOfDigits", Field::Depth, kMegabyteOfOnes,
       "«" + kQuotedOnes + "» не является допустимым целым числом"},
      {"DepthMegabyteOfLeadingZeros", Field::Depth, kMegabyteOfZeros + "4", "", "", "4"},

      {"ReachEmpty", Field::Reach, "", "", "", "1", "1"},
      {"ReachBlanks", Field::Reach, "  ", notAnInteger("0x  ")},
      {"ReachNineDigits", Field::Reach, "100000000", notAnInteger("0x100000000")},
      {"ReachTypedWith0x", Field::Reach, "0x10", notAnInteger("0x0x10")},
      {"ReachMinus", Field::Reach, "-1", notAnInteger("0x-1")},
      {"ReachNegativePattern", Field::Reach, "80000000",
       "Глубина просчёта вверх «80000000» не подходит: это отрицательное число (80000000 и "
       "больше)"},
      {"ReachFullwidthDigits", Field::Reach, fullwidth, notAnInteger("0x" + fullwidth)},
      {"ReachArabicIndicDigits", Field::Reach, arabic, notAnInteger("0x" + arabic)},
      {"ReachMegabyteOfDigits", Field::Reach, kMegabyteOfOnes,
       "«0x" + std::string(38, '1') + "…» не является допустимым целым числом"},
      {"ReachMegabyteOfLeadingZeros", Field::Reach, kMegabyteOfZeros + "10", "", "", "10"},
  };
}

std::vector<SearchKind> readersOf(Field field) {
  switch (field) {
    case Field::Address:
      return {std::begin(kAllKinds), std::end(kAllKinds)};
    case Field::Depth:
      return {SearchKind::Upward16, SearchKind::Upward32, SearchKind::Downward16,
              SearchKind::Downward32};
    case Field::Reach:
      return {SearchKind::Downward32};
  }
  return {};
}

// Fields that find matches in the test image, with the case's text in its
// field.
Fields fieldsWith(Field field, const std::string& text) {
  Fields f{"10", "4", "10"};
  (field == Field::Address ? f.address : field == Field::Depth ? f.depth : f.reach) = text;
  return f;
}

std::string fieldOf(const corvalis::testing::RecordingWindowOps& ops, Field field) {
  return field == Field::Address ? ops.address : field == Field::Depth ? ops.depth : ops.reach;
}

// An image with a match for every search at target 0x10, depth 4, reach 0x10.
std::string testImage() {
  std::string bytes(0x40, '\xEE');
  bytes.replace(0x08, 2, std::string("\x00\x08", 2));          // 16-bit distance
  bytes.replace(0x04, 4, std::string("\x00\x00\x00\x0C", 4));  // 32-bit distance
  bytes.replace(0x00, 4, std::string("\x61\x00\x00\x0E", 4));  // BSR.W
  bytes.replace(0x10, 2, std::string("\x00\x04", 2));          // downward entry
  bytes.replace(0x12, 4, std::string("\x00\x00\x00\x06", 4));  // downward 32-bit entry
  bytes.replace(0x0C, 4, std::string("\x00\x00\x00\x04", 4));  // upward 32-bit entry
  return bytes;
}

class FieldText : public ::testing::TestWithParam<FieldCase> {
 protected:
  void SetUp() override {
    image_ = dir_.path() / "rom.bin";
    writeFile(image_, testImage());
  }
  TempDir dir_;
  fs::path image_;
};

TEST_P(FieldText, WindowRunShowsTheOutcome) {
  const FieldCase& c = GetParam();
  for (SearchKind kind : readersOf(c.field)) {
    SCOPED_TRACE(std::string(corvalis::searchKindName(kind)));
    const WindowRun run = runInWindow(kind, image_, fieldsWith(c.field, c.text));
    if (!c.error.empty()) {
      EXPECT_EQ(run.error.value_or("<no error>"), c.error);
      EXPECT_EQ(run.ops.list, kHeader) << "the list is reset and gets no line";
      for (const auto& m : run.ops.messages) EXPECT_EQ(m, "Большой разброс!");
    } else if (!c.refusal.empty()) {
      EXPECT_FALSE(run.error.has_value());
      EXPECT_EQ(run.ops.messages, std::vector<std::string>{c.refusal});
      EXPECT_EQ(run.ops.list, kHeader);
    } else {
      const WindowRun same = runInWindow(kind, image_, fieldsWith(c.field, c.sameAs));
      EXPECT_FALSE(run.error.has_value()) << *run.error;
      EXPECT_TRUE(run.outcome.completed);
      EXPECT_EQ(run.outcome.matches, same.outcome.matches);
      EXPECT_EQ(run.ops.list, same.ops.list);
      EXPECT_EQ(run.ops.messages, same.ops.messages);
    }
    const std::string after = c.fieldAfter.empty() ? c.text : c.fieldAfter;
    EXPECT_TRUE(fieldOf(run.ops, c.field) == after) << "the field was rewritten";
  }
}

std::string searchFor(Field field) {
  return field == Field::Address ? "call" : field == Field::Depth ? "up16" : "down32";
}

TEST_P(FieldText, CommandLineShowsTheOutcome) {
  const FieldCase& c = GetParam();
  // One argument may hold at most 128 KiB on Linux: the command line gets
  // 100 000 characters where the window gets a megabyte.
  std::string text = c.text;
  if (text.size() > 100000) text = text.substr(text.size() - 100000);
  const Fields f = fieldsWith(c.field, text);
  const CliRun r = runFind(
      {searchFor(c.field), image_.string(), f.address, "--depth", f.depth, "--reach", f.reach},
      dir_.path());
  if (!c.error.empty()) {
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(lastLine(r.err), corvalis::errorBoxText(c.error));
    EXPECT_EQ(r.code, 2);
  } else if (!c.refusal.empty()) {
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.refusal + "\n");
    EXPECT_EQ(r.code, 2);
  } else {
    const Fields g = fieldsWith(c.field, c.sameAs);
    const CliRun same = runFind(
        {searchFor(c.field), image_.string(), g.address, "--depth", g.depth, "--reach", g.reach},
        dir_.path());
    EXPECT_EQ(r.out, same.out);
    EXPECT_EQ(r.err, same.err);
    EXPECT_EQ(r.code, same.code);
    EXPECT_NE(r.code, 2);
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, FieldText, ::testing::ValuesIn(cases()), caseName<FieldCase>);

}  // namespace
}  // namespace robustness
