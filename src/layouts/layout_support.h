#pragma once

// What the layout readers share: numbers in their messages, and the list of
// formats auto tries.

#include <cstdint>
#include <string>

#include "layout.h"

namespace corvalis {

// Offsets in messages are hexadecimal, as the user types them; sizes decimal.
std::string hexText(std::uint64_t value);

extern const LayoutFormat kRawFormat;
extern const LayoutFormat kSmdFormat;
extern const LayoutFormat kSwapFormat;
extern const LayoutFormat kPairFormat;
extern const LayoutFormat kPrgFormat;
extern const LayoutFormat kHunkFormat;

}  // namespace corvalis
