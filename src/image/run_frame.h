#pragma once

#include <cstdint>
#include <string_view>

#include "search_state.h"
#include "window_ops.h"

namespace corvalis {

// How a search run ended when no error escaped it.
struct RunOutcome {
  bool completed = false;    // reached its count message
  std::int32_t matches = 0;  // lines it added
};

// Prepares the run and resets the bar; false when the run must end here
// (no file, unreadable file, refused address).
bool beginSearchRun(SearchState& state, WindowOps& ops);

// Shows the count message, the last thing every completed run does.
RunOutcome finishSearchRun(WindowOps& ops, std::int32_t matches);

// Reads the depth from Edit2: an empty field becomes "1", zero or less is
// taken as 1, and a depth above `bound` is written back as `bound` with a
// warning.
std::int32_t readDepth(WindowOps& ops, std::int32_t bound);

// Reads the upward reach from Edit3 as hexadecimal: an empty field becomes
// "1". A negative reach cannot be the bar's maximum and throws UserError.
std::int32_t readReach(WindowOps& ops);

// Drives ProgressBar1 for one run: every pass moves the bar by 2, held at
// Max, but the window is told only when the bar moves by about 1%.
class ProgressDriver {
 public:
  ProgressDriver(WindowOps& ops, std::int32_t max);
  void passesDone(std::int64_t passes);
  // Moves the bar to where `passes` passes leave it, however small the move.
  void show(std::int64_t passes);

 private:
  std::int32_t positionAfter(std::int64_t passes) const;

  WindowOps& ops_;
  std::int32_t max_;
  std::int32_t step_;
  std::int32_t shown_ = 0;
};

}  // namespace corvalis
