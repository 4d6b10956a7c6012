// A thousand runs of every search in one process hold one image at a time:
// the resident memory after them is what it was after a warm-up. An
// ownership check, not a timing.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "robustness_support.h"

// Under AddressSanitizer freed blocks wait in a quarantine before reuse,
// which would read as growth; this test is about what the program keeps.
extern "C" const char* __asan_default_options() {
  return "quarantine_size_mb=0";
}

namespace robustness {
namespace {

std::int64_t residentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::int64_t total = 0;
  std::int64_t resident = 0;
  statm >> total >> resident;
  return resident * ::sysconf(_SC_PAGESIZE);
}

TEST(Memory, AThousandRunsOfEverySearchDoNotGrowTheProcess) {
  TempDir dir;
  const fs::path image = dir.path() / "rom.bin";
  // 64 KiB with matches for every search: a leaked image per run would add
  // hundreds of MiB.
  std::string bytes(0x10000, '\x5A');
  for (std::size_t at = 0; at + 4 <= 0x8000; at += 0x400) {
    const auto distance = static_cast<char>((0x8000 - at - 2) & 0xFF);
    bytes.replace(
        at, 4, std::string("\x61\x00", 2) + static_cast<char>((0x8000 - at - 2) >> 8) + distance);
  }
  writeFile(image, bytes);

  corvalis::SearchState state;
  corvalis::testing::RecordingWindowOps ops;
  state.RomFileName = image;
  ops.address = "8000";
  ops.depth = "40";
  ops.reach = "18";
  auto runAll = [&](int times) {
    for (int i = 0; i < times; ++i) {
      for (corvalis::SearchKind kind : kAllKinds) {
        ops.messages.clear();
        ops.progressMoves.clear();
        ASSERT_TRUE(corvalis::runSearch(kind, state, ops).completed);
      }
    }
  };
  runAll(20);
  const std::int64_t warm = residentBytes();
  runAll(1000);
  const std::int64_t after = residentBytes();

  constexpr std::int64_t kSlack = 8 << 20;
  EXPECT_LT(after - warm, kSlack) << "resident memory grew from " << warm << " to " << after;
  EXPECT_EQ(state.RomSize, 0x10000);
}

}  // namespace
}  // namespace robustness
