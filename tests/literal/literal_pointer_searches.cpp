/*
 * Walks backwards from the target address two bytes at a time, looking for places whose stored
 * distance leads forward to that target. Each handler lets beginRun refuse the run first, then
 * works out for each position the distance it would have to hold, splits it into big-endian bytes
 * and compares these with the image. Matches are appended as they are found, nearest the target
 * first, and countMessage closes the run.
 */
#include "image/texts.h"
#include "literal_frame.h"
#include "literal_handlers.h"

namespace corvalis::literal {

using detail::Bar;
using detail::byteAt;
using detail::hex2;
using detail::hex8;

// Immediate append goes through the window's own append, which reads the
// caption, adds the line and sets the caption again, once per match.

LiteralRun Button5Click(SearchState& state, WindowOps& ops) {
  LiteralRun run;
  if (!detail::beginRun(state, ops)) return run;
  const auto image = state.RomData.bytes();
  const std::int64_t target = state.TargetAddress;
  const std::int64_t size = state.RomSize;

  std::int32_t count = 0;
  bool odd = target % 2 != 0;
  std::int32_t max = 0xFFFF;
  if (target < 0xFFFF) max = static_cast<std::int32_t>(target);
  Bar bar(ops, max);

  std::int64_t p = target;
  while (p >= 0) {
    ++run.passes;
    bar.step();
    if (target - p > 0xFFFF) break;
    // An odd target is aligned once, on the first pass: for 101 the scan reads address 100 and
    // seeks 1, then reads FE and seeks 3. p is at least 1 here, so it cannot go negative.
    if (odd) {
      odd = false;
      p -= 1;
    }
    const std::int64_t v = target - p;
    const std::int64_t high = v >> 8;
    const std::int64_t low = v % 256;
    if (p + 2 <= size && byteAt(image, p) == high && byteAt(image, p + 1) == low) {
      ++count;
      ops.appendToResultList("\n$ " + hex8(p) + "  (" + hex2(high) + " " + hex2(low) + ")");
    }
    p -= 2;
  }
  run.outcome = detail::countMessage(ops, count);
  return run;
}

LiteralRun Button6Click(SearchState& state, WindowOps& ops) {
  LiteralRun run;
  if (!detail::beginRun(state, ops)) return run;
  const auto image = state.RomData.bytes();
  const std::int64_t target = state.TargetAddress;
  const std::int64_t size = state.RomSize;

  std::int32_t count = 0;
  Bar bar(ops, state.TargetAddress);

  // Nothing is aligned here: an odd target is scanned at odd addresses, so v stays even.
  std::int64_t p = target;
  while (p >= 0) {
    ++run.passes;
    bar.step();
    const std::int64_t v = target - p;
    const std::int64_t high = v >> 16;
    const std::int64_t middle = (v >> 8) % 256;
    const std::int64_t low = v % 256;
    // A distance of 12346 is sought as 00 01 23 46. Past FFFFFF it no longer fits the three low
    // bytes, so nothing can match, yet the passes go on down to the lowest address and keep moving
    // the bar.
    if (v <= 0xFFFFFF && p + 4 <= size && byteAt(image, p) == 0x00 &&
        byteAt(image, p + 1) == high && byteAt(image, p + 2) == middle &&
        byteAt(image, p + 3) == low) {
      ++count;
      ops.appendToResultList("\n$ " + hex8(p) + "  (00 " + hex2(high) + " " + hex2(middle) + " " +
                             hex2(low) + ")");
    }
    p -= 2;
  }
  run.outcome = detail::countMessage(ops, count);
  return run;
}

LiteralRun Button1Click(SearchState& state, WindowOps& ops) {
  LiteralRun run;
  if (!detail::beginRun(state, ops)) return run;
  const auto image = state.RomData.bytes();
  const std::int64_t target = state.TargetAddress;
  const std::int64_t size = state.RomSize;

  std::int32_t count = 0;
  if (target % 2 != 0) ops.showMessage(texts::kOddTarget);
  std::int32_t max = 0xFFFF;
  if (target < 0xFFFF) max = static_cast<std::int32_t>(target);
  Bar bar(ops, max);

  std::int64_t i = target;
  while (i >= 0) {
    ++run.passes;
    bar.step();
    // The displacement counts from two bytes past the start of the call: for target 100, a call at
    // 0 holds FE. The first pass, at the target itself, gives -2 and is not compared.
    const std::int64_t d = target - i - 2;
    if (d > 0xFFFF) break;
    // A displacement of 0x8000 or more is a backward call on the 68000: it
    // cannot lead forward to the target, so it is never a match.
    if (d >= 0 && d <= 0x7FFF && i + 4 <= size) {
      const std::int64_t high = d >> 8;
      const std::int64_t low = d % 256;
      if (byteAt(image, i) == 0x61 && byteAt(image, i + 1) == 0x00 &&
          byteAt(image, i + 2) == high && byteAt(image, i + 3) == low) {
        ++count;
        ops.appendToResultList("\n$ " + hex8(i) + "  (61 00 " + hex2(high) + " " + hex2(low) + ")");
      }
    }
    i -= 2;
  }
  run.outcome = detail::countMessage(ops, count);
  return run;
}

}  // namespace corvalis::literal
