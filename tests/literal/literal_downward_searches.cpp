#include <string>

#include "image/conversions.h"
#include "image/user_error.h"
#include "literal_frame.h"
#include "literal_handlers.h"

namespace corvalis::literal {

using detail::Bar;
using detail::byteAt;
using detail::hex2;
using detail::hex8;

// As upward, the sought bytes come from shifts instead of the hexadecimal
// text round trip: the same bytes for every v the passes seek.

LiteralRun Button9Click(SearchState& state, WindowOps& ops) {
  LiteralRun run;
  if (!detail::beginRun(state, ops)) return run;
  const auto image = state.RomData.bytes();
  const std::int64_t target = state.TargetAddress;
  const std::int64_t size = state.RomSize;

  std::int32_t count = 0;
  std::int32_t max = 0xFFFF;
  if (target < 0xFFFF) max = static_cast<std::int32_t>(target);
  Bar bar(ops, max);
  std::string working = ops.resultList();
  // Read once per run, bounded by the target like the upward searches.
  const std::int32_t depth = detail::readDepthField(ops, target);
  run.depth = depth;

  const std::int64_t a = target % 2;
  for (std::int64_t k = 0; k <= 0xFFFE; k += 2) {
    ++run.passes;
    bar.step();
    if (target - k < 0) break;
    const std::int64_t v = k + a;
    const std::int64_t high = v >> 8;
    const std::int64_t low = v % 256;

    const std::int64_t base = target - k - a;
    std::int64_t e = target - a;
    std::int64_t entries = 0;
    while (e < target + 0xFFFF) {
      ++entries;
      if (entries > depth) break;
      if (e >= size) break;
      if (byteAt(image, e) == high && byteAt(image, e + 1) == low) {
        ++count;
        working +=
            "\n$ " + hex8(base) + "  =>  $ " + hex8(e) + "  (" + hex2(high) + hex2(low) + ")";
      }
      e += 2;
    }
  }
  ops.setResultList(working);
  run.outcome = detail::countMessage(ops, count);
  return run;
}

LiteralRun Button10Click(SearchState& state, WindowOps& ops) {
  LiteralRun run;
  if (!detail::beginRun(state, ops)) return run;
  const auto image = state.RomData.bytes();
  const std::int64_t target = state.TargetAddress;
  const std::int64_t size = state.RomSize;

  std::int32_t count = 0;
  std::string working = ops.resultList();
  // Bounded by the room from the target to the end of the image.
  const std::int32_t depth = detail::readDepthField(ops, size - target);
  run.depth = depth;

  if (ops.reachText().empty()) ops.setReachText("1");
  const std::string reachText = ops.reachText();
  const std::int32_t reach = StrToInt("0x" + reachText);
  // A negative reach cannot be the bar's maximum: refuse it before any pass.
  if (reach < 0) {
    throw UserError("The upward reach " + reachText + " is negative (80000000 or more)");
  }
  run.reach = reach;

  std::int32_t max = reach;
  if (target < reach) max = static_cast<std::int32_t>(target);
  Bar bar(ops, max);

  const std::int64_t a = target % 2;
  for (std::int64_t k = 0; k < reach; k += 2) {
    ++run.passes;
    bar.step();
    if (target - k < 0) {
      ops.showMessage(IntToStr(target - k));
      break;
    }
    const std::int64_t v = k + a;
    const std::int64_t b1 = (v >> 16) % 256;
    const std::int64_t b2 = (v >> 8) % 256;
    const std::int64_t b3 = v % 256;

    const std::int64_t base = target - k - a;
    std::int64_t e = target - a;
    std::int64_t entries = 0;
    while (e < target + 0x400000) {
      ++entries;
      if (entries > depth) break;
      if (e >= size) break;
      // Offset 0 is never compared, though its entries are counted.
      if (k != 0 && v <= 0xFFFFFF && e + 4 <= size && byteAt(image, e) == 0x00 &&
          byteAt(image, e + 1) == b1 && byteAt(image, e + 2) == b2 && byteAt(image, e + 3) == b3) {
        ++count;
        working += "\n$ " + hex8(base) + "  =>  $ " + hex8(e) + "  (00 " + hex2(b1) + " " +
                   hex2(b2) + " " + hex2(b3) + ")";
      }
      e += 2;
    }
  }
  ops.setResultList(working);
  run.outcome = detail::countMessage(ops, count);
  return run;
}

}  // namespace corvalis::literal
