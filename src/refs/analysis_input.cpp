/*
 * Reads the text that feeds the code analysis, entry addresses and region maps, and writes region
 * maps and a one-line summary back as text. The parsers stop at the first fault and return it as a
 * Russian message; those that go line by line put the line number in front. Addresses in text go
 * through one hexadecimal reader, while JSON regions carry plain numbers. Region ends are
 * inclusive throughout, and parsing a map also sorts it and refuses overlaps.
 */
#include "analysis_input.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace corvalis {

namespace {

using m68k::Region;
using m68k::RegionKind;

// The result is a view into the caller's text and lives no longer than that text. Dropping '\r'
// lets files with CRLF line ends parse like the others.
std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::string quoted(std::string_view text) {
  return "«" + std::string(text) + "»";
}

// A 68000 address: hexadecimal, at most 32 bits.
std::variant<std::uint32_t, std::string> readAddress(std::string_view text) {
  std::string_view digits = trimmed(text);
  if (digits.starts_with("0x") || digits.starts_with("0X")) {
    digits.remove_prefix(2);
  } else if (digits.starts_with("$")) {
    digits.remove_prefix(1);
  }
  std::uint64_t value = 0;
  // from_chars takes no 0x prefix, hence the stripping above. It stops at the first character that
  // isn't a hex digit, so "12G4" ends early and is refused.
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  // On overflow `end` still stands after the last digit, so a number that is too long passes this
  // test and gets the "too large" message below, not the "not hexadecimal" one.
  if (digits.empty() || end != digits.data() + digits.size() ||
      (error != std::errc() && error != std::errc::result_out_of_range)) {
    return "Неверный адрес точки входа " + quoted(trimmed(text)) +
           ": нужен шестнадцатеричный адрес 68000 (12A4)";
  }
  if (error == std::errc::result_out_of_range || value > 0xFFFFFFFF) {
    return "Неверный адрес точки входа " + quoted(trimmed(text)) + ": больше FFFFFFFF";
  }
  return static_cast<std::uint32_t>(value);
}

std::string_view kindName(RegionKind kind) {
  switch (kind) {
    case RegionKind::Code:
      return "code";
    case RegionKind::Table:
      return "table";
    case RegionKind::Data:
      return "data";
  }
  return "data";
}

// Searches through kindName, so reading and writing share one spelling. The match is
// case-sensitive.
std::optional<RegionKind> kindFromName(std::string_view name) {
  for (const RegionKind kind : {RegionKind::Code, RegionKind::Table, RegionKind::Data}) {
    if (kindName(kind) == name) return kind;
  }
  return std::nullopt;
}

// parseRegions skips this line by exact comparison after trimming. If the wording or spacing
// changes, maps saved with the old header are refused.
constexpr std::string_view kMapHeader = "Начало    Конец     Вид";

std::string hex8(std::uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

std::optional<Region> regionFromJson(std::string_view line) {
  // The last argument turns exceptions off: bad JSON yields a discarded value, which fails the
  // object test.
  const auto json = nlohmann::json::parse(line, nullptr, false);
  if (!json.is_object()) return std::nullopt;
  const auto start = json.find("start");
  const auto end = json.find("end");
  const auto kind = json.find("kind");
  // The missing-key tests must come first, as the iterators are dereferenced after them. Negative
  // and fractional numbers are refused here.
  if (start == json.end() || end == json.end() || kind == json.end() ||
      !start->is_number_unsigned() || !end->is_number_unsigned() || !kind->is_string()) {
    return std::nullopt;
  }
  const auto k = kindFromName(kind->get<std::string>());
  // Read as 64 bits first, so that a value over FFFFFFFF is refused rather than silently cut by
  // the 32-bit reads below.
  if (!k || start->get<std::uint64_t>() > 0xFFFFFFFF || end->get<std::uint64_t>() > 0xFFFFFFFF) {
    return std::nullopt;
  }
  return Region{start->get<std::uint32_t>(), end->get<std::uint32_t>(), *k};
}

std::optional<Region> regionFromText(std::string_view line) {
  std::vector<std::string_view> words;
  while (!line.empty()) {
    const auto space = line.find_first_of(" \t");
    // A blank at position 0 belongs to a run of blanks and adds no word, so columns may be
    // separated by any number of spaces or tabs.
    if (space != 0) words.push_back(line.substr(0, space));
    line.remove_prefix(space == std::string_view::npos ? line.size() : space + 1);
  }
  if (words.size() != 3) return std::nullopt;
  const auto start = readAddress(words[0]);
  const auto end = readAddress(words[1]);
  const auto kind = kindFromName(words[2]);
  if (!kind || start.index() != 0 || end.index() != 0) return std::nullopt;
  return Region{std::get<0>(start), std::get<0>(end), *kind};
}

std::string percent(std::uint64_t part, std::uint64_t whole) {
  // Counts tenths of a percent, rounded to nearest by adding half the divisor: 2 of 3 gives 2001 /
  // 3 = 667, printed as "66,7 %". An empty whole gives "0,0 %" instead of a division by zero.
  const std::uint64_t tenths = whole == 0 ? 0 : (part * 1000 + whole / 2) / whole;
  return std::to_string(tenths / 10) + "," + std::to_string(tenths % 10) + " %";
}

}  // namespace

// Empty pieces are errors, so a trailing comma or an empty text is refused. Order and duplicates
// are kept.
std::variant<std::vector<std::uint32_t>, std::string> parseEntryAddresses(std::string_view text) {
  std::vector<std::uint32_t> out;
  for (;;) {
    const auto comma = text.find(',');
    auto address = readAddress(text.substr(0, comma));
    if (auto* error = std::get_if<std::string>(&address)) return *error;
    out.push_back(std::get<std::uint32_t>(address));
    if (comma == std::string_view::npos) return out;
    text.remove_prefix(comma + 1);
  }
}

std::variant<std::vector<std::uint32_t>, std::string> parseEntryList(std::string_view text) {
  std::vector<std::uint32_t> out;
  std::size_t lineNumber = 0;
  while (!text.empty()) {
    // Counted before blank and comment lines are skipped, so the number in a message matches the
    // file.
    ++lineNumber;
    const auto end = text.find('\n');
    std::string_view line = trimmed(text.substr(0, end).substr(0, text.substr(0, end).find('#')));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty()) continue;
    // Only the first word is read; the rest of the line is free text, so "12A4 main" gives 12A4.
    line = line.substr(0, line.find_first_of(" \t"));
    auto address = readAddress(line);
    if (auto* error = std::get_if<std::string>(&address)) {
      return "строка " + std::to_string(lineNumber) + ": " + *error;
    }
    out.push_back(std::get<std::uint32_t>(address));
  }
  return out;
}

