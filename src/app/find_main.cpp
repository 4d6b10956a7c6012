// corvalis-find: the seven searches of the window, for scripts and batch
// work. It plays the window through the same engine: the same list on
// stdout, the same messages on stderr.

#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "cli_texts.h"
#include "find_run.h"
#include "free_command.h"
#include "image/program_facts.h"
#include "image/user_error.h"
#include "info_command.h"
#include "map_command.h"
#include "refs_command.h"
#include "repoint_command.h"
#include "search/searches.h"

namespace {

// The names the engine gives its searches, as CLI11 wants them.
std::vector<std::string> searchNames() {
  std::vector<std::string> names;
  names.reserve(corvalis::kAllSearchKinds.size());
  for (const corvalis::SearchKind kind : corvalis::kAllSearchKinds) {
    names.emplace_back(corvalis::searchKindName(kind));
  }
  return names;
}

std::string text(std::string_view view) {
  return std::string(view);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string_view(argv[1]) == "refs")
    return corvalis::runRefsCommand(argc - 1, argv + 1);
  if (argc >= 2 && std::string_view(argv[1]) == "free")
    return corvalis::runFreeCommand(argc - 1, argv + 1);
  if (argc >= 2 && std::string_view(argv[1]) == "repoint")
    return corvalis::runRepointCommand(argc - 1, argv + 1);
  if (argc >= 2 && std::string_view(argv[1]) == "info")
    return corvalis::runInfoCommand(argc - 1, argv + 1);
  if (argc >= 2 && std::string_view(argv[1]) == "map")
    return corvalis::runMapCommand(argc - 1, argv + 1);
  using namespace corvalis;
  try {
    FindArguments args;
    CLI::App app{text(cli_texts::kDescription), text(cli_texts::kProgramName)};
    app.set_version_flag("--version", text(cli_texts::kProgramName) + " " + text(programVersion()));
    app.add_option("SEARCH", args.search, text(cli_texts::kSearchHelp))
        ->required()
        ->check(CLI::IsMember(searchNames()));
    app.add_option("FILE", args.file, text(cli_texts::kFileHelp))->required();
    app.add_option("ADDRESS", args.address, text(cli_texts::kAddressHelp))->required();
    app.add_option("--depth", args.depth, text(cli_texts::kDepthHelp))->capture_default_str();
    app.add_option("--reach", args.reach, text(cli_texts::kReachHelp))->capture_default_str();
    app.add_option("--save", args.save, text(cli_texts::kSaveHelp));

    try {
      app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
      const int code = app.exit(error);
      return code == 0 ? 0 : kExitRefusedOrFailed;
    }
    return runFind(args, stdout, stderr);
  } catch (...) {
    // Setting up the parser can fail too (out of memory): one line, exit 2.
    const std::string message = userMessageForCurrentException();
    std::fprintf(stderr, "%s\n", message.c_str());
    return kExitRefusedOrFailed;
  }
}
