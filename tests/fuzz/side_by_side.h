#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "fuzz_input.h"
#include "image/search_state.h"
#include "recording_window_ops.h"
#include "search/searches.h"

namespace corvalis::fuzz {

// One front end's view of a search: its window, its search state, and how
// the latest run ended.
struct Side {
  testing::RecordingWindowOps ops;
  SearchState state;
  RunOutcome outcome;
  std::optional<std::string> error;  // the UserError's text, when one escaped
};

// The product and the literal searches, each with a window of its own filled
// with the same field texts and the same chosen file.
class SideBySide {
 public:
  SideBySide(const FuzzCase& input, const std::filesystem::path& image);

  // Runs `kind` on both sides. Returns a description of every way the two
  // disagree, or an empty text when they agree.
  std::string run(SearchKind kind);

 private:
  Side product_;
  Side literal_;
};

}  // namespace corvalis::fuzz
