/*
 * Cuts a text at its commas into views of the caller's buffer, which must outlive the result.
 */
#include "comma_list.h"

namespace corvalis {

std::vector<std::string_view> splitOnCommas(std::string_view text) {
  std::vector<std::string_view> out;
  for (;;) {
    const auto comma = text.find(',');
    out.push_back(text.substr(0, comma));
    if (comma == std::string_view::npos) return out;
    text.remove_prefix(comma + 1);
  }
}

}  // namespace corvalis
