#include <algorithm>

#include "scan_support.h"
#include "scans.h"

namespace corvalis {

using namespace scan_support;

// Read pass by pass, the downward searches compare the same entries (from
// the target on) against a new sought value in every pass. Here each entry
// is read once: the value it holds fixes the one offset whose pass can find
// it, and the entry counts when that pass is made.

namespace {

struct DownwardRule {
  std::int64_t offsetLimit;  // offsets run below this
  std::int64_t entryReach;   // entries lie below target + this
  std::int64_t firstOffset;  // the pass that compares anything
};

template <typename Stored>
TableScan scanDownward(Bytes image, std::int32_t target, std::int32_t depth,
                       const DownwardRule& rule, const PassProgress& progress) {
  TableScan out;
  const auto size = static_cast<std::int64_t>(image.size());
  const std::int64_t t = target;
  const std::int64_t a = t & 1;
  out.passes = relativePasses(t, rule.offsetLimit);
  out.passedTarget = (rule.offsetLimit + 1) / 2 > t / 2 + 1;

  const std::int64_t first = t - a;
  const std::int64_t beforeEnd = first < size ? (size - 1 - first) / 2 + 1 : 0;
  const std::int64_t entries =
      std::min({static_cast<std::int64_t>(depth), (rule.entryReach + a + 1) / 2, beforeEnd});
  const std::int64_t lastOffset = std::min(rule.offsetLimit - 1, t);
  const ChunkedProgress report(progress, out.passes, entries);
  // Reserved, not touched: only the pages the hits fill are ever mapped.
  if (entries > 0) out.hits.reserve(static_cast<std::size_t>(entries));

  std::int64_t j = 0;
  while (j < entries) {
    const std::int64_t chunkEnd = std::min(entries, j + ChunkedProgress::kChunk);
    for (; j < chunkEnd; ++j) {
      const std::int64_t e = first + 2 * j;
      if (e + Stored::kBytes > size) break;
      std::int64_t value;
      if (!Stored::read(&image[static_cast<std::size_t>(e)], value)) continue;
      const std::int64_t k = value - a;
      if (k < rule.firstOffset || (k & 1) != 0 || k > lastOffset) continue;
      out.hits.push_back({static_cast<std::int32_t>(k), static_cast<std::int32_t>(e)});
    }
    if (j < chunkEnd) break;  // the rest of the entries reach past the image
    report.at(j);
  }
  orderByOffset(out.hits);
  report.finish();
  return out;
}

}  // namespace

TableScan scanDownward16(Bytes image, std::int32_t target, std::int32_t depth,
                         const PassProgress& progress) {
  return scanDownward<StoredWord>(image, target, depth, DownwardRule{0xFFFF, 0xFFFF, 0}, progress);
}

TableScan scanDownward32(Bytes image, std::int32_t target, std::int32_t depth, std::int32_t reach,
                         const PassProgress& progress) {
  // The pass for offset 0 compares nothing.
  return scanDownward<StoredLong>(image, target, depth, DownwardRule{reach, 0x400000, 2}, progress);
}

}  // namespace corvalis
