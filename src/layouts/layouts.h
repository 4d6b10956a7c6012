#pragma once

// Choosing a layout: the one asked for, or under auto the first format
// whose marks the file carries and which then reads; else the file as it
// stands.

#include <optional>
#include <string>
#include <variant>

#include "layout.h"

namespace corvalis {

struct ChosenLayout {
  std::unique_ptr<Layout> layout;
  // Under auto, why a format the file looked like was not taken; else empty.
  std::string note;
};

// `asked`: none for auto. A second file (input.oddName not empty) means a
// pair. Refusals are one Russian line naming the file.
std::variant<ChosenLayout, std::string> chooseLayout(const LayoutInput& input,
                                                     std::optional<LayoutKind> asked);

// "SMD: заголовок копировщика": the line that says which layout is used and
// why; empty for raw.
std::string layoutLine(const Layout& layout);

// The layout's name as the user reads it: "SMD", "PRG", "hunk"...
std::string_view layoutTitle(LayoutKind kind);

}  // namespace corvalis
