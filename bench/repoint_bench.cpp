// Repointing a 64 KiB block in a 4 MiB image: the plan (two reference
// searches and the rewriting) and each patch, on random bytes (chance
// references everywhere) and on an image holding a pointer into the block
// every 64 bytes.

#include <benchmark/benchmark.h>

#include <random>

#include "patch/bps_writer.h"
#include "patch/ips_writer.h"
#include "patch/repoint_plan.h"

namespace corvalis::bench {

namespace {

constexpr std::size_t kImageSize = std::size_t{4} << 20;
constexpr std::uint32_t kBlockFirst = 0x200000;
constexpr std::uint32_t kBlockLast = kBlockFirst + 0xFFFF;
constexpr std::uint32_t kDest = 0x400000;  // past the end: the image grows

const std::vector<std::uint8_t>& image(bool pointers) {
  static const auto make = [](bool withPointers) {
    std::mt19937 gen(42);
    std::vector<std::uint8_t> out(kImageSize);
    for (auto& b : out) b = static_cast<std::uint8_t>(gen() & 0xFF);
    if (withPointers) {
      for (std::size_t at = 0; at + 4 <= kImageSize; at += 64) {
        if (at >= kBlockFirst && at <= kBlockLast) continue;
        const std::uint32_t to = kBlockFirst + static_cast<std::uint32_t>(gen() % 0x10000);
        for (int i = 0; i < 4; ++i)
          out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(to >> (24 - 8 * i));
      }
    }
    return out;
  };
  static const std::vector<std::uint8_t> random = make(false);
  static const std::vector<std::uint8_t> dense = make(true);
  return pointers ? dense : random;
}

// Every reference taken, as the worst case for the rewriting.
RepointRequest request() {
  RepointRequest r;
  r.block = {kBlockFirst, kBlockLast};
  r.dest = kDest;
  r.accepted = {RefWhere::Code, RefWhere::Table, RefWhere::Data, RefWhere::Inside};
  r.force = true;
  r.code = true;
  return r;
}

RepointPlan makePlan(const std::vector<std::uint8_t>& bytes) {
  const RepointRequest r = request();
  return std::get<RepointPlan>(planRepoint(bytes, r, findPlanReferences(bytes, r)));
}

void planAndPatch(benchmark::State& state, bool pointers, int patch) {
  const auto& bytes = image(pointers);
  std::size_t lines = 0;
  for (auto _ : state) {
    const RepointPlan plan = makePlan(bytes);
    lines = plan.lines.size();
    if (patch == 1) benchmark::DoNotOptimize(writeIps(bytes, plan.image));
    if (patch == 2) benchmark::DoNotOptimize(writeBps(bytes, plan.image));
  }
  state.counters["plan_lines"] = static_cast<double>(lines);
}

BENCHMARK_CAPTURE(planAndPatch, random_plan, false, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(planAndPatch, random_plan_ips, false, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(planAndPatch, random_plan_bps, false, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(planAndPatch, pointers_plan, true, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(planAndPatch, pointers_plan_ips, true, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(planAndPatch, pointers_plan_bps, true, 2)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace corvalis::bench
