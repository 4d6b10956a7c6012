/*
 * Runs one named search with CliWindowOps standing in for the window, and turns its outcome into
 * an exit code. The list is printed first and saved after, so a failed print leaves no saved file
 * behind.
 */
#include "find_run.h"

#include <exception>

#include "cli_texts.h"
#include "cli_window_ops.h"
#include "image/saved_list.h"
#include "image/search_state.h"
#include "image/texts.h"
#include "image/user_error.h"
#include "search/searches.h"

namespace corvalis {

namespace {

// The list and its closing LF.
bool printList(std::FILE* stream, std::string_view list) {
  // The flush belongs to the test: a full disk may show up only when the buffered bytes are
  // written out.
  return std::fwrite(list.data(), 1, list.size(), stream) == list.size() &&
         std::fputc('\n', stream) != EOF && std::fflush(stream) == 0;
}

}  // namespace

int runFind(const FindArguments& args, std::FILE* out, std::FILE* messages) {
  // Built outside the try block so that the handler can still print through it.
  CliWindowOps ops(args.address, args.depth, args.reach, messages);
  try {
    const std::optional<SearchKind> kind = searchKindFromName(args.search);
    if (!kind) {
      ops.printLine(errorBoxText(texts::fill(cli_texts::kUnknownSearch, {args.search})));
      return kExitRefusedOrFailed;
    }
    SearchState state;
    if (!args.file.empty()) state.RomFileName = std::filesystem::path(args.file);
    const RunOutcome outcome = runSearch(*kind, state, ops);
    // Progress is cleared before the list or a later message goes out, also when the search did
    // not complete.
    ops.clearProgress();
    if (!outcome.completed) return kExitRefusedOrFailed;
    if (!printList(out, ops.list())) {
      ops.printLine(cli_texts::kListNotPrinted);
      return kExitRefusedOrFailed;
    }
    if (args.save) writeFileAtomically(*args.save, savedListBytes(ops.list()));
    return outcome.matches > 0 ? kExitFound : kExitNothingFound;
  } catch (...) {
    ops.printLine(userMessageForCurrentException());
  }
  return kExitRefusedOrFailed;
}

}  // namespace corvalis
