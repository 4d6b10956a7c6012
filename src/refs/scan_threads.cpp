/*
 * Runs the scan over the searched ranges, on the calling thread alone or with a second one for the
 * later offsets. Each thread has its own Scanner and hit list, and both add to one atomic count of
 * finished offsets. The lists are joined once both threads are done, earlier offsets first.
 */
#include "scan_threads.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include "scanner.h"

namespace corvalis {

namespace {

// `ranges` cut after their first `count` offsets: the part before, or
// the part after. Unused where the scan has one thread (WebAssembly).
[[maybe_unused]] std::vector<OffsetRange> cutRanges(const std::vector<OffsetRange>& ranges,
                                                    std::uint64_t count, bool after) {
  std::vector<OffsetRange> out;
  for (const OffsetRange& r : ranges) {
    const std::uint64_t width = std::uint64_t{r.last} - r.first + 1;
    if (count >= width) {
      if (!after) out.push_back(r);
    } else if (count == 0) {
      if (after) out.push_back(r);
    } else {
      // For 100 to 199 and a count of 30, the part before is 100 to 129 and the part after 130 to
      // 199.
      const auto cut = static_cast<std::uint32_t>(r.first + count);
      out.push_back(after ? OffsetRange{cut, r.last} : OffsetRange{r.first, cut - 1});
    }
    // Stops at 0, so that all ranges past the cut count as after it.
    count -= std::min(count, width);
  }
  return out;
}

// Scans `ranges` in pieces of 1 MiB, adding each piece's size to `done`.
void scanRanges(Scanner& scanner, const std::vector<OffsetRange>& ranges,
                std::atomic<std::uint64_t>& done, const std::function<void()>& afterPiece) {
  constexpr std::uint64_t kPiece = std::uint64_t{1} << 20;
  for (const OffsetRange& r : ranges) {
    // A 64-bit `first` can step past a range ending at FFFFFFFF; 32 bits would wrap and loop on.
    for (std::uint64_t first = r.first; first <= r.last; first += kPiece) {
      const std::uint64_t last = std::min<std::uint64_t>(r.last, first + kPiece - 1);
      scanner.scan(first, last);
      done += last - first + 1;
      if (afterPiece) afterPiece();
    }
  }
}

}  // namespace

// The second half's hits follow the first's.
Hits scanAll(std::span<const std::uint8_t> image, const RefsQuery& query, const TargetSet& targets,
             const std::vector<OffsetRange>& ranges, std::uint64_t total,
             const RefsProgress& progress) {
  std::atomic<std::uint64_t> done = 0;
  const auto report = [&] {
    if (progress) progress(done.load(), total);
  };
  Scanner first(image, query, targets);
#ifndef __EMSCRIPTEN__
  constexpr std::uint64_t kWorthASecondThread = std::uint64_t{8} << 20;
  if (total >= kWorthASecondThread && std::thread::hardware_concurrency() >= 2) {
    const std::uint64_t half = total / 2 & ~std::uint64_t{Scanner::kBlockBytes - 1};
    Scanner second(image, query, targets);
    // No callback here: `progress` is called only on the calling thread, whose reports include
    // this thread's share through `done`.
    std::thread other(
        [&] { scanRanges(second, cutRanges(ranges, half, true), done, std::function<void()>()); });
    scanRanges(first, cutRanges(ranges, half, false), done, report);
    // The second list may be read only after the join.
    other.join();
    Hits& hits = first.hits();
    hits.insert(hits.end(), second.hits().begin(), second.hits().end());
    // `hits` is a reference, so a plain return would copy the list.
    return std::move(hits);
  }
#endif
  scanRanges(first, ranges, done, report);
  return std::move(first.hits());
}

}  // namespace corvalis
