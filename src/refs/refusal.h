#pragma once

#include <string>
#include <string_view>

#include "refs.h"

namespace corvalis {

// A message (Russian) that refuses what the user typed, thrown to the one
// catch of whatever reads it.
struct Refusal {
  std::string message;
};

// The offset or range `text` names; else throws a Refusal: `what`, then the
// parser's message.
OffsetRange rangeOrRefuse(std::string_view text, std::string_view what = {});

}  // namespace corvalis
