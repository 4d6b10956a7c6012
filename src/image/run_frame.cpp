/*
 * Carries the steps around a search: beginSearchRun loads the image and tells whether to go on,
 * readDepth and readReach turn window fields into numbers, a ProgressDriver moves the bar, and
 * finishSearchRun reports the count. All of them reach the user through WindowOps.
 */
#include "run_frame.h"

#include <algorithm>
#include <string>

#include "conversions.h"
#include "texts.h"
#include "user_error.h"

namespace corvalis {

bool beginSearchRun(SearchState& state, WindowOps& ops) {
  PrepareSearch(state, ops);
  ops.setProgressPosition(0);
  // TargetRejected can be left from an earlier run when PrepareSearch returns early, but another
  // flag is then already set.
  return state.NoFileChosen == 0 && state.FileUnreadable == 0 && state.TargetRejected == 0;
}

RunOutcome finishSearchRun(WindowOps& ops, std::int32_t matches) {
  if (matches == 0) {
    ops.showMessage(texts::kNothingFound);
  } else {
    ops.showMessage(std::string(texts::kFoundPrefix) + IntToStr(matches));
  }
  return RunOutcome{true, matches};
}

std::int32_t readDepth(WindowOps& ops, std::int32_t bound) {
  if (ops.depthText().empty()) ops.setDepthText("1");
  std::int32_t depth = StrToInt(ops.depthText());
  if (depth <= 0) depth = 1;
  if (depth > bound) {
    ops.setDepthText(IntToStr(bound));
    depth = bound;
    ops.showMessage(texts::kDepthClamped);
  }
  return depth;
}

std::int32_t readReach(WindowOps& ops) {
  if (ops.reachText().empty()) ops.setReachText("1");
  const std::string text = ops.reachText();
  const std::int32_t reach = StrToInt("0x" + text);
  if (reach < 0) {
    throw UserError(texts::fill(texts::kNegativeReach, {text}));
  }
  return reach;
}

ProgressDriver::ProgressDriver(WindowOps& ops, std::int32_t max)
    : ops_(ops), max_(max), step_(std::max(1, max / 100)) {
  ops_.setProgressMax(max_);
}

std::int32_t ProgressDriver::positionAfter(std::int64_t passes) const {
  // Doubled and capped in 64 bits, so a large pass count cannot overflow before the cast.
  return static_cast<std::int32_t>(std::min<std::int64_t>(max_, 2 * passes));
}

void ProgressDriver::passesDone(std::int64_t passes) {
  const std::int32_t position = positionAfter(passes);
  // With max 1000 the step is 10: passes reported one by one reach the window every fifth time.
  if (position - shown_ >= step_) {
    shown_ = position;
    ops_.setProgressPosition(position);
  }
}

void ProgressDriver::show(std::int64_t passes) {
  const std::int32_t position = positionAfter(passes);
  if (position != shown_) {
    shown_ = position;
    ops_.setProgressPosition(position);
  }
}

}  // namespace corvalis
