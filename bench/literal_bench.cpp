// Whole runs of the product's searches beside the literal pass-by-pass ones,
// on the same worst cases. The literal relative searches grow with passes x
// depth: the 32-bit ones are measured on small images only, and the report
// script extrapolates them.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench_images.h"
#include "image/conversions.h"
#include "literal/literal_searches.h"
#include "null_window_ops.h"

namespace corvalis::bench {

namespace {

namespace fs = std::filesystem;

// The image file of the current benchmark, kept until the next one needs
// another.
const fs::path& imageFile(SearchKind search, std::size_t size) {
  static fs::path path;
  static std::pair<SearchKind, std::size_t> key{SearchKind::Call, 0};
  if (path.empty() || key != std::make_pair(search, size)) {
    if (!path.empty()) fs::remove(path);
    path = fs::temp_directory_path() / ("corvalis-bench-" + std::to_string(::getpid()) + ".bin");
    const auto image = makeImage(ImageKind::Dense, search, size);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
    key = {search, size};
  }
  return path;
}

template <bool kLiteral>
void runBenchmark(benchmark::State& state, SearchKind search) {
  const auto size = static_cast<std::size_t>(state.range(0)) << 10;
  const WorstCase w = worstCase(search, size);
  SearchState searchState;
  searchState.RomFileName = imageFile(search, size);
  for (auto _ : state) {
    NullWindowOps ops(IntToHex(w.target, 1), IntToStr(w.depth), IntToHex(w.reach, 1));
    if constexpr (kLiteral) {
      benchmark::DoNotOptimize(literal::runSearch(search, searchState, ops));
    } else {
      benchmark::DoNotOptimize(runSearch(search, searchState, ops));
    }
  }
  state.counters["KiB"] = static_cast<double>(state.range(0));
}

const bool kRegistered = [] {
  struct Plan {
    SearchKind search;
    bool extrapolate;  // the literal run cannot finish on 64 MiB
  };
  const Plan plans[] = {
      {SearchKind::Displacement16, false}, {SearchKind::Displacement32, false},
      {SearchKind::Call, false},           {SearchKind::Upward16, false},
      {SearchKind::Upward32, true},        {SearchKind::Downward16, false},
      {SearchKind::Downward32, true},
  };
  for (const Plan& plan : plans) {
    const std::string name(searchKindName(plan.search));
    auto* literal =
        benchmark::RegisterBenchmark(("literal/" + name).c_str(), runBenchmark<true>, plan.search);
    auto* product =
        benchmark::RegisterBenchmark(("product/" + name).c_str(), runBenchmark<false>, plan.search);
    for (auto* b : {literal, product}) {
      b->Unit(benchmark::kMillisecond);
      if (plan.extrapolate) b->Arg(32)->Arg(64)->Arg(128);
    }
    literal->Iterations(1);
    if (!plan.extrapolate) literal->Arg(65536);
    product->Arg(65536);
  }
  return true;
}();

}  // namespace

}  // namespace corvalis::bench
