// Scan time of each search at its worst case, on random, zero and dense
// images, over a range of image sizes.

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include "bench_images.h"
#include "search/scans.h"

namespace corvalis::bench {

namespace {

// Registration follows this order, and so does the listing of the results. A search left out here
// is not timed, even if scanOnce handles it.
constexpr SearchKind kSearches[] = {SearchKind::Displacement16, SearchKind::Displacement32,
                                    SearchKind::Call,           SearchKind::Upward16,
                                    SearchKind::Upward32,       SearchKind::Downward16,
                                    SearchKind::Downward32};
constexpr ImageKind kKinds[] = {ImageKind::Random, ImageKind::Zeros, ImageKind::Dense};

// One image at a time: the largest are 256 MiB.
const std::vector<std::uint8_t>& cachedImage(ImageKind kind, SearchKind search, std::size_t size) {
  // Size 0 is never asked for, since the smallest argument is 1 MiB, so this key cannot match the
  // first request and the first call builds an image.
  static std::tuple<ImageKind, SearchKind, std::size_t> key{ImageKind::Zeros, SearchKind::Call, 0};
  static std::vector<std::uint8_t> image;
  if (key != std::make_tuple(kind, search, size)) {
    // The old buffer is given up before makeImage allocates the next one. Plain assignment would
    // hold both for a while, up to 512 MiB when two large images follow each other.
    image.clear();
    image.shrink_to_fit();
    image = makeImage(kind, search, size);
    key = {kind, search, size};
  }
  return image;
}

// Runs one search and reduces its result to a count, so that searches with different result types
// share one timing loop. Only Downward32 takes the reach; the first three take no depth either.
std::size_t scanOnce(SearchKind search, Bytes image, const WorstCase& w) {
  const PassProgress none;
  switch (search) {
    case SearchKind::Displacement16:
      return scanDisplacement16(image, w.target, none).positions.size();
    case SearchKind::Displacement32:
      return scanDisplacement32(image, w.target, none).positions.size();
    case SearchKind::Call:
      return scanCalls(image, w.target, none).positions.size();
    case SearchKind::Upward16:
      return scanUpward16(image, w.target, w.depth, none).hits.size();
    case SearchKind::Upward32:
      return scanUpward32(image, w.target, w.depth, none).hits.size();
    case SearchKind::Downward16:
      return scanDownward16(image, w.target, w.depth, none).hits.size();
    case SearchKind::Downward32:
      return scanDownward32(image, w.target, w.depth, w.reach, none).hits.size();
  }
  return 0;
}

void scanBenchmark(benchmark::State& state, SearchKind search, ImageKind kind) {
  const auto size = static_cast<std::size_t>(state.range(0)) << 20;
  // Fetched before the timed loop, so building the image is not part of the measured time.
  const auto& image = cachedImage(kind, search, size);
  const WorstCase w = worstCase(search, size);
  std::size_t hits = 0;
  for (auto _ : state) {
    hits = scanOnce(search, Bytes(image.data(), image.size()), w);
    benchmark::DoNotOptimize(hits);
  }
  // The count from the last iteration; each iteration scans the same image with the same
  // parameters.
  state.counters["hits"] = static_cast<double>(hits);
  state.counters["MiB"] = static_cast<double>(state.range(0));
}

// Worst case on 64 MiB for every image kind; growth from 1 to 256 MiB on
// the dense images, where the most work is done.
const bool kRegistered = [] {
  // Runs while the program's static objects are initialised, so the benchmarks exist before main
  // starts them. Seven searches by three kinds give 21 names.
  for (SearchKind search : kSearches) {
    for (ImageKind kind : kKinds) {
      const std::string name =
          "scan/" + std::string(searchKindName(search)) + "/" + std::string(imageKindName(kind));
      auto* b = benchmark::RegisterBenchmark(name.c_str(), scanBenchmark, search, kind);
      b->Unit(benchmark::kMillisecond)->Arg(64);
      if (kind == ImageKind::Dense) b->Arg(1)->Arg(4)->Arg(16)->Arg(256);
    }
  }
  return true;
}();

}  // namespace

}  // namespace corvalis::bench
