// The code analysis on 64 MiB of random bytes: no seed, so the linear sweep
// and the pointer tables go over every word. CORVALIS_ANALYSIS_IMAGE may
// name a file to time as well (refs_report.py's realistic image, a ROM).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "m68k/analysis.h"

namespace {

void analyse(benchmark::State& state, const std::vector<std::uint8_t>& image) {
  for (auto _ : state) {
    const corvalis::m68k::CodeMap map = corvalis::m68k::analyseCode(image, {});
    benchmark::DoNotOptimize(map.codeBytes());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(image.size()));
}

void randomImage(benchmark::State& state) {
  static const std::vector<std::uint8_t> image = [] {
    std::vector<std::uint8_t> bytes(std::size_t{64} << 20);
    std::mt19937_64 rng(1);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(rng() >> 56);
    return bytes;
  }();
  analyse(state, image);
}
BENCHMARK(randomImage)->Name("analysis/random_64MiB")->Unit(benchmark::kMillisecond);

void namedImage(benchmark::State& state) {
  static const std::vector<std::uint8_t> image = [] {
    const char* path = std::getenv("CORVALIS_ANALYSIS_IMAGE");
    if (path == nullptr) return std::vector<std::uint8_t>{};
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
  }();
  if (image.empty()) {
    state.SkipWithError("CORVALIS_ANALYSIS_IMAGE names no readable image");
    return;
  }
  analyse(state, image);
}
BENCHMARK(namedImage)->Name("analysis/named_image")->Unit(benchmark::kMillisecond);

}  // namespace
