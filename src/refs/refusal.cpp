/*
 * Turns the parser's either-or result into a plain range, or throws its error text behind a
 * prefix.
 */
#include "refusal.h"

#include <variant>

namespace corvalis {

OffsetRange rangeOrRefuse(std::string_view text, std::string_view what) {
  auto parsed = parseOffsetRange(text);
  if (auto* error = std::get_if<std::string>(&parsed)) throw Refusal{std::string(what) + *error};
  return std::get<OffsetRange>(parsed);
}

}  // namespace corvalis
