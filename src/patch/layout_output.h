#pragma once

// What a repointing writes when the input was read through a layout: the
// new files in that same layout (two for a pair), and a patch of each input
// file, so the patch applies to the file the user holds.

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "layouts/layout.h"
#include "layouts/layout_encode.h"

namespace corvalis {

// The new files for the plan's `image`, one per input file (`original` is
// the first, whose SMD header is kept), or the Russian line refusing an
// executable's layout.
std::variant<std::vector<FileBytes>, std::string> newLayoutFiles(
    LayoutKind kind, std::span<const std::uint8_t> image, std::span<const std::uint8_t> original);

// Why an executable's layout cannot be written back (Russian).
std::string layoutNotWritable(LayoutKind kind);

// The IPS (or BPS) patch of each input file to its new file, or the line
// saying IPS cannot describe one of them.
std::variant<std::vector<std::string>, std::string> layoutPatches(
    const std::vector<std::span<const std::uint8_t>>& inputs, const std::vector<FileBytes>& outputs,
    bool bps);

}  // namespace corvalis
