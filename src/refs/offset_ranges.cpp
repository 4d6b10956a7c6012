// Offsets and ranges as the user types them: for targets and for --within.

#include <string>

#include "image/conversions.h"
#include "refs.h"

namespace corvalis {

namespace {

std::string_view trimmed(std::string_view text) {
  // The carriage return counts as blank so that lists with CRLF line ends, split at the line feed,
  // read correctly.
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

enum class HexProblem { None, NotHex, TooBig };

// Writes `value` only on success.
HexProblem readHex(std::string_view text, std::uint32_t& value) {
  // Refusing empty text also refuses a range with a side left out, such as "10-" or "-10".
  if (text.empty()) return HexProblem::NotHex;
  std::uint64_t v = 0;
  bool tooBig = false;
  for (char c : text) {
    const int d = hexDigitValue(c);
    if (d < 0) return HexProblem::NotHex;
    v = v * 16 + static_cast<unsigned>(d);
    if (v > 0xFFFFFFFF) {
      tooBig = true;
      // Cutting back to 32 bits keeps the next multiplication from overflowing, however long the
      // text. Reading goes on so that a bad digit later wins over the size: "123456789" is too
      // big, "123456789X" is not hexadecimal.
      v &= 0xFFFFFFFF;
    }
  }
  if (tooBig) return HexProblem::TooBig;
  value = static_cast<std::uint32_t>(v);
  return HexProblem::None;
}

std::string quoted(std::string_view text) {
  return "«" + std::string(text) + "»";
}

}  // namespace

std::variant<OffsetRange, std::string> parseOffsetRange(std::string_view text) {
  const std::string_view t = trimmed(text);
  // Splits at the first dash; in "1-2-3" the second side is "2-3", which fails as not hexadecimal.
  const auto dash = t.find('-');
  const std::string_view firstText = trimmed(t.substr(0, dash));
  // A single offset is read as both ends, giving first == last.
  const std::string_view lastText =
      dash == std::string_view::npos ? firstText : trimmed(t.substr(dash + 1));
  OffsetRange range;
  const HexProblem a = readHex(firstText, range.first);
  const HexProblem b = readHex(lastText, range.last);
  if (a == HexProblem::NotHex || b == HexProblem::NotHex) {
    return "Неверное смещение " + quoted(t) +
           ": нужно шестнадцатеричное смещение без префикса (1F3A0) или диапазон (1F000-1FFFF)";
  }
  if (a == HexProblem::TooBig || b == HexProblem::TooBig) {
    return "Неверное смещение " + quoted(t) + ": больше FFFFFFFF";
  }
  if (range.first > range.last) {
    return "Неверный диапазон " + quoted(t) + ": начало больше конца";
  }
  return range;
}

std::variant<std::vector<OffsetRange>, std::string> parseOffsetList(std::string_view text) {
  std::vector<OffsetRange> out;
  std::size_t lineNumber = 0;
  while (!text.empty()) {
    // Skipped lines are counted too, so the number in a message matches the user's file.
    ++lineNumber;
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a line feed uses up the text, which ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    line = trimmed(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    auto parsed = parseOffsetRange(line);
    if (auto* error = std::get_if<std::string>(&parsed)) {
      return "строка " + std::to_string(lineNumber) + ": " + *error;
    }
    out.push_back(std::get<OffsetRange>(parsed));
  }
  return out;
}

}  // namespace corvalis
