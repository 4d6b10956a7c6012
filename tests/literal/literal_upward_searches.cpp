/*
 * Looks for offset tables lying before the target: an entry matches when it holds the distance
 * from the table's base to the target. The outer loop moves the base back two bytes per pass, and
 * the inner loop walks the entries from that base towards the target, stopping after the depth
 * read from the window. Button7Click gathers its lines and sets the list once at the end, while
 * Button8Click appends each match at once.
 */
#include <string>

#include "literal_frame.h"
#include "literal_handlers.h"

namespace corvalis::literal {

using detail::Bar;
using detail::byteAt;
using detail::hex2;
using detail::hex8;

// The sought bytes come from shifts here; the handlers wrote v in hexadecimal
// and read each digit pair back, which gives the same bytes for every v the
// passes can seek.

LiteralRun Button7Click(SearchState& state, WindowOps& ops) {
  LiteralRun run;
  if (!detail::beginRun(state, ops)) return run;
  const auto image = state.RomData.bytes();
  const std::int64_t target = state.TargetAddress;

  std::int32_t count = 0;
  std::int32_t max = 0xFFFF;
  if (target < 0xFFFF) max = static_cast<std::int32_t>(target);
  Bar bar(ops, max);
  std::string working = ops.resultList();

  // Taking the parity off the base and adding it to v keeps the base even and v equal to target -
  // base: for target 101, k = 2 gives base FE and v = 3.
  const std::int64_t a = target % 2;
  for (std::int64_t k = 0; k <= 0xFFFE; k += 2) {
    ++run.passes;
    bar.step();
    if (target - k < 0) break;
    const std::int64_t v = k + a;
    const std::int64_t high = v >> 8;
    const std::int64_t low = v % 256;
    // Edit2 is read afresh at every pass.
    const std::int32_t depth = detail::readDepthField(ops, target);
    run.depth = depth;

    const std::int64_t base = target - k - a;
    std::int64_t e = base;
    std::int64_t entries = 0;
    while (e < target) {
      ++entries;
      if (entries > depth) break;
      if (byteAt(image, e) == high && byteAt(image, e + 1) == low) {
        ++count;
        working +=
            "\n$ " + hex8(base) + "  =>  $ " + hex8(e) + "  (" + hex2(high) + " " + hex2(low) + ")";
      }
      e += 2;
    }
  }
  // If a depth read throws midway, this line is not reached and the matches gathered so far are
  // not shown.
  ops.setResultList(working);
  run.outcome = detail::countMessage(ops, count);
  return run;
}

LiteralRun Button8Click(SearchState& state, WindowOps& ops) {
  LiteralRun run;
  if (!detail::beginRun(state, ops)) return run;
  const auto image = state.RomData.bytes();
  const std::int64_t target = state.TargetAddress;
  const std::int64_t size = state.RomSize;

  std::int32_t count = 0;
  Bar bar(ops, state.TargetAddress);

  const std::int64_t a = target % 2;
  // The limit keeps v at or below 3FFFFF, so b1 never exceeds 3F. The bar's maximum is the whole
  // target, so above 400000 the loop ends before the bar is full.
  for (std::int64_t k = 0; k <= 0x3FFFFE; k += 2) {
    ++run.passes;
    bar.step();
    if (target - k < 0) break;
    const std::int64_t v = k + a;
    const std::int64_t b1 = (v >> 16) % 256;
    const std::int64_t b2 = (v >> 8) % 256;
    const std::int64_t b3 = v % 256;
    const std::int32_t depth = detail::readDepthField(ops, target);
    run.depth = depth;

    const std::int64_t base = target - k - a;
    std::int64_t e = base;
    std::int64_t entries = 0;
    while (e < target) {
      ++entries;
      if (entries > depth) break;
      // e stays below the target, but its four bytes may run past it, so the end of the image is
      // checked as well.
      if (e + 4 <= size && byteAt(image, e) == 0x00 && byteAt(image, e + 1) == b1 &&
          byteAt(image, e + 2) == b2 && byteAt(image, e + 3) == b3) {
        ++count;
        ops.appendToResultList("\n$ " + hex8(base) + "  =>  $ " + hex8(e) + "  (00 " + hex2(b1) +
                               " " + hex2(b2) + " " + hex2(b3) + ")");
      }
      e += 2;
    }
  }
  run.outcome = detail::countMessage(ops, count);
  return run;
}

}  // namespace corvalis::literal
