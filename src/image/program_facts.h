#pragma once

#include <string_view>

namespace corvalis {

// The program's version: the build's project version, shown by the about
// box and by corvalis-find --version.
std::string_view programVersion();

// What Edit2 (the depth, decimal) and Edit3 (the upward reach, hexadecimal)
// hold when the window opens; corvalis-find's defaults for the same fields.
inline constexpr std::string_view kStartDepthText = "40";
inline constexpr std::string_view kStartReachText = "18";

}  // namespace corvalis
