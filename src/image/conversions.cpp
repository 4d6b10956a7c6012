/*
 * Converts between integers and their decimal or hexadecimal text. StrToInt picks one of two
 * strict parsers by the "0x" prefix, and both report bad input through failConversion, which
 * quotes the whole text, not just the digits being read.
 */
#include "conversions.h"

#include <array>

#include "texts.h"
#include "user_error.h"

namespace corvalis {

namespace {

constexpr std::array<char, 16> kHexDigits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                             '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};

[[noreturn]] void failConversion(std::string_view text) {
  throw UserError(invalidIntegerMessage(text));
}

std::int32_t hexToInt(std::string_view full, std::string_view digits) {
  if (digits.empty()) failConversion(full);
  std::uint32_t value = 0;
  int significant = 0;
  for (char c : digits) {
    const int d = hexDigitValue(c);
    if (d < 0) failConversion(full);
    // Leading zeros are not counted, so 0x0000000012 is read as 18, while a ninth significant
    // digit is refused before the shift could push bits out of value.
    if (significant > 0 || d != 0) ++significant;
    if (significant > 8) failConversion(full);
    value = (value << 4) | static_cast<std::uint32_t>(d);
  }
  return static_cast<std::int32_t>(value);
}

std::int32_t decimalToInt(std::string_view text) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) failConversion(text);
  // The negative range reaches one further, to -2147483648. Testing after each digit keeps value
  // far within 64 bits however long the text is.
  const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
  std::int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') failConversion(text);
    value = value * 10 + (c - '0');
    if (value > limit) failConversion(text);
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

}  // namespace

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string IntToHex(std::int64_t value, int digits) {
  auto bits = static_cast<std::uint64_t>(value);
  // Gives -1 as FFFFFFFF. Values below INT32_MIN keep their 64-bit pattern: -2147483649 gives
  // FFFFFFFF7FFFFFFF.
  if (value < 0 && value >= INT32_MIN) bits &= 0xFFFFFFFFu;
  std::array<char, 16> buffer{};
  std::size_t n = 0;
  // Digits are collected lowest first and read back in reverse. The do loop makes zero yield one
  // digit; 255 with digits 4 gives 00FF.
  do {
    buffer[n++] = kHexDigits[bits & 0xF];
    bits >>= 4;
  } while (bits != 0);
  std::string text;
  if (digits > 0 && static_cast<std::size_t>(digits) > n) {
    text.assign(static_cast<std::size_t>(digits) - n, '0');
  }
  while (n > 0) text.push_back(buffer[--n]);
  return text;
}

std::string IntToStr(std::int64_t value) {
  return std::to_string(value);
}

std::int32_t StrToInt(std::string_view text) {
  // The prefix must open the text: "-0x10" goes to the decimal parser and fails at the 'x'.
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    return hexToInt(text, text.substr(2));
  }
  return decimalToInt(text);
}

std::string invalidIntegerMessage(std::string_view text) {
  // A pasted megabyte must not become a megabyte-long message.
  constexpr std::size_t kQuoted = 40;
  if (text.size() <= kQuoted) return texts::fill(texts::kNotAnInteger, {text});
  // Steps back from byte 40 while it is a UTF-8 continuation byte, so no character is split: one
  // ASCII letter followed by two-byte Cyrillic is cut at 39.
  std::size_t cut = kQuoted;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  std::string quoted(text.substr(0, cut));
  quoted.append(texts::kCutMark);
  return texts::fill(texts::kNotAnInteger, {quoted});
}

}  // namespace corvalis
