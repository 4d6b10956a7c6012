/*
 * Fills message patterns in one pass from left to right, so a "{}" inside an inserted value stays
 * as it is.
 */
#include "texts.h"

namespace corvalis::texts {

std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values) {
  constexpr std::string_view kMark = "{}";
  std::string text;
  const auto* value = values.begin();
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = pattern.find(kMark, from);
    // Marks without a value stay in the text; surplus values are ignored.
    if (at == std::string_view::npos || value == values.end()) break;
    text.append(pattern.substr(from, at - from));
    text.append(*value++);
    from = at + kMark.size();
  }
  text.append(pattern.substr(from));
  return text;
}

}  // namespace corvalis::texts
