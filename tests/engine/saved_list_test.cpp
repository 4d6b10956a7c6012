// Saving the result list as "Point.txt": its bytes, and a save that fails
// leaving the previous file whole.

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "engine_fixture.h"
#include "image/saved_list.h"

namespace engine_test {
namespace {

using corvalis::savedListBytes;
using corvalis::saveResultList;

// Ten bytes, one for each character in Windows-1251, so with CR LF the saved header is twelve
// bytes long. Written as raw bytes, the expected text does not depend on the conversion being
// tested.
const std::string kHeaderCp1251 = "\xD3\xEA\xE0\xE7\xE0\xF2\xE5\xEB\xE8\x3A";
const std::string kSaved = "Файл сохранён: Point.txt";

TEST(SavedListBytes, HeaderAloneIsTwelveBytes) {
  EXPECT_EQ(savedListBytes(kHeader), kHeaderCp1251 + "\r\n");
}

TEST(SavedListBytes, EveryLineEndsInCrLfTheLastToo) {
  // Each entry brings its own leading "\n", so the list itself has no line end after the last
  // entry. The expected bytes show both halves of the rule: every "\n" turns into CR LF, and one
  // more CR LF closes the text.
  const std::string list =
      listOf({"\n$ 00000F00  (01 00)", "\n$ 00000FE0  =>  $ 00000FE6  (00 20)"});
  EXPECT_EQ(savedListBytes(list), kHeaderCp1251 +
                                      "\r\n$ 00000F00  (01 00)"
                                      "\r\n$ 00000FE0  =>  $ 00000FE6  (00 20)\r\n");
}

TEST(SavedListBytes, CharactersOutsideCp1251BecomeQuestionMarks) {
  EXPECT_EQ(savedListBytes("Ё中😀x"), "\xA8??x\r\n");
  // The literal is split because a hex escape takes every hex digit after it, and "b" is one. A
  // lone FF byte is never valid UTF-8; it costs one question mark and the "b" after it survives.
  EXPECT_EQ(savedListBytes("a\xFF"
                           "b"),
            "a?b\r\n");
}

// Directory iteration has no fixed order, so the names are sorted before tests compare them with a
// list.
std::vector<std::string> entriesOf(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class SaveTest : public ::testing::Test {
 protected:
  TempDir dir_;
  corvalis::testing::RecordingWindowOps ops_;
  std::filesystem::path point() const { return dir_.path() / "Point.txt"; }
};

TEST_F(SaveTest, WritesPointTxtAndConfirmsByItsBareName) {
  ops_.list = listOf({"\n$ 00000F00  (01 00)"});
  saveResultList(ops_, dir_.path());

  EXPECT_EQ(readFile(point()), kHeaderCp1251 + "\r\n$ 00000F00  (01 00)\r\n");
  EXPECT_EQ(ops_.messages, std::vector<std::string>{kSaved});
  // The exact listing also proves that no temporary file is left beside the saved one.
  EXPECT_EQ(entriesOf(dir_.path()), std::vector<std::string>{"Point.txt"});
}

TEST_F(SaveTest, SavingAgainReplacesTheWholeFile) {
  ops_.list = listOf({"\n$ 00000F00  (01 00)", "\n$ 00000E00  (02 00)"});
  saveResultList(ops_, dir_.path());
  // The second list is shorter than the first, so overwriting in place without cutting the file
  // would leave old lines at the end.
  ops_.list = kHeader;
  saveResultList(ops_, dir_.path());

  EXPECT_EQ(readFile(point()), kHeaderCp1251 + "\r\n");
  EXPECT_EQ(ops_.messages, (std::vector<std::string>{kSaved, kSaved}));
}

// The test process's umask, for one scope.
class ScopedUmask {
 public:
  // umask() sets the new mask and returns the old one, so a single call does both. The mask
  // belongs to the whole process and would leak into later tests if it were not put back.
  explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
  // A copy would restore the old mask a second time, at the end of its own scope.
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;
  ~ScopedUmask() { ::umask(previous_); }

 private:
  mode_t previous_;
};

struct stat statusOf(const std::filesystem::path& path) {
  // Zeroed first, so a failed lstat is reported and the caller still gets defined values. lstat
  // does not follow a symbolic link, so a link at this path would be described as itself.
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status;
}

mode_t modeOf(const std::filesystem::path& path) {
  // Drops the file type and keeps the permission bits with setuid, setgid and sticky.
  return statusOf(path).st_mode & 07777;
}

TEST_F(SaveTest, NewFileGetsTheUsualModeUnderTheUmask) {
  for (const mode_t mask : {022u, 077u, 002u, 0u}) {
    const ScopedUmask scoped(mask);
    // Each round must create the file anew, since an existing one would keep the mode of the round
    // before. Mask 022 then gives 0644, and 077 gives 0600.
    std::filesystem::remove(point());
    saveResultList(ops_, dir_.path());
    EXPECT_EQ(modeOf(point()), 0666u & ~mask) << "umask " << std::oct << mask;
  }
}

TEST_F(SaveTest, ReplacedFileKeepsItsModeWhateverTheUmask) {
  // Under this mask a newly created file gets at most 0600, which is none of the modes below, so a
  // replacement that does not copy the old mode fails in every round.
  const ScopedUmask scoped(077);
  for (const mode_t mode : {0604u, 0660u, 0666u, 0640u, 0200u}) {
    writeFile(point(), "previous");
    // chmod ignores the umask, so the file has exactly this mode before the save.
    ASSERT_EQ(::chmod(point().c_str(), mode), 0);
    saveResultList(ops_, dir_.path());
    EXPECT_EQ(modeOf(point()), mode) << "mode " << std::oct << mode;
    EXPECT_EQ(readFile(point()), kHeaderCp1251 + "\r\n");
  }
}

// Mode 0644 has write bits, but not for us: the file must stay its owner's.
TEST_F(SaveTest, FileOfAnotherOwnerThatWeMayNotWriteIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
  constexpr uid_t kOther = 65534;  // nobody
  // A folder the other user may write, holding root's file.
  std::filesystem::permissions(dir_.path(), std::filesystem::perms(0755));
  const std::filesystem::path folder = dir_.path() / "shared";
  std::filesystem::create_directory(folder);
  // Owning the folder lets the other user create and rename entries in it. Replacing the file by a
  // rename would therefore succeed whatever the file's own mode says, and the refusal has to come
  // from an explicit check.
  ASSERT_EQ(::chown(folder.c_str(), kOther, kOther), 0);
  writeFile(folder / "Point.txt", "root's list");
  ASSERT_EQ(::chmod((folder / "Point.txt").c_str(), 0644), 0);
  const std::string expected =
      "Не удалось сохранить файл «" + (folder / "Point.txt").string() + "»: файл только для чтения";

  // Dropping root cannot be undone, so it happens in a child process and the parent stays root for
  // the checks that follow.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The order matters: once the user id is given up, the process may no longer change its
    // groups.
    if (::setgroups(0, nullptr) != 0 || ::setgid(kOther) != 0 || ::setuid(kOther) != 0) _exit(10);
    try {
      corvalis::writeFileAtomically(folder / "Point.txt", "the other user's list");
      // _exit skips destructors and the test framework, so the child neither removes the parent's
      // temporary folder nor reports results of its own. The exit code is its only answer.
      _exit(11);  // replaced
    } catch (const corvalis::UserError& error) {
      _exit(error.what() == expected ? 0 : 12);
    } catch (...) {
      _exit(13);
    }
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The exit code means something only after a normal exit; a child killed by a signal fails here.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "11: replaced; 12: another message";
  EXPECT_EQ(readFile(folder / "Point.txt"), "root's list");
  // A file put there by the child would belong to user 65534.
  EXPECT_EQ(statusOf(folder / "Point.txt").st_uid, 0u);
  EXPECT_EQ(entriesOf(folder), std::vector<std::string>{"Point.txt"});
}

// Each failure must name the full path, confirm nothing, leave what was there
// and leave no temporary file behind.
class FailedSave : public SaveTest, public ::testing::WithParamInterface<std::string> {
 protected:
  // Returns the folder to save into.
  std::filesystem::path prepare(const std::string& kind) {
    if (kind == "missing_folder") return dir_.path() / "gone";
    if (kind == "point_is_a_folder") {
      std::filesystem::create_directory(point());
    } else if (kind == "read_only_point") {
      writeFile(point(), "previous");
      std::filesystem::permissions(point(), std::filesystem::perms::owner_read |
                                                std::filesystem::perms::group_read |
                                                std::filesystem::perms::others_read);
    }
    return dir_.path();
  }
};

TEST_P(FailedSave, ThrowsNamingThePathAndKeepsWhatWasThere) {
  const auto folder = prepare(GetParam());
  // Taken after prepare(), so it includes what the case set up. It lists the parent of the missing
  // folder, so a save that created that folder would show as well.
  const auto before = entriesOf(dir_.path());
  ops_.list = listOf({"\n$ 00000F00  (01 00)"});

  try {
    saveResultList(ops_, folder);
    // Records the failure without leaving the test, so the checks below still run.
    ADD_FAILURE() << "no UserError";
  } catch (const corvalis::UserError& error) {
    const std::string full = (folder / "Point.txt").string();
    EXPECT_NE(std::string(error.what()).find(full), std::string::npos) << error.what();
  }

  EXPECT_TRUE(ops_.messages.empty());
  EXPECT_EQ(entriesOf(dir_.path()), before);
  if (GetParam() == "read_only_point") {
    EXPECT_EQ(readFile(point()), "previous");
  }
  // The listing compares names only, and a file called Point.txt would pass it.
  if (GetParam() == "point_is_a_folder") {
    EXPECT_TRUE(std::filesystem::is_directory(point()));
  }
}

INSTANTIATE_TEST_SUITE_P(Causes, FailedSave,
                         ::testing::Values("missing_folder", "point_is_a_folder",
                                           "read_only_point"));

TEST(SaveFolder, IsBesideTheChosenImageOrTheStartFolder) {
  corvalis::SearchState state;
  EXPECT_EQ(corvalis::saveFolder(state, "/start"), std::filesystem::path("/start"));
  // Neither path needs to exist: the folder is worked out from the name alone.
  state.RomFileName = "/roms/sega/game.bin";
  EXPECT_EQ(corvalis::saveFolder(state, "/start"), std::filesystem::path("/roms/sega"));
}

}  // namespace
}  // namespace engine_test
