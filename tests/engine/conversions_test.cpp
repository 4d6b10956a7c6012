// Numbers as text: positions and bytes in hexadecimal, counts in decimal, and
// the fields read back as numbers; and the error box's text.

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <optional>
#include <string>

#include "image/conversions.h"
#include "image/user_error.h"

namespace {

using corvalis::IntToHex;
using corvalis::IntToStr;
using corvalis::StrToInt;
using corvalis::UserError;

// The second argument is a minimum width. Short values are padded on the left and longer ones keep
// their digits, so 0x123 at width 2 stays 123. Letters come out in upper case.
TEST(IntToHex, FillsWithZerosButNeverCuts) {
  EXPECT_EQ(IntToHex(0x0F00, 8), "00000F00");
  EXPECT_EQ(IntToHex(0, 8), "00000000");
  EXPECT_EQ(IntToHex(0, 2), "00");
  EXPECT_EQ(IntToHex(0xab, 2), "AB");
  EXPECT_EQ(IntToHex(0x123, 2), "123");
  EXPECT_EQ(IntToHex(0x7FFFFFFF, 8), "7FFFFFFF");
  // A negative value is written as its 32-bit two's complement pattern, with no minus sign: -1
  // gives eight F digits, and INT32_MIN gives 80000000 even at width 2.
  EXPECT_EQ(IntToHex(-1, 8), "FFFFFFFF");
  EXPECT_EQ(IntToHex(INT32_MIN, 2), "80000000");
}

TEST(IntToStr, WritesPlainDecimal) {
  EXPECT_EQ(IntToStr(0), "0");
  EXPECT_EQ(IntToStr(1000000), "1000000");
  EXPECT_EQ(IntToStr(-2), "-2");
  EXPECT_EQ(IntToStr(INT32_MAX), "2147483647");
  // INT32_MIN has no positive counterpart in 32 bits, so a conversion that negated the value in
  // that width before writing digits would overflow here.
  EXPECT_EQ(IntToStr(INT32_MIN), "-2147483648");
}

struct ConversionCase {
  std::string text;
  std::optional<std::int32_t> value;  // empty: the text does not convert
};

class StrToIntTable : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(StrToIntTable, ConvertsOrThrowsQuotingTheText) {
  const ConversionCase& c = GetParam();
  if (c.value) {
    EXPECT_EQ(StrToInt(c.text), *c.value);
    return;
  }
  try {
    const std::int32_t value = StrToInt(c.text);
    // ADD_FAILURE records the failure and does not throw. Without it, a text that converts when it
    // should be refused would leave the test passing.
    ADD_FAILURE() << "converted to " << value;
  } catch (const UserError& error) {
    EXPECT_NE(std::string(error.what()).find(c.text), std::string::npos) << error.what();
  }
}

// Each end of the int32_t range is paired with the first value past it. The twenty-digit text does
// not fit 64 bits either, so a wider intermediate must be guarded too. Spaces on either side, the
// letter O and a non-ASCII digit are refused.
INSTANTIATE_TEST_SUITE_P(
    Decimal, StrToIntTable,
    ::testing::Values(ConversionCase{"0", 0}, ConversionCase{"40", 40}, ConversionCase{"007", 7},
                      ConversionCase{"-1", -1}, ConversionCase{"2147483647", INT32_MAX},
                      ConversionCase{"-2147483648", INT32_MIN},
                      ConversionCase{"2147483648", std::nullopt},
                      ConversionCase{"-2147483649", std::nullopt},
                      ConversionCase{"99999999999999999999", std::nullopt},
                      ConversionCase{"", std::nullopt}, ConversionCase{"-", std::nullopt},
                      ConversionCase{" 1", std::nullopt}, ConversionCase{"1 ", std::nullopt},
                      ConversionCase{"1a", std::nullopt}, ConversionCase{"4O", std::nullopt},
                      ConversionCase{"٣", std::nullopt}));

// Hexadecimal is read as a 32-bit pattern, so 0x80000000 gives INT32_MIN although decimal
// 2147483648 is refused. The value sets the limit, not the digit count: 0x0FFFFFFFF still gives
// -1, while 0x100000000 needs a 33rd bit and fails.
INSTANTIATE_TEST_SUITE_P(
    Hexadecimal, StrToIntTable,
    ::testing::Values(
        ConversionCase{"0x0", 0}, ConversionCase{"0xff", 255}, ConversionCase{"0xFF", 255},
        ConversionCase{"0xaBc", 0xABC}, ConversionCase{"0x00000000FF", 255},
        ConversionCase{"0x000000000000000000", 0}, ConversionCase{"0x7FFFFFFF", INT32_MAX},
        ConversionCase{"0x80000000", INT32_MIN}, ConversionCase{"0xFFFFFFFF", -1},
        ConversionCase{"0x0FFFFFFFF", -1}, ConversionCase{"0x100000000", std::nullopt},
        ConversionCase{"0x", std::nullopt}, ConversionCase{"0x 1", std::nullopt},
        ConversionCase{"0x1 ", std::nullopt}, ConversionCase{"0x-1", std::nullopt},
        ConversionCase{"0xG", std::nullopt}, ConversionCase{"0x0x1", std::nullopt},
        ConversionCase{"0xФ", std::nullopt}));

struct ErrorBoxCase {
  std::string message;
  std::string shown;
};

class ErrorBoxText : public ::testing::TestWithParam<ErrorBoxCase> {};

// A full stop follows unless the message already ends in '.' or a character
// coded below it.
TEST_P(ErrorBoxText, AddsAFullStopAfterLaterCharacters) {
  EXPECT_EQ(corvalis::errorBoxText(GetParam().message), GetParam().shown);
}

// '.' is 0x2E, so '/' at 0x2F is the first character that gains a full stop, while '-' at 0x2D
// gains none. The Cyrillic and » endings are UTF-8 bytes above 0x7F. Compared as signed char they
// would be negative and wrongly count as below '.'.
INSTANTIATE_TEST_SUITE_P(
    Endings, ErrorBoxText,
    ::testing::Values(ErrorBoxCase{"Нет прав", "Нет прав."}, ErrorBoxCase{"ends.", "ends."},
                      ErrorBoxCase{"ends,", "ends,"}, ErrorBoxCase{"ends-", "ends-"},
                      ErrorBoxCase{"ends!", "ends!"}, ErrorBoxCase{"ends )", "ends )"},
                      ErrorBoxCase{"ends ", "ends "}, ErrorBoxCase{"ends/", "ends/."},
                      ErrorBoxCase{"ends 5", "ends 5."}, ErrorBoxCase{"«text»", "«text»."},
                      ErrorBoxCase{"", ""}));

}  // namespace
