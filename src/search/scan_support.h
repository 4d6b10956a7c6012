#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "image/big_endian.h"
#include "scans.h"

// Helpers shared by the scans; not part of the search layer's interface.
namespace corvalis::scan_support {

using corvalis::long32;
using corvalis::word16;

// The stored values of the relative searches: a big-endian word, or a long
// whose first byte is 00. `read` fails on a long that is not of that form.
struct StoredWord {
  static constexpr std::int64_t kBytes = 2;
  static bool read(const std::uint8_t* at, std::int64_t& value) {
    value = word16(at);
    return true;
  }
};

struct StoredLong {
  static constexpr std::int64_t kBytes = 4;
  static bool read(const std::uint8_t* at, std::int64_t& value) {
    const std::uint32_t stored = long32(at);
    value = stored;
    return stored <= 0xFFFFFF;
  }
};

// The passes of a relative search whose offsets run 0, 2, ... below
// `offsetLimit` and stop, with one more pass, at the first offset past the
// target.
inline std::int64_t relativePasses(std::int64_t target, std::int64_t offsetLimit) {
  const std::int64_t withinLimit = (offsetLimit + 1) / 2;
  const std::int64_t upToTarget = target / 2 + 1;
  return withinLimit <= upToTarget ? withinLimit : upToTarget + 1;
}

// Reports progress as the share of `passes` matching the share of the work
// done, in chunks of work large enough to cost nothing.
class ChunkedProgress {
 public:
  static constexpr std::int64_t kChunk = 1 << 18;

  ChunkedProgress(const PassProgress& progress, std::int64_t passes, std::int64_t work)
      : progress_(progress), passes_(passes), work_(std::max<std::int64_t>(work, 1)) {}

  void at(std::int64_t done) const {
    if (progress_) progress_(passes_ * std::min(done, work_) / work_);
  }
  void finish() const {
    if (progress_) progress_(passes_);
  }

 private:
  const PassProgress& progress_;
  std::int64_t passes_;
  std::int64_t work_;
};

}  // namespace corvalis::scan_support
