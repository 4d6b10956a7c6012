#pragma once

#include <CLI/CLI.hpp>
#include <csignal>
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

// While it lives, a mapped image cut short under the run (another program
// truncating the file, a failing disk) ends the process with one clear line
// and exit 2 instead of a crash; nothing has been written by then.
class MappedImageGuard {
 public:
  MappedImageGuard();
  MappedImageGuard(const MappedImageGuard&) = delete;
  MappedImageGuard& operator=(const MappedImageGuard&) = delete;
  ~MappedImageGuard();

 private:
  struct sigaction previous_ {};
};

}  // namespace corvalis
