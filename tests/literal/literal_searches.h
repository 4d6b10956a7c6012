#pragma once

#include <cstdint>

#include "image/run_frame.h"
#include "image/search_state.h"
#include "image/window_ops.h"
#include "search/searches.h"

namespace corvalis::literal {

// What one literal run did, besides what it showed in the window.
struct LiteralRun {
  RunOutcome outcome;
  std::int64_t passes = 0;  // passes of the scan loop, the one that stops included
  std::int32_t depth = 0;   // the depth the passes used (relative searches)
  std::int32_t reach = 0;   // the upward reach the passes used (Button10)
};

// One search run written out pass by pass: the same loops, the same bar
// moves, field reads and messages as the buttons' click handlers. Errors the
// user caused escape as UserError, as from corvalis::runSearch.
LiteralRun runSearch(SearchKind kind, SearchState& state, WindowOps& ops);

}  // namespace corvalis::literal
