#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace corvalis {

// A refusal of a subcommand: one line on stderr, exit 2, nothing written.
struct CommandRefusal {
  std::string message;
};

// CLI11's complaints, in the program's language.
std::string commandArgumentError(const CLI::ParseError& error);

// One hexadecimal number, no prefix, at most FFFFFFFF; refused with
// `what` naming the field.
std::uint32_t hexOrRefuse(std::string_view text, std::string_view what);

// Refuses an output path that is the input file itself (by the file
// system's identity, whatever the spelling) or whose folder is missing.
void checkOutputPath(const std::filesystem::path& output, const std::filesystem::path& input);

}  // namespace corvalis
