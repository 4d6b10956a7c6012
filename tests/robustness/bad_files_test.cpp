// Image files that cannot be searched, or only partly: each gives one
// message naming the file and the reason, in the window and on the command
// line, and the run ends before its scan.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "image/conversions.h"
#include "robustness_support.h"

namespace robustness {
namespace {

using corvalis::SearchKind;

// The path goes in byte for byte, and callers compare the whole message for equality, so a
// shortened or escaped path would fail the test.
std::string cannotOpen(const fs::path& path, const std::string& reason) {
  return "Не удалось открыть файл «" + path.string() + "»: " + reason;
}

// The size arrives as decimal text written out in each case, so the expected message doesn't
// depend on any integer conversion. The limit it quotes, 2147483647, is the largest signed 32-bit
// value.
std::string tooLarge(const fs::path& path, const std::string& bytes) {
  return "Файл «" + path.string() + "» слишком большой: " + bytes +
         " байт, а можно не больше 2147483647";
}

const std::string kNotRegular = "это не обычный файл (устройство, канал или сокет)";

// The file is made inside the running test, not when the table is built, because its path depends
// on that test's temporary folder. The expected message contains the path, so both are returned
// together.
struct BadFile {
  std::string name;
  // Makes the file in `dir` and returns its path and the message it must give.
  std::function<std::pair<fs::path, std::string>(const fs::path& dir)> make;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// struct's raw bytes.
void PrintTo(const BadFile& c, std::ostream* out) {
  *out << c.name;
}

const BadFile kBadFiles[] = {
    {"Missing",
     [](const fs::path& dir) {
       const fs::path p = dir / "missing.bin";
       return std::pair{p, cannotOpen(p, "файл не найден")};
     }},
    {"MissingFolderOnThePath",
     [](const fs::path& dir) {
       // The parent folder is never created either, and the message is the same as for a file
       // missing from an existing folder.
       const fs::path p = dir / "gone" / "rom.bin";
       return std::pair{p, cannotOpen(p, "файл не найден")};
     }},
    {"Directory",
     [](const fs::path& dir) {
       const fs::path p = dir / "folder.bin";
       fs::create_directory(p);
       return std::pair{p, cannotOpen(p, "это папка, а не файл")};
     }},
    {"FifoWithoutWriter",
     [](const fs::path& dir) {
       const fs::path p = dir / "pipe.bin";
       // A blocking open of a FIFO for reading waits for a writer, and none ever comes, so a run
       // that opened it that way would hang instead of reporting. The lambda returns a value,
       // which rules out ASSERT macros; a failed setup throws instead.
       if (::mkfifo(p.c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed");
       return std::pair{p, cannotOpen(p, kNotRegular)};
     }},
    {"CharacterDeviceDevZero",
     [](const fs::path&) {
       // Reading this device never reaches an end, so a loader that read until end of file would
       // not finish.
       const fs::path p = "/dev/zero";
       return std::pair{p, cannotOpen(p, kNotRegular)};
     }},
    {"SparseTwoGibibytes",
     [](const fs::path& dir) {
       const fs::path p = dir / "two-gib.bin";
       // 0x80000000 is 2147483648, one byte above the limit and the first size that no longer fits
       // a signed 32-bit integer. The sparse file has this length without its data being written
       // out.
       makeSparseFile(p, 0x80000000ULL);
       return std::pair{p, tooLarge(p, "2147483648")};
     }},
    {"SparseFourGibibytesAndTenBytes",
     [](const fs::path& dir) {
       // Its low 32 bits say 10 bytes.
       const fs::path p = dir / "four-gib-ten.bin";
       // 0x10000000A is 4294967296 + 10. A limit check made after narrowing the size to 32 bits
       // would see 10 and accept the file.
       makeSparseFile(p, 0x10000000AULL);
       return std::pair{p, tooLarge(p, "4294967306")};
     }},
};

// GoogleTest builds a new fixture for each test and parameter, so the window and command line
// tests each make their file afresh.
class BadFileTest : public ::testing::TestWithParam<BadFile> {
 protected:
  TempDir dir_;
};

TEST_P(BadFileTest, EveryWindowSearchShowsOneMessageAndEndsBeforeItsScan) {
  const auto [path, message] = GetParam().make(dir_.path());
  for (SearchKind kind : kAllKinds) {
    SCOPED_TRACE(std::string(corvalis::searchKindName(kind)));
    const WindowRun run = runInWindow(kind, path, {});
    // Comparing the whole vector also fails on a second message. The failure has to arrive here
    // and not as an escaped error, which the next check rules out.
    EXPECT_EQ(run.ops.messages, std::vector<std::string>{message});
    EXPECT_FALSE(run.error.has_value());
    EXPECT_FALSE(run.outcome.completed);
    EXPECT_EQ(run.ops.progressPosition, 0);
    EXPECT_EQ(run.state.RomSize, 0) << "no image may be held";
    EXPECT_EQ(run.ops.depth, "40") << "the run must end before reading the fields";
  }
}

TEST_P(BadFileTest, CommandLinePrintsTheMessageAndExitsTwo) {
  const auto [path, message] = GetParam().make(dir_.path());
  for (const char* search : {"disp16", "up32", "down32"}) {
    SCOPED_TRACE(search);
    const CliRun r = runFind({search, path.string(), "0"}, dir_.path());
    EXPECT_EQ(r.out, "");
    // The message must be all of stderr. Exit code 2 sets a failed run apart from 1, nothing
    // found, and 0, matches found.
    EXPECT_EQ(r.err, message + "\n");
    EXPECT_EQ(r.code, 2);
  }
}

// The case name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, BadFileTest, ::testing::ValuesIn(kBadFiles), caseName<BadFile>);

TEST(BadFile, WithoutReadPermissionNamesTheReason) {
  if (::geteuid() == 0) GTEST_SKIP() << "running as root: permissions do not stop reads";
  TempDir dir;
  const fs::path path = dir.path() / "locked.bin";
  writeFile(path, std::string(16, '\0'));
  fs::permissions(path, fs::perms::none);
  const std::string message = cannotOpen(path, "нет прав на чтение");
  const WindowRun run = runInWindow(SearchKind::Call, path, {});
  EXPECT_EQ(run.ops.messages, std::vector<std::string>{message});
  EXPECT_FALSE(run.outcome.completed);
  const CliRun r = runFind({"call", path.string(), "0"}, dir.path());
  EXPECT_EQ(r.err, message + "\n");
  EXPECT_EQ(r.code, 2);
}

TEST(BadFile, DeletedAfterItWasChosenIsReportedMissing) {
  TempDir dir;
  const fs::path path = dir.path() / "rom.bin";
  writeFile(path, std::string(16, '\0'));
  corvalis::SearchState state;
  corvalis::testing::RecordingWindowOps ops;
  ops.nextChoice = path;
  corvalis::chooseImageFile(state, ops);
  // The file goes away between the choice and the search, so the search itself has to notice.
  fs::remove(path);
  ops.address = "0";
  const corvalis::RunOutcome outcome = corvalis::runSearch(SearchKind::Displacement16, state, ops);
  EXPECT_FALSE(outcome.completed);
  EXPECT_EQ(ops.messages, std::vector<std::string>{cannotOpen(path, "файл не найден")});

  // Put back, the same choice searches again.
  writeFile(path, std::string(16, '\0'));
  ops.messages.clear();
  // No new choice is made here: the failed run must have left the chosen path in the state.
  EXPECT_TRUE(corvalis::runSearch(SearchKind::Displacement16, state, ops).completed);
  // A word matches when its offset plus its value equals the target. With all zeros and target 0,
  // only offset 0 fits: 0 + 0 = 0.
  EXPECT_EQ(ops.list, kHeader + "\n$ 00000000  (00 00)");
}

TEST(BadFile, EmptyFileIsSearchedAndFindsNothing) {
  TempDir dir;
  const fs::path path = dir.path() / "empty.bin";
  writeFile(path, "");
  for (SearchKind kind : kAllKinds) {
    SCOPED_TRACE(std::string(corvalis::searchKindName(kind)));
    const WindowRun run = runInWindow(kind, path, {});
    EXPECT_TRUE(run.outcome.completed);
    EXPECT_EQ(run.ops.list, kHeader);
    ASSERT_FALSE(run.ops.messages.empty());
    // Only the last message is compared, since a search may show others before it.
    EXPECT_EQ(run.ops.messages.back(), kNothingFound);

    // A target equal to the size, 0 here, is accepted; one past it is refused.
    const WindowRun past = runInWindow(kind, path, {"1"});
    EXPECT_EQ(past.ops.messages, std::vector<std::string>{"Маленький файл"});
  }
  const CliRun r = runFind({"disp32", path.string(), "0"}, dir.path());
  EXPECT_EQ(r.out, kHeader + "\n");
  EXPECT_EQ(r.err, kNothingFound + "\n");
  EXPECT_EQ(r.code, 1);
}

// A file whose size says more than a read delivers, as a shrinking file
// does: the image is the bytes actually read. Kernel attribute files say
// 4096 bytes and deliver a few.
TEST(BadFile, DeliveringFewerBytesThanItsSizeGivesTheBytesRead) {
  const fs::path path = "/sys/devices/system/cpu/online";
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    GTEST_SKIP() << path << " is not available on this machine";
  }
  const std::string content = readFile(path);
  // The case proves something only if the reported size exceeds what a read delivers; otherwise
  // both sizes would give the same result.
  if (content.empty() || static_cast<std::size_t>(status.st_size) <= content.size()) {
    GTEST_SKIP() << path << " does not report more bytes than it delivers here";
  }
  const auto size = static_cast<std::int64_t>(content.size());
  const WindowRun atEnd =
      runInWindow(SearchKind::Displacement16, path, {corvalis::IntToHex(size, 1)});
  EXPECT_TRUE(atEnd.outcome.completed);
  EXPECT_EQ(atEnd.state.RomSize, static_cast<std::int32_t>(content.size()));
  const WindowRun past =
      runInWindow(SearchKind::Displacement16, path, {corvalis::IntToHex(size + 1, 1)});
  EXPECT_EQ(past.ops.messages, std::vector<std::string>{"Маленький файл"});
}

// Names are passed through as they are: never interpreted as markup or by a
// shell, and quoted whole in messages.
TEST(BadFile, NamesWithOtherScriptsMarkupAndShellSyntaxOpenAndAreQuotedWhole) {
  TempDir dir;
  // The name "<b>x</b>" contains a slash, so it means a file "b>" inside a folder "<b>x<", which
  // must exist before the write.
  fs::create_directory(dir.path() / "<b>x<");
  for (const std::string name : {"образ ром.bin", "<b>x<\\b>.bin", "<b>x</b>", "$(x).bin", ";.bin",
                                 "a;b `x` $HOME &.bin", "caf\xE9 latin-1.bin"}) {
    SCOPED_TRACE(name);
    const fs::path path = dir.path() / name;
    writeFile(path, std::string(4, '\0'));
    const WindowRun run = runInWindow(SearchKind::Displacement16, path, {});
    EXPECT_EQ(run.ops.list, kHeader + "\n$ 00000000  (00 00)");
    const CliRun r = runFind({"disp16", path.string(), "0"}, dir.path());
    EXPECT_EQ(r.out, kHeader + "\n$ 00000000  (00 00)\n");
    EXPECT_EQ(r.code, 0);

    // With the file gone, the same name now goes through the error message, in the window and on
    // the command line.
    fs::remove(path);
    const std::string message = cannotOpen(path, "файл не найден");
    EXPECT_EQ(runInWindow(SearchKind::Displacement16, path, {}).ops.messages,
              std::vector<std::string>{message});
    const CliRun missing = runFind({"disp16", path.string(), "0"}, dir.path());
    EXPECT_EQ(missing.err, message + "\n");
    EXPECT_EQ(missing.code, 2);
  }
}

}  // namespace
}  // namespace robustness
