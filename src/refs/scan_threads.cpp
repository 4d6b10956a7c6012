#include "scan_threads.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#include "image/work_threads.h"
#include "scanner.h"

namespace corvalis {

namespace {

// Where a stretch of the searched offsets begins: in ranges[range], at
// `at`. The end of the last is {ranges.size(), 0}.
struct Seam {
  std::size_t range;
  std::uint64_t at;
};

// Seams every `stretchBytes` of searched offsets, each moved back to the
// start of its block (but not out of its range), so that every stretch
// but the last of a range is whole blocks.
std::vector<Seam> seamsOf(const std::vector<OffsetRange>& ranges, std::uint64_t stretchBytes) {
  stretchBytes = std::max(stretchBytes, Scanner::kBlockBytes);
  std::vector<Seam> seams;
  std::uint64_t before = 0;  // searched offsets before ranges[i]
  std::uint64_t next = 0;    // where, counted so, the next seam goes
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    const std::uint64_t width = std::uint64_t{ranges[i].last} - ranges[i].first + 1;
    for (; next < before + width; next += stretchBytes) {
      const std::uint64_t at = (ranges[i].first + (next - before)) & ~(Scanner::kBlockBytes - 1);
      seams.push_back({i, std::max<std::uint64_t>(at, ranges[i].first)});
    }
    before += width;
  }
  seams.push_back({ranges.size(), 0});
  return seams;
}

// Scans from seam `from` to seam `to`; returns how many offsets that was.
std::uint64_t scanStretch(Scanner& scanner, const std::vector<OffsetRange>& ranges, Seam from,
                          Seam to) {
  std::uint64_t count = 0;
  for (std::size_t i = from.range; i < ranges.size() && i <= to.range; ++i) {
    const std::uint64_t first = i == from.range ? from.at : ranges[i].first;
    const std::uint64_t end = i == to.range ? to.at : std::uint64_t{ranges[i].last} + 1;
    if (end <= first) break;
    scanner.scan(first, end - 1);
    count += end - first;
  }
  return count;
}

// Stretches of 1 MiB on one thread: as often as the progress is told.
constexpr std::uint64_t kProgressStep = std::uint64_t{1} << 20;
// A thread costs about 50 to 100 us to start, and scanning the smallest
// piece it gets takes several times that.
constexpr std::uint64_t kSmallestPiece = std::uint64_t{1} << 20;
// Short enough that the threads end together, long enough that a thread
// starting another costs nothing of note.
constexpr std::uint64_t kStretch = std::uint64_t{64} << 10;
// Room for a thread's hits from the start, spared the copies and page
// faults of growing there: reserved memory costs nothing until used, and
// 768 KiB stays in the usual allocator's small pages.
constexpr std::size_t kHitsReserved = std::size_t{1} << 16;

}  // namespace

Hits scanAll(std::span<const std::uint8_t> image, const RefsQuery& query, const TargetSet& targets,
             const std::vector<OffsetRange>& ranges, std::uint64_t total,
             const RefsProgress& progress) {
  // Past what a size can count (32-bit builds), the pieces are as many.
  const auto countable = static_cast<std::size_t>(
      std::min<std::uint64_t>(total, std::numeric_limits<std::size_t>::max()));
  const std::size_t threads = piecesFor(countable, kSmallestPiece);
  return scanInStretches(image, query, targets, ranges, total, progress, threads,
                         threads == 1 ? kProgressStep : kStretch);
}

// Each thread has a scanner of its own and takes the next stretch whenever
// it is done with one. The thread that finishes the last stretch makes the
// list for all, each stretch's hits at their place in it; then every
// thread copies its own stretches there, so that the copying (and the
// new list's page faults) is shared too.
Hits scanInStretches(std::span<const std::uint8_t> image, const RefsQuery& query,
                     const TargetSet& targets, const std::vector<OffsetRange>& ranges,
                     std::uint64_t total, const RefsProgress& progress, std::size_t threads,
                     std::uint64_t stretchBytes) {
  const std::vector<Seam> seams = seamsOf(ranges, stretchBytes);
  const std::size_t stretches = seams.size() - 1;
  if (stretches == 0) return {};
  threads = std::clamp<std::size_t>(threads, 1, stretches);
  std::atomic<std::uint64_t> done = 0;
  if (threads == 1) {
    Scanner scanner(image, query, targets);
    for (std::size_t k = 0; k < stretches; ++k) {
      done += scanStretch(scanner, ranges, seams[k], seams[k + 1]);
      if (progress) progress(done.load(), total);
    }
    return std::move(scanner.hits());
  }

  // Scanning, then the list made, or a thread failed (and the others stop).
  enum State : int { kScanning, kListMade, kFailed };
  std::atomic<int> state = kScanning;
  // The first stretch is the calling thread's, so that progress is told
  // from the start.
  std::atomic<std::size_t> taken = 1;
  std::atomic<std::size_t> finished = 0;
  std::vector<std::size_t> counts(stretches);  // then where each stretch's hits start
  Hits hits;
  const auto makeList = [&] {
    std::size_t sum = 0;
    for (std::size_t& count : counts) sum += std::exchange(count, sum);
    hits = Hits(sum);
  };
  runPieces(threads, [&](std::size_t thread) {
    struct Mine {
      std::size_t stretch;
      std::size_t begin;  // in the scanner's list
      std::size_t end;
    };
    std::vector<Mine> mine;
    std::optional<Scanner> scanner;
    try {
      scanner.emplace(image, query, targets);
      scanner->hits().reserve(kHitsReserved);
      for (std::size_t k = thread == 0 ? 0 : taken++; k < stretches && state.load() != kFailed;
           k = taken++) {
        const std::size_t begin = scanner->hits().size();
        done += scanStretch(*scanner, ranges, seams[k], seams[k + 1]);
        mine.push_back({k, begin, scanner->hits().size()});
        counts[k] = scanner->hits().size() - begin;
        if (thread == 0 && progress) progress(done.load(), total);
        if (++finished == stretches) {
          makeList();
          state = kListMade;
          state.notify_all();
        }
      }
    } catch (...) {
      state = kFailed;
      state.notify_all();
      throw;
    }
    // The stretches still unfinished were taken by threads at work on them,
    // none waiting: the wait ends, also where the pieces run in turn.
    for (int now = state.load(); now == kScanning; now = state.load()) state.wait(now);
    if (state.load() != kListMade) return;
    for (const Mine& m : mine) {
      if (m.end == m.begin) continue;
      std::memcpy(hits.data() + counts[m.stretch], scanner->hits().data() + m.begin,
                  (m.end - m.begin) * sizeof(Hit));
    }
  });
  return hits;
}

}  // namespace corvalis
