#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "image/run_frame.h"
#include "image/search_state.h"
#include "image/window_ops.h"
#include "literal_searches.h"

// The steps every literal handler shares. Kept apart from the engine's own
// frame helpers so that the oracle checks them instead of reusing them.
namespace corvalis::literal::detail {

// PrepareSearch, the bar back to 0, and the refusal test: false when the
// run ends here.
bool beginRun(SearchState& state, WindowOps& ops);

// The count message, the last thing a completed run shows.
RunOutcome countMessage(WindowOps& ops, std::int32_t count);

// ProgressBar1 as the handlers drive it: Max once, then every pass reads the
// Position back and sets it 2 higher, the bar holding it at Max.
class Bar {
 public:
  Bar(WindowOps& ops, std::int32_t max);
  void step();

 private:
  WindowOps& ops_;
  std::int32_t max_;
  std::int32_t position_ = 0;  // the frame has just set it to 0
};

// Edit2 read as the relative searches read it; a depth above `bound` is
// written back as `bound` with the warning.
std::int32_t readDepthField(WindowOps& ops, std::int64_t bound);

// The image's byte at `index`, or -1 where the image has none: a comparison
// with -1 always fails, so nothing outside the image is read.
int byteAt(std::span<const std::uint8_t> image, std::int64_t index);

std::string hex8(std::int64_t value);
std::string hex2(std::int64_t value);

}  // namespace corvalis::literal::detail
