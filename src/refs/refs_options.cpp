// The reference search's settings read from their texts.

#include "refs_options.h"

namespace corvalis {

namespace {

std::vector<std::string_view> splitOnCommas(std::string_view text) {
  std::vector<std::string_view> out;
  for (;;) {
    const auto comma = text.find(',');
    out.push_back(text.substr(0, comma));
    if (comma == std::string_view::npos) return out;
    text.remove_prefix(comma + 1);
  }
}

// A message from parsing, thrown to the one catch below.
struct Refusal {
  std::string message;
};

OffsetRange rangeOrRefuse(std::string_view text, std::string_view what) {
  auto parsed = parseOffsetRange(text);
  if (auto* error = std::get_if<std::string>(&parsed)) throw Refusal{std::string(what) + *error};
  return std::get<OffsetRange>(parsed);
}

RefsQuery queryFrom(const RefsOptions& options) {
  RefsQuery query;
  query.targets = options.targets;
  if (query.targets.empty()) throw Refusal{"Не указано ни одной цели"};

  if (!options.kinds.empty()) {
    query.kinds = RefKinds();
    for (const std::string_view name : splitOnCommas(options.kinds)) {
      const auto kind = refKindFromName(name);
      if (!kind) {
        throw Refusal{"Неизвестный вид ссылок «" + std::string(name) +
                      "»: допустимы abs32, abs24, absw, pc, branch, disp16, disp32"};
      }
      query.kinds = query.kinds.with(*kind);
    }
  }
  if (options.base.find('-') != std::string::npos) {
    throw Refusal{"Неверная база «" + options.base + "»: нужно одно шестнадцатеричное число"};
  }
  query.base = rangeOrRefuse(options.base, "База: ").first;
  for (const std::string& text : options.within) {
    for (const std::string_view range : splitOnCommas(text)) {
      query.within.push_back(rangeOrRefuse(range, "Область поиска: "));
    }
  }
  if (options.align != "1" && options.align != "2") {
    throw Refusal{"Неверное выравнивание «" + options.align + "»: допустимы 1 и 2"};
  }
  query.align = options.align == "1" ? 1 : 2;
  return query;
}

}  // namespace

std::variant<RefsQuery, std::string> refsQueryFromOptions(const RefsOptions& options) {
  try {
    return queryFrom(options);
  } catch (const Refusal& refusal) {
    return refusal.message;
  }
}

}  // namespace corvalis
