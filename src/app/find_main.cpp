// corvalis-find: the seven searches of the window, for scripts and batch
// work. It plays the window through the same engine: the same list on
// stdout, the same messages on stderr.

#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <string>

#include "cli_window_ops.h"
#include "image/saved_list.h"
#include "image/search_state.h"
#include "image/user_error.h"
#include "refs_command.h"
#include "search/searches.h"

namespace {

constexpr int kFound = 0;
constexpr int kNothingFound = 1;
constexpr int kRefusedOrFailed = 2;

struct Arguments {
  std::string search;
  std::string file;
  std::string address;
  std::string depth = "40";
  std::string reach = "18";
  std::optional<std::string> save;
};

// The list and its closing LF.
bool printList(std::FILE* stream, std::string_view list) {
  return std::fwrite(list.data(), 1, list.size(), stream) == list.size() &&
         std::fputc('\n', stream) != EOF && std::fflush(stream) == 0;
}

int run(const Arguments& args) {
  using namespace corvalis;
  CliWindowOps ops(args.address, args.depth, args.reach, stderr);
  try {
    SearchState state;
    state.RomFileName = std::filesystem::path(args.file);
    if (args.file.empty()) state.RomFileName.clear();
    const RunOutcome outcome = runSearch(*searchKindFromName(args.search), state, ops);
    ops.clearProgress();
    if (!outcome.completed) return kRefusedOrFailed;
    if (!printList(stdout, ops.list())) {
      ops.printLine("Не удалось вывести список указателей");
      return kRefusedOrFailed;
    }
    if (args.save) writeFileAtomically(*args.save, savedListBytes(ops.list()));
    return outcome.matches > 0 ? kFound : kNothingFound;
  } catch (const UserError& error) {
    ops.printLine(errorBoxText(error.what()));
  } catch (const std::bad_alloc&) {
    ops.printLine(errorBoxText("Не хватает памяти"));
  }
  return kRefusedOrFailed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string_view(argv[1]) == "refs")
    return corvalis::runRefsCommand(argc - 1, argv + 1);
  Arguments args;
  CLI::App app{
      "Lists the stored references (pointers) that lead to ADDRESS in a Motorola 68000 image.\n"
      "Prints the result list on stdout and every message on stderr.\n"
      "Exit code: 0 with matches, 1 with none, 2 when the run was refused or failed.",
      "corvalis-find"};
  app.set_version_flag("--version", std::string("corvalis-find ") + CORVALIS_VERSION);
  app.add_option("SEARCH", args.search,
                 "disp16, disp32 (displacement), call (BSR.W), up16, up32 (relative upward), "
                 "down16, down32 (relative downward)")
      ->required()
      ->check(CLI::IsMember({"disp16", "disp32", "call", "up16", "up32", "down16", "down32"}));
  app.add_option("FILE", args.file, "The image to search (read only, never written)")->required();
  app.add_option("ADDRESS", args.address, "Target offset in the file, hexadecimal, no prefix")
      ->required();
  app.add_option("--depth", args.depth, "Depth: entries a relative search examines (decimal)")
      ->capture_default_str();
  app.add_option("--reach", args.reach, "Upward reach of down32 (hexadecimal)")
      ->capture_default_str();
  app.add_option("--save", args.save,
                 "Also write the list to this file (Windows-1251, CR LF line ends)");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int code = app.exit(error);
    return code == 0 ? 0 : kRefusedOrFailed;
  }
  return run(args);
}
