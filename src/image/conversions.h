#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace corvalis {

// The value of a hexadecimal digit of either case, or -1.
int hexDigitValue(char c);

// Upper-case hexadecimal, zero-filled to at least `digits` digits; a value
// that needs more digits is never cut. Negative values are written as their
// 32-bit pattern.
std::string IntToHex(std::int64_t value, int digits);

// Decimal, with a leading '-' for negative values.
std::string IntToStr(std::int64_t value);

// Reads decimal text (an optional sign, then digits, within the signed
// 32-bit range) or "0x" followed by hexadecimal digits with at most 8
// significant ones, whose 32-bit pattern is taken as signed. Throws
// UserError quoting the text on anything else.
std::int32_t StrToInt(std::string_view text);

// The message StrToInt throws for `text`.
std::string invalidIntegerMessage(std::string_view text);

}  // namespace corvalis
