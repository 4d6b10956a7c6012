#pragma once

// The options that steer the code analysis, shared by `refs` and `map`:
// --entry, --entries and (for refs) --map, and the code map they lead to.

#include <CLI/CLI.hpp>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "m68k/code_map.h"

namespace corvalis {

struct AnalysisArguments {
  std::vector<std::string> entries;        // each ADDR[,ADDR...]
  std::optional<std::string> entriesFile;  // one address a line
  std::optional<std::string> mapFile;      // regions that replace the analysis
  // Image offsets where the file itself says code starts (an executable's
  // entry point): seeds beside the user's.
  std::vector<std::uint32_t> fileEntries;
};

void addAnalysisOptions(CLI::App& app, AnalysisArguments& args, bool withMapFile);

// "1C", or "-1C" for 2^32 - 0x1C: the 68000 address of the image's first
// byte. The refusing message otherwise.
std::variant<std::uint32_t, std::string> parseBaseAddress(const std::string& text);

// The code map of `image`: read from the map file, or found by analysis
// from the seeds. The refusing message when an entry or the map is bad.
std::variant<m68k::CodeMap, std::string> codeMapFor(std::span<const std::uint8_t> image,
                                                    std::uint32_t base,
                                                    const AnalysisArguments& args);

// The same with every argument and file read and checked now, and the map
// made when the work returned is called: the analysis may then run beside
// the scan. `image` must outlive the work.
using CodeMapWork = std::function<m68k::CodeMap()>;
std::variant<CodeMapWork, std::string> plannedCodeMap(std::span<const std::uint8_t> image,
                                                      std::uint32_t base,
                                                      const AnalysisArguments& args);

}  // namespace corvalis
