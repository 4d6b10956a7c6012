// The image is only ever read: after every search, from the window and from
// the command line, its bytes, its modification time and its status-change
// time are what they were.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "robustness_support.h"

namespace robustness {
namespace {

struct Stamp {
  std::string bytes;
  timespec modified{};
  timespec changed{};
};

Stamp stampOf(const fs::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) throw std::runtime_error("cannot stat the image");
  return {readFile(path), status.st_mtim, status.st_ctim};
}

bool operator==(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

void expectSame(const Stamp& before, const Stamp& after) {
  EXPECT_TRUE(after.bytes == before.bytes) << "the image's bytes changed";
  EXPECT_TRUE(after.modified == before.modified) << "the image's modification time changed";
  EXPECT_TRUE(after.changed == before.changed) << "the image's status changed";
}

TEST(ImageUntouched, EverySearchLeavesTheImageAsItWas) {
  TempDir dir;
  const fs::path image = dir.path() / "rom.bin";
  // Matches for several searches, so that the runs get as far as their lines.
  std::string bytes(0x100, '\0');
  bytes.replace(0x40, 4, std::string("\x61\x00\x00\x3E", 4));
  bytes.replace(0x90, 4, std::string("\x00\x00\x00\x10", 4));
  writeFile(image, bytes);
  // An old, whole-second time: a write would move it to now.
  const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, image.c_str(), old, 0), 0);
  const Stamp before = stampOf(image);

  for (corvalis::SearchKind kind : kAllKinds) {
    const std::string name(corvalis::searchKindName(kind));
    SCOPED_TRACE(name);
    const WindowRun run = runInWindow(kind, image, {"80", "40", "18"});
    EXPECT_TRUE(run.outcome.completed);
    expectSame(before, stampOf(image));

    const CliRun r = runFind({name, image.string(), "80"}, dir.path());
    EXPECT_NE(r.code, 2) << r.err;
    expectSame(before, stampOf(image));
  }
}

}  // namespace
}  // namespace robustness
