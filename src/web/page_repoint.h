#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "patch/repoint_plan.h"

namespace corvalis::web {

// The "Перенести" panel's fields as the page sends them; the names are
// corvalis-find repoint's options.
struct RepointFields {
  std::string block;
  std::string dest;
  bool copy = false;
  std::string kinds;  // comma-separated; the page always sends some
  std::string base;
  std::string where;  // the places accepted without being sure; may be none
  bool skipUnsure = false;
  bool force = false;
  std::string fill;
};

struct PageRepoint {
  RepointPlan plan;
  std::string text;     // the plan as corvalis-find repoint prints it
  std::string verdict;  // the last line: what may be written, or why not
};

// The plan for `image` (the file as it stands, as the command line reads
// it), or the one line refusing the request itself. A plan that refuses to
// be written carries its reason in plan.refusal.
std::variant<PageRepoint, std::string> planPageRepoint(std::span<const std::uint8_t> image,
                                                       const RepointFields& fields);

// The IPS (or BPS) patch from `image` to the plan's image, or the line
// saying why there is none.
struct PagePatch {
  std::string bytes;
  std::string error;
};
PagePatch pagePatch(std::span<const std::uint8_t> image, const RepointPlan& plan, bool bps);

}  // namespace corvalis::web
