#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "layouts/layout.h"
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

// The plan for the image `layout` read, as corvalis-find repoint --layout
// makes it, or the one line refusing the request itself. A plan that
// refuses to be written carries its reason in plan.refusal.
std::variant<PageRepoint, std::string> planPageRepoint(const Layout& layout,
                                                       const RepointFields& fields);

// One file to hand to the browser, named after the input file it replaces
// or patches.
struct PageFile {
  std::string name;
  std::string bytes;
};

// "ips", "bps" or "image": the patch of each input file (`inputs`, named
// `names`) or its new file, in the layout it was read with (two for a
// pair); or the line saying why there are none.
std::variant<std::vector<PageFile>, std::string> pageDownloads(
    const Layout& layout, const std::vector<std::span<const std::uint8_t>>& inputs,
    const std::vector<std::string>& names, const RepointPlan& plan, const std::string& what);

}  // namespace corvalis::web
