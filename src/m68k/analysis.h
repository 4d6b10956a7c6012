#pragma once

// Telling code from data in a 68000 image. From the seeds (the vector table
// the image starts with, and the entry points a user names), recursive
// descent finds the code; then the places that pointers in tables and in
// code operands lead to become new seeds where a routine plausibly starts,
// until nothing new is reached. With no seed at all, a linear sweep finds
// what looks like code, and nothing it finds is certain.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "code_map.h"

namespace corvalis::m68k {

struct AnalysisOptions {
  std::uint32_t base = 0;              // the 68000 address of offset 0
  std::vector<std::uint32_t> entries;  // 68000 addresses where code starts
  // Images from this size on are analysed on two threads where parts of the
  // work allow it; the map is the same either way.
  std::size_t secondThreadFrom = std::size_t{8} << 20;
};

CodeMap analyseCode(std::span<const std::uint8_t> image, const AnalysisOptions& options);

// The map a user wrote (or edited): its regions win. Instructions are
// decoded from the start of each code region.
CodeMap codeMapFromRegions(std::span<const std::uint8_t> image, const std::vector<Region>& regions);

}  // namespace corvalis::m68k