std::string checkEntries(const std::vector<std::uint32_t>& entries, std::uint32_t base,
                         std::uint64_t size) {
  for (const std::uint32_t address : entries) {
    // An address below the base wraps around to a large offset and fails the same size test: 100
    // with base 200 gives FFFFFF00.
    const std::uint32_t offset = address - base;
    if (offset >= size) {
      return "Точка входа " + hex8(address) + " лежит вне образа (смещение " + hex8(offset) +
             ", а размер образа " + hex8(static_cast<std::uint32_t>(size)) + ")";
    }
    if (address % 2 != 0) {
      return "Точка входа " + hex8(address) + " нечётная: 68000 начинает команды с чётных адресов";
    }
  }
  return {};
}

std::string formatRegions(const std::vector<Region>& regions, MapFormat format) {
  std::string out;
  if (format == MapFormat::Text) out.append(kMapHeader).push_back('\n');
  for (const Region& region : regions) {
    if (format == MapFormat::Text) {
      out.append(hex8(region.start)).append("  ").append(hex8(region.end)).append("  ");
      out.append(kindName(region.kind)).push_back('\n');
    } else {
      // The ordered type keeps start, end, kind in the order they are set; the default json type
      // would sort the keys.
      nlohmann::ordered_json line;
      line["start"] = region.start;
      line["end"] = region.end;
      line["kind"] = kindName(region.kind);
      out.append(line.dump()).push_back('\n');
    }
  }
  return out;
}

std::variant<std::vector<Region>, std::string> parseRegions(std::string_view text) {
  std::vector<Region> out;
  std::size_t lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    const auto end = text.find('\n');
    std::string_view line = trimmed(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == '#' || line == kMapHeader) continue;
    // The form is chosen for each line by its first character, so one map may mix JSON and text
    // lines.
    const auto region = line.front() == '{' ? regionFromJson(line) : regionFromText(line);
    if (!region) {
      return "строка " + std::to_string(lineNumber) + ": неверная область " + quoted(line) +
             ": нужно {\"start\":0,\"end\":255,\"kind\":\"table\"} или «00000000  000000FF  "
             "table», вид code, table или data";
    }
    if (region->start > region->end) {
      return "строка " + std::to_string(lineNumber) + ": у области " + quoted(line) +
             " начало больше конца";
    }
    out.push_back(*region);
  }
  std::sort(out.begin(), out.end(),
            [](const Region& a, const Region& b) { return a.start < b.start; });
  // Once sorted by start, comparing neighbours is enough to find an overlap. Ends are inclusive:
  // 0-FF followed by 100-1FF passes, while a second region starting at FF is refused. Gaps are
  // allowed.
  for (std::size_t i = 1; i < out.size(); ++i) {
    if (out[i].start <= out[i - 1].end) {
      return "Области " + hex8(out[i - 1].start) + "-" + hex8(out[i - 1].end) + " и " +
             hex8(out[i].start) + "-" + hex8(out[i].end) + " перекрываются";
    }
  }
  return out;
}

std::string analysisSummary(const m68k::CodeMap& map, bool fromMapFile) {
  const std::string code = std::to_string(map.codeBytes()) + " из " + std::to_string(map.size()) +
                           " байт (" + percent(map.codeBytes(), map.size()) + ")";
  // Tested first, so for a map read from a file neither `sure` nor the number of entry points
  // affects the text.
  if (fromMapFile) return "По карте код: " + code;
  if (!map.sure) {
    return "Точек входа нет: код найден сплошным просмотром, " + code +
           "; ни одна ссылка не отмечена как надёжная";
  }
  return "Код: " + code + ", точек входа: " + std::to_string(map.seeds);
}

}  // namespace corvalis
