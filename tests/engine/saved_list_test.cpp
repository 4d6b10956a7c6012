// Saving the result list as "Point.txt": its bytes, and a save that fails
// leaving the previous file whole.

#include <sys/stat.h>

#include <algorithm>

#include "engine_fixture.h"
#include "image/saved_list.h"

namespace engine_test {
namespace {

using corvalis::savedListBytes;
using corvalis::saveResultList;

const std::string kHeaderCp1251 = "\xD3\xEA\xE0\xE7\xE0\xF2\xE5\xEB\xE8\x3A";
const std::string kSaved = "Файл сохранён: Point.txt";

TEST(SavedListBytes, HeaderAloneIsTwelveBytes) {
  EXPECT_EQ(savedListBytes(kHeader), kHeaderCp1251 + "\r\n");
}

TEST(SavedListBytes, EveryLineEndsInCrLfTheLastToo) {
  const std::string list =
      listOf({"\n$ 00000F00  (01 00)", "\n$ 00000FE0  =>  $ 00000FE6  (00 20)"});
  EXPECT_EQ(savedListBytes(list), kHeaderCp1251 +
                                      "\r\n$ 00000F00  (01 00)"
                                      "\r\n$ 00000FE0  =>  $ 00000FE6  (00 20)\r\n");
}

TEST(SavedListBytes, CharactersOutsideCp1251BecomeQuestionMarks) {
  EXPECT_EQ(savedListBytes("Ё中😀x"), "\xA8??x\r\n");
  EXPECT_EQ(savedListBytes("a\xFF"
                           "b"),
            "a?b\r\n");
}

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
  EXPECT_EQ(entriesOf(dir_.path()), std::vector<std::string>{"Point.txt"});
}

TEST_F(SaveTest, SavingAgainReplacesTheWholeFile) {
  ops_.list = listOf({"\n$ 00000F00  (01 00)", "\n$ 00000E00  (02 00)"});
  saveResultList(ops_, dir_.path());
  ops_.list = kHeader;
  saveResultList(ops_, dir_.path());

  EXPECT_EQ(readFile(point()), kHeaderCp1251 + "\r\n");
  EXPECT_EQ(ops_.messages, (std::vector<std::string>{kSaved, kSaved}));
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
  const auto before = entriesOf(dir_.path());
  ops_.list = listOf({"\n$ 00000F00  (01 00)"});

  try {
    saveResultList(ops_, folder);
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
  state.RomFileName = "/roms/sega/game.bin";
  EXPECT_EQ(corvalis::saveFolder(state, "/start"), std::filesystem::path("/roms/sega"));
}

}  // namespace
}  // namespace engine_test
