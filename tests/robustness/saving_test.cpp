// Saves that cannot be made: each is refused with a message naming the file
// and the reason, without the confirmation, leaving the previous file as it
// was and no temporary file behind; in the window and on the command line.

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <memory>

#include "image/saved_list.h"
#include "image/user_error.h"
#include "robustness_support.h"
#include "scratch_mount.h"

namespace robustness {
namespace {

using corvalis::testing::ScratchMount;

const std::string kPrevious = "the previous list\r\n";

// Where a save goes and what must still be there after it failed.
struct SaveTarget {
  fs::path folder;
  std::string reason;
  std::function<void()> expectIntact;
  // Keeps the mount alive after make returns. A test's SaveTarget is destroyed before the
  // fixture's dir_, so the folder is unmounted before TempDir removes it.
  std::unique_ptr<ScratchMount> mount;
  std::string skip;  // why the case cannot be made on this machine
};

// The target is built by a function, not stored ready-made, because it needs the test's own folder
// and both tests must start from fresh files.
struct SaveCase {
  std::string name;
  std::function<SaveTarget(const fs::path& dir)> make;
};

void PrintTo(const SaveCase& c, std::ostream* out) {
  *out << c.name;
}

fs::path pointTxt(const fs::path& folder) {
  return folder / "Point.txt";
}

// The check runs after make has returned, so it holds its own copy of the folder. symlink_status
// does not follow links, so a link put in place of the file fails the check even if it leads to
// the same text.
std::function<void()> previousFileIntact(const fs::path& folder) {
  return [folder] {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(pointTxt(folder))));
    EXPECT_EQ(readFile(pointTxt(folder)), kPrevious);
  };
}

const SaveCase kCases[] = {
    {"ReadOnlyPointTxt",
     [](const fs::path& dir) {
       SaveTarget s{dir, "файл только для чтения", previousFileIntact(dir), nullptr, ""};
       writeFile(pointTxt(dir), kPrevious);
       // Write permission goes only after the old list is written. Root ignores these bits, yet
       // the case has no skip for it: the refusal is expected there too.
       fs::permissions(pointTxt(dir), fs::perms::owner_read | fs::perms::group_read);
       return s;
     }},
    {"PointTxtIsADirectory",
     [](const fs::path& dir) {
       fs::create_directory(pointTxt(dir));
       writeFile(pointTxt(dir) / "inside.txt", kPrevious);
       return SaveTarget{dir, "это папка, а не файл",
                         [dir] {
                           EXPECT_TRUE(fs::is_directory(pointTxt(dir)));
                           EXPECT_EQ(readFile(pointTxt(dir) / "inside.txt"), kPrevious);
                         },
                         nullptr, ""};
     }},
    {"PointTxtIsASymlink",
     [](const fs::path& dir) {
       writeFile(dir / "elsewhere.txt", kPrevious);
       // Writing through the link would change elsewhere.txt, and renaming a new file over it
       // would destroy the link; the check catches both.
       fs::create_symlink(dir / "elsewhere.txt", pointTxt(dir));
       return SaveTarget{dir, "это символическая ссылка, а не файл",
                         [dir] {
                           EXPECT_TRUE(fs::is_symlink(pointTxt(dir)));
                           EXPECT_EQ(readFile(dir / "elsewhere.txt"), kPrevious);
                         },
                         nullptr, ""};
     }},
    {"UnwritableFolder",
     [](const fs::path& dir) {
       const fs::path folder = dir / "locked";
       fs::create_directory(folder);
       if (::geteuid() != 0) {
         writeFile(pointTxt(folder), kPrevious);
         // Read and search stay allowed, so that the later checks can still list the folder and
         // read the old list; creating, renaming and removing entries is refused.
         fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
         return SaveTarget{folder, "нет прав на запись", previousFileIntact(folder), nullptr, ""};
       }
       // Permissions do not bind root: a read-only mount does.
       auto mount = std::make_unique<ScratchMount>(folder, "size=64k");
       if (!mount->mounted()) return SaveTarget{folder, "", {}, nullptr, mount->why()};
       // Written after mounting, since the mount hides whatever the folder held, and before the
       // remount that forbids writing.
       writeFile(pointTxt(folder), kPrevious);
       if (!mount->makeReadOnly()) {
         return SaveTarget{folder, "", {}, std::move(mount), "cannot make the folder read-only"};
       }
       return SaveTarget{folder, "диск только для чтения", previousFileIntact(folder),
                         std::move(mount), ""};
     }},
    {"FullDisk",
     [](const fs::path& dir) {
       const fs::path folder = dir / "full";
       fs::create_directory(folder);
       auto mount = std::make_unique<ScratchMount>(folder, "size=64k");
       if (!mount->mounted()) return SaveTarget{folder, "", {}, nullptr, mount->why()};
       writeFile(pointTxt(folder), kPrevious);
       // The old list is already in place, so the filler takes only what remains of the 64 KiB and
       // cannot crowd it out.
       mount->fill(folder / "filler");
       return SaveTarget{folder, "на диске нет места", previousFileIntact(folder), std::move(mount),
                         ""};
     }},
};

std::string refusal(const fs::path& folder, const std::string& reason) {
  return "Не удалось сохранить файл «" + pointTxt(folder).string() + "»: " + reason;
}

class FailedSave : public ::testing::TestWithParam<SaveCase> {
 protected:
  TempDir dir_;
};

TEST_P(FailedSave, WindowShowsTheReasonAndNoConfirmation) {
  SaveTarget s = GetParam().make(dir_.path());
  // A skipped case has no expectIntact, and calling an empty std::function would throw, so this
  // check comes before the save and its checks.
  if (!s.skip.empty()) GTEST_SKIP() << s.skip;
  corvalis::testing::RecordingWindowOps ops;
  ops.list = kHeader + "\n$ 00000004  (00 00)";
  try {
    corvalis::saveResultList(ops, s.folder);
    ADD_FAILURE() << "the save did not fail";
  } catch (const corvalis::UserError& e) {
    EXPECT_EQ(std::string(e.what()), refusal(s.folder, s.reason));
  }
  EXPECT_TRUE(ops.messages.empty()) << "no confirmation after a failed save";
  s.expectIntact();
  EXPECT_EQ(leftoversOf(s.folder, "Point.txt"), std::vector<std::string>{});
}

TEST_P(FailedSave, CommandLinePrintsTheReasonAndExitsTwo) {
  SaveTarget s = GetParam().make(dir_.path());
  if (!s.skip.empty()) GTEST_SKIP() << s.skip;
  // Kept in dir_ rather than s.folder, which may be locked, read-only or full by now.
  const fs::path image = dir_.path() / "rom.bin";
  writeFile(image, std::string(8, '\0'));
  const CliRun r =
      runFind({"disp16", image.string(), "4", "--save", pointTxt(s.folder).string()}, dir_.path());
  // Only the last line is compared, so anything printed to stderr before it does not matter.
  EXPECT_EQ(lastLine(r.err), corvalis::errorBoxText(refusal(s.folder, s.reason)));
  EXPECT_EQ(r.code, 2);
  s.expectIntact();
  EXPECT_EQ(leftoversOf(s.folder, "Point.txt"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Causes, FailedSave, ::testing::ValuesIn(kCases), caseName<SaveCase>);

}  // namespace
}  // namespace robustness
