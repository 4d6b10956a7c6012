#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "refs.h"

namespace corvalis {

// The reference search's settings as a user types them: the command line's
// options and the web page's fields read the same way and are refused with
// the same messages.
struct RefsOptions {
  std::vector<OffsetRange> targets;  // already read: where they come from names their errors
  // Comma-separated names; none given: the default kinds; "" is refused,
  // as it names none.
  std::optional<std::string> kinds;
  std::string base = "0";           // hexadecimal; "-1C" is 1C below 0 (FFFFFFE4)
  std::vector<std::string> within;  // each a comma-separated list of ranges
  std::string align = "2";          // "1" or "2"
};

// The query the options ask for, or the message (Russian) that refuses them.
std::variant<RefsQuery, std::string> refsQueryFromOptions(const RefsOptions& options);

}  // namespace corvalis
