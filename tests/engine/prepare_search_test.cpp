// What every search run does before its scan: choosing and loading the file,
// resetting the list, reading and checking the address, and the refusals.

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "engine_fixture.h"
#include "image/conversions.h"

namespace engine_test {
namespace {

using corvalis::SearchKind;

// Stands for the result of an earlier run, so a test can tell a list that was kept from one reset
// to the bare header. It is built from kHeader, which is defined earlier in this unit and so is
// initialised first.
const std::string kOldList = listOf({"\n$ 00000000  (00 00)"});

class EverySearch : public EngineTest, public ::testing::WithParamInterface<SearchKind> {};

// With no file chosen the run stops before it resets the list, yet the bar still goes back from 40
// to 0. The other refusals below do reset the list.
TEST_P(EverySearch, WithoutAFileShowsOneMessageAndKeepsTheList) {
  ops_.list = kOldList;
  ops_.progressPosition = 40;

  const auto outcome = run(GetParam());

  EXPECT_FALSE(outcome.completed);
  EXPECT_EQ(ops_.messages, std::vector<std::string>{"Файл не выбран!"});
  EXPECT_EQ(ops_.list, kOldList);
  EXPECT_EQ(ops_.progressPosition, 0);
  EXPECT_EQ(state_.NoFileChosen, 1);
}

TEST_P(EverySearch, WithEmptyAddressAsksForOneAndResetsTheList) {
  useImage(std::string(0x40, '\0'));
  ops_.list = kOldList;
  ops_.progressPosition = 40;
  ops_.address = "";

  const auto outcome = run(GetParam());

  EXPECT_FALSE(outcome.completed);
  EXPECT_EQ(ops_.messages, std::vector<std::string>{"Укажите адрес"});
  EXPECT_EQ(ops_.list, kHeader);
  EXPECT_EQ(ops_.progressPosition, 0);
  EXPECT_EQ(state_.TargetRejected, 1);
  // The size is already known although the address was refused, so the file is loaded before the
  // address is looked at.
  EXPECT_EQ(state_.RomSize, 0x40);
}

TEST_P(EverySearch, WithAddressPastTheFileRefusesIt) {
  useImage(std::string(0x40, '\0'));
  ops_.list = kOldList;
  // One more than the file size of 0x40, the smallest address that is refused. An address equal to
  // the size is accepted, as AddressCheck shows.
  ops_.address = "41";

  const auto outcome = run(GetParam());

  EXPECT_FALSE(outcome.completed);
  EXPECT_EQ(ops_.messages, std::vector<std::string>{"Маленький файл"});
  EXPECT_EQ(ops_.list, kHeader);
  EXPECT_EQ(ops_.progressPosition, 0);
  EXPECT_EQ(state_.TargetRejected, 1);
}

INSTANTIATE_TEST_SUITE_P(AllSearches, EverySearch, ::testing::ValuesIn(corvalis::kAllSearchKinds));

struct AddressCase {
  std::string address;
  bool accepted;
  // What TargetAddress must hold after the run, for refused addresses as well: 11 is refused but
  // still leaves 0x11 there. Only a text that fails to convert keeps the previous target.
  std::int32_t target;
};

class AddressCheck : public EngineTest, public ::testing::WithParamInterface<AddressCase> {};

// A 16-byte file of zeros; the 16-bit displacement search finds 00 00 at an
// even target below the end.
TEST_P(AddressCheck, AcceptsOffsetsUpToTheFileSize) {
  const AddressCase& c = GetParam();
  useImage(std::string(0x10, '\0'));
  ops_.address = c.address;

  const auto outcome = run(SearchKind::Displacement16);

  EXPECT_EQ(outcome.completed, c.accepted);
  EXPECT_EQ(state_.TargetRejected, c.accepted ? 0 : 1);
  EXPECT_EQ(state_.TargetAddress, c.target);
  if (!c.accepted) {
    EXPECT_EQ(ops_.messages, std::vector<std::string>{"Маленький файл"});
  }
}

// The file has 0x10 bytes, so 10 is the last address accepted and 11 the first refused. 80000000
// and FFFFFFFF convert to negative numbers, which a test for "greater than the size" alone would
// let through.
INSTANTIATE_TEST_SUITE_P(Addresses, AddressCheck,
                         ::testing::Values(AddressCase{"0", true, 0}, AddressCase{"10", true, 0x10},
                                           AddressCase{"11", false, 0x11},
                                           AddressCase{"80000000", false, INT_MIN},
                                           AddressCase{"FFFFFFFF", false, -1}));

// Address 0 equals the size of an empty file, so it is accepted and the run completes. There is no
// long to read at position 0, so the ordinary nothing-found message follows instead of a refusal.
TEST_F(EngineTest, EmptyFileWithAddressZeroFindsNothing) {
  useImage("");
  ops_.address = "0";

  const auto outcome = run(SearchKind::Displacement32);

  EXPECT_TRUE(outcome.completed);
  EXPECT_EQ(ops_.messages, std::vector<std::string>{kNothingFound});
  EXPECT_EQ(ops_.list, kHeader);
  EXPECT_EQ(ops_.progressMax, 0);
}

TEST_F(EngineTest, SpelledAlikeAddressesGiveTheSameRun) {
  // 00 01 one below the odd target 0xFF.
  std::string bytes(0x100, '\xFF');
  // An odd target is searched from one below it, so the word at 0xFE must hold 0xFF - 0xFE = 1.
  // The other words are FF FF, a distance that cannot occur within 0x100 bytes.
  bytes[0xFE] = '\x00';
  bytes[0xFF] = '\x01';
  useImage(bytes);

  for (const std::string address : {"FF", "ff", "00000000FF", "0fF"}) {
    SCOPED_TRACE(address);
    ops_.address = address;
    // The recording window gathers messages across runs, so they are cleared for each spelling.
    // The list needs no clearing, since the run itself resets it.
    ops_.messages.clear();
    run(SearchKind::Displacement16);
    EXPECT_EQ(state_.TargetAddress, 0xFF);
    EXPECT_EQ(ops_.list, listOf({"\n$ 000000FE  (00 01)"}));
    EXPECT_EQ(ops_.messages, std::vector<std::string>{found(1)});
  }
}

class BadAddress : public EngineTest, public ::testing::WithParamInterface<std::string> {};

// The conversion fails after the list was reset: the bar is not touched, no
// count message follows and the previous target stays.
TEST_P(BadAddress, FailsToConvertAndEndsTheRun) {
  useImage(std::string(0x40, '\0'));
  ops_.list = kOldList;
  ops_.address = GetParam();
  ops_.progressPosition = 40;
  // A value none of the texts stands for, so the last check can tell that the failed conversion
  // did not overwrite the target.
  state_.TargetAddress = 5;

  try {
    run(SearchKind::Displacement16);
    ADD_FAILURE() << "no UserError";
  } catch (const corvalis::UserError& error) {
    // The error quotes the address with 0x in front. A typed 0x10 is therefore reported as 0x0x10,
    // which explains why a prefix in the field is refused.
    EXPECT_NE(std::string(error.what()).find("0x" + GetParam()), std::string::npos) << error.what();
  }
  EXPECT_TRUE(ops_.messages.empty());
  EXPECT_EQ(ops_.list, kHeader);
  EXPECT_EQ(ops_.progressPosition, 40);
  EXPECT_EQ(state_.TargetAddress, 5);
}

// 100000000 is hexadecimal here and needs a 33rd bit. The others hold a character that is no
// hexadecimal digit, among them the spaces, the minus sign and the Cyrillic letter.
INSTANTIATE_TEST_SUITE_P(Texts, BadAddress,
                         ::testing::Values("100000000", "0x10", " 10", "10 ", "1G", "-1", "ф"));

TEST_F(EngineTest, FileChangedBetweenRunsIsReadAgain) {
  const auto path = useImage(std::string(0x20, '\xFF').replace(0x10, 2, std::string(2, '\0')));
  ops_.address = "10";
  run(SearchKind::Displacement16);
  ASSERT_EQ(ops_.list, listOf({"\n$ 00000010  (00 00)"}));

  std::string grown(0x40, '\xFF');
  // The explicit length 2 is needed because the literal starts with a zero byte: read as a C
  // string it would be empty, and the replace would shorten the image.
  grown.replace(0x20, 2, "\x00\x10", 2);
  grown.replace(0x1E, 2, "\x00\x12", 2);
  writeFile(path, grown);
  // 0x30 lies past the first file's 0x20 bytes, so a run on stale data would refuse it. In the new
  // file the distances are 0x30 - 0x20 = 0x10 and 0x30 - 0x1E = 0x12, the two words stored above.
  ops_.address = "30";
  ops_.messages.clear();
  run(SearchKind::Displacement16);

  EXPECT_EQ(state_.RomSize, 0x40);
  EXPECT_EQ(ops_.list, listOf({"\n$ 00000020  (00 10)", "\n$ 0000001E  (00 12)"}));
  EXPECT_EQ(ops_.messages, std::vector<std::string>{found(2)});
}

TEST_F(EngineTest, LargeImageLoadsWholeInPiecesAndLetsTheWindowRepaint) {
  // Just over two 16 MiB pieces, with words to find at both ends.
  std::string bytes((std::size_t{33} << 20) + 6, '\xFF');
  const std::size_t end = bytes.size();
  // The target is the end of the image, 0x2100006, so the word at 0x2100002 must hold 4. The zero
  // word at position 0 is far out of 16-bit reach and yields no line. It only marks the first byte
  // for the check below.
  bytes.replace(end - 4, 2, std::string("\x00\x04", 2));
  bytes.replace(0, 2, std::string("\x00\x00", 2));
  useImage(bytes);
  ops_.address = corvalis::IntToHex(static_cast<std::int64_t>(end), 1);
  run(SearchKind::Displacement16);

  EXPECT_EQ(state_.RomSize, static_cast<std::int32_t>(end));
  EXPECT_EQ(ops_.list, listOf({"\n$ 02100002  (00 04)"}));
  // The image takes three pieces, 16 MiB, 16 MiB and the rest, and the window is called one time
  // fewer than that.
  EXPECT_EQ(ops_.stillWorkingCalls, 2);
  EXPECT_EQ(state_.RomData.bytes().front(), 0x00);
  // The last byte is FF, so a final piece that was never read into a zeroed buffer would show up
  // here.
  EXPECT_EQ(state_.RomData.bytes().back(), 0xFF);
}

TEST_F(EngineTest, SecondRunReplacesTheFirstRunsLines) {
  std::string bytes(0x20, '\xFF');
  bytes.replace(0x10, 2, "\x00\x00", 2);
  // Against target 0x10 this word would have to hold 4, and the one at 0x08 would have to hold 8,
  // so the first run lists neither. Against target 0x0C they hold exactly 0 and 4, so both appear,
  // and the line for 0x10 must be gone.
  bytes.replace(0x0C, 2, "\x00\x00", 2);
  bytes.replace(0x08, 2, "\x00\x04", 2);
  useImage(bytes);
  ops_.address = "10";
  run(SearchKind::Displacement16);
  ASSERT_EQ(ops_.list, listOf({"\n$ 00000010  (00 00)"}));

  ops_.address = "C";
  run(SearchKind::Displacement16);

  EXPECT_EQ(ops_.list, listOf({"\n$ 0000000C  (00 00)", "\n$ 00000008  (00 04)"}));
}

// Files the engine cannot read: each run ends before its scan with one
// message naming the file, and no count message.
class UnreadableFile : public EngineTest, public ::testing::WithParamInterface<std::string> {
 protected:
  std::filesystem::path make(const std::string& kind) {
    const auto path = dir_.path() / ("image " + kind);
    if (kind == "missing") return path;
    if (kind == "directory") {
      std::filesystem::create_directory(path);
    } else if (kind == "fifo") {
      // Opening a fifo to read normally blocks until a writer appears, and none ever does here.
      // The engine has to refuse it without waiting, or the test would hang.
      if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    } else if (kind == "device") {
      // Returns a path outside the temporary directory. Reading this device gives zero bytes
      // without an error, so it has to be refused for its kind; a regular file that is empty is
      // accepted.
      return "/dev/null";
    } else if (kind == "no_permission") {
      writeFile(path, std::string(0x10, '\0'));
      std::filesystem::permissions(path, std::filesystem::perms::none);
    } else if (kind == "too_large") {
      // Sparse: 2 GiB that take no room on disk.
      writeFile(path, "");
      // 2^31 bytes is one more than INT32_MAX, so the size no longer fits an int32_t.
      std::filesystem::resize_file(path, std::uintmax_t{1} << 31);
    }
    return path;
  }
};

TEST_P(UnreadableFile, EndsTheRunWithAMessageNamingIt) {
  if (GetParam() == "no_permission" && ::geteuid() == 0) {
    GTEST_SKIP() << "permissions do not bind the superuser";
  }
  const auto path = make(GetParam());
  state_.RomFileName = path;
  ops_.progressPosition = 40;

  const auto outcome = run(SearchKind::Displacement16);

  EXPECT_FALSE(outcome.completed);
  ASSERT_EQ(ops_.messages.size(), 1u);
  EXPECT_NE(ops_.messages[0].find(path.string()), std::string::npos) << ops_.messages[0];
  EXPECT_EQ(state_.FileUnreadable, 1);
  // The two flags tell the refusals apart: a file was chosen here, but it could not be read.
  EXPECT_EQ(state_.NoFileChosen, 0);
  EXPECT_EQ(ops_.progressPosition, 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, UnreadableFile,
                         ::testing::Values("missing", "directory", "fifo", "device",
                                           "no_permission", "too_large"));

TEST_F(EngineTest, ReadableFileAfterAnUnreadableOneRunsAgain) {
  state_.RomFileName = dir_.path() / "missing";
  run(SearchKind::Displacement16);
  ASSERT_EQ(state_.FileUnreadable, 1);

  useImage(std::string(0x100, '\0'));
  ops_.messages.clear();
  const auto outcome = run(SearchKind::Displacement16);

  EXPECT_TRUE(outcome.completed);
  // The same state object serves both runs, so a successful load has to clear the flag the failed
  // one set.
  EXPECT_EQ(state_.FileUnreadable, 0);
  EXPECT_EQ(ops_.messages, std::vector<std::string>{kNothingFound});
}

struct CaptionCase {
  std::string path;
  std::string caption;
};

class FileCaption : public ::testing::TestWithParam<CaptionCase> {};

// A path of 24 characters is shown whole. From 25 on, it becomes its first 3 characters, three
// dots and its last 15, which makes 21.
TEST_P(FileCaption, ShowsLongPathsByTheirEnds) {
  EXPECT_EQ(corvalis::shortenFileCaption(GetParam().path), GetParam().caption);
}

// Lengths count characters, so Cyrillic names are cut as Latin ones are.
INSTANTIATE_TEST_SUITE_P(
    Paths, FileCaption,
    ::testing::Values(CaptionCase{"/home/user/roms/game.bin", "/home/user/roms/game.bin"},
                      CaptionCase{"/home/user/roms/game1.bin", "/ho.../roms/game1.bin"},
                      CaptionCase{"/дом/игры/сега/образ.bin", "/дом/игры/сега/образ.bin"},
                      CaptionCase{"/дом/игры/сега/образ1.bin", "/до...сега/образ1.bin"},
                      CaptionCase{"", ""}));

TEST_F(EngineTest, ChoosingAFileRecordsItAndCancellingKeepsIt) {
  // The name alone has 28 characters, so the path is over the 24-character limit wherever the
  // temporary directory lies. The file is never created, and choosing it still gives no message.
  const auto path = dir_.path() / "a-rather-long-image-name.bin";
  ops_.list = kOldList;
  ops_.nextChoice = path;
  corvalis::chooseImageFile(state_, ops_);

  EXPECT_EQ(state_.RomFileName, path);
  EXPECT_EQ(ops_.fileCaption, path.string().substr(0, 3) + "...-image-name.bin");

  // An empty choice stands for a cancelled dialog. The path and caption must survive it, and the
  // old results stay listed, since choosing a file does not reset the list.
  ops_.nextChoice.reset();
  corvalis::chooseImageFile(state_, ops_);

  EXPECT_EQ(state_.RomFileName, path);
  EXPECT_EQ(ops_.fileCaption, path.string().substr(0, 3) + "...-image-name.bin");
  EXPECT_EQ(ops_.list, kOldList);
  EXPECT_TRUE(ops_.messages.empty());
}

}  // namespace
}  // namespace engine_test
