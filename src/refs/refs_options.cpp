// The reference search's settings read from their texts.

#include "refs_options.h"

#include "comma_list.h"
#include "refusal.h"

namespace corvalis {

namespace {

// "1C", or "-1C" for the address 1C below 0, FFFFFFE4: the 68000 computes
// addresses modulo 2^32, and a file often starts a header's length before
// the address its code is linked at.
std::uint32_t baseOrRefuse(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  const bool negative = first != std::string_view::npos && text[first] == '-';
  if (negative) text.remove_prefix(first + 1);
  if (text.find('-') != std::string_view::npos) {
    throw Refusal{"Неверная база «" + std::string(negative ? "-" : "") + std::string(text) +
                  "»: нужно одно шестнадцатеричное число"};
  }
  const std::uint32_t value = rangeOrRefuse(text, "База: ").first;
  return negative ? 0u - value : value;
}

RefsQuery queryFrom(const RefsOptions& options) {
  RefsQuery query;
  query.targets = options.targets;
  if (query.targets.empty()) throw Refusal{"Не указано ни одной цели"};

  if (options.kinds) {
    if (options.kinds->empty()) throw Refusal{"Не выбран ни один вид ссылок"};
    query.kinds = RefKinds();
    for (const std::string_view name : splitOnCommas(*options.kinds)) {
      const auto kind = refKindFromName(name);
      if (!kind) {
        throw Refusal{"Неизвестный вид ссылок «" + std::string(name) +
                      "»: допустимы abs32, abs24, absw, pc, branch, disp16, disp32"};
      }
      query.kinds = query.kinds.with(*kind);
    }
  }
  query.base = baseOrRefuse(options.base);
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
