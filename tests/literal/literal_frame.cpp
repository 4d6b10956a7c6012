/*
 * Brackets a literal search run and gives the scan loops their shared tools. beginRun has to come
 * first, since Bar counts from the 0 it sets, and countMessage closes a run that was not refused.
 * In between, byteAt feeds the comparisons, and hex8 and hex2 format the match lines.
 */
#include "literal_frame.h"

#include "image/conversions.h"
#include "image/texts.h"

namespace corvalis::literal::detail {

bool beginRun(SearchState& state, WindowOps& ops) {
  PrepareSearch(state, ops);
  ops.setProgressPosition(0);
  if (state.NoFileChosen != 0) return false;
  if (state.FileUnreadable != 0) return false;
  if (state.TargetRejected != 0) return false;
  return true;
}

RunOutcome countMessage(WindowOps& ops, std::int32_t count) {
  if (count == 0) {
    ops.showMessage(texts::kNothingFound);
  } else {
    ops.showMessage(std::string(texts::kFoundPrefix) + IntToStr(count));
  }
  return RunOutcome{true, count};
}

Bar::Bar(WindowOps& ops, std::int32_t max) : ops_(ops), max_(max) {
  ops_.setProgressMax(max_);
}

void Bar::step() {
  std::int32_t next = position_ + 2;
  // With a maximum of 5 the positions go 2, 4, 5, 5, so an odd maximum is still reached exactly.
  if (next > max_) next = max_;
  position_ = next;
  ops_.setProgressPosition(position_);
}

std::int32_t readDepthField(WindowOps& ops, std::int64_t bound) {
  if (ops.depthText().empty()) ops.setDepthText("1");
  std::int64_t depth = StrToInt(ops.depthText());
  if (depth <= 0) depth = 1;
  // Tested after the rise to 1, so a bound of 0 gives depth 0 and the scans compare no entry.
  if (depth > bound) {
    ops.setDepthText(IntToStr(bound));
    depth = bound;
    ops.showMessage(texts::kDepthClamped);
  }
  return static_cast<std::int32_t>(depth);
}

int byteAt(std::span<const std::uint8_t> image, std::int64_t index) {
  if (index < 0 || static_cast<std::uint64_t>(index) >= image.size()) return -1;
  return image[static_cast<std::size_t>(index)];
}

std::string hex8(std::int64_t value) {
  return IntToHex(value, 8);
}
std::string hex2(std::int64_t value) {
  return IntToHex(value, 2);
}

}  // namespace corvalis::literal::detail
