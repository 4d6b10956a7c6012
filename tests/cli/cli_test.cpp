// Runs the built corvalis-find on small image files and checks what a
// script sees: stdout, stderr and the exit code.

#include <gtest/gtest.h>

#include "find_process.h"
#include "temp_dir.h"
#include "test_files.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Result = corvalis::testing::FindRun;

using corvalis::testing::readFile;
using corvalis::testing::writeFile;

// gtest builds a fresh fixture for each test, so a test gets its own TempDir for its images and
// finds no files of another.
class CorvalisFind : public ::testing::Test {
 protected:
  // An image of `size` zero bytes with `patches` laid over it.
  fs::path image(const std::string& name, std::size_t size,
                 const std::vector<std::pair<std::size_t, std::string>>& patches = {}) {
    std::string bytes(size, '\0');
    // A patch has to fit inside `size`: replace() would lengthen the string past its end, and
    // throws for an offset beyond it.
    for (const auto& [at, patch] : patches) bytes.replace(at, patch.size(), patch);
    const fs::path path = dir_.path() / name;
    writeFile(path, bytes);
    return path;
  }

  corvalis::testing::FindRun run(const std::vector<std::string>& args) {
    return corvalis::testing::runCorvalisFind(args, dir_.path());
  }

  corvalis::testing::TempDir dir_;
};

// Expected on stdout even when a search finds nothing; a refused run is expected to leave stdout
// empty, header included.
const std::string kHeader = "Указатели:";

TEST_F(CorvalisFind, PrintsTheListOnStdoutAndTheCountOnStderr) {
  const fs::path img =
      image("rom.bin", 0x2000,
            {{0xF00, std::string("\x01\x00", 2)}, {0xE00, std::string("\x61\x00\x01\xFE", 4)}});
  // A hit is a word whose own offset plus its value gives 0x1000: 0x1000 + 0, 0xF00 + 0x100 and
  // 0xE02 + 0x1FE, listed from the highest offset down.
  const Result r = run({"disp16", img.string(), "1000"});
  EXPECT_EQ(r.out, kHeader + "\n$ 00001000  (00 00)\n$ 00000F00  (01 00)\n$ 00000E02  (01 FE)\n");
  EXPECT_EQ(r.err, "Найдено указателей: 3\n");
  EXPECT_EQ(r.code, 0);

  // The displacement of BSR.W counts from the word after the opcode, so 0xE02 + 0x1FE again
  // reaches 0x1000, but the listed offset is that of the opcode.
  const Result call = run({"call", img.string(), "1000"});
  EXPECT_EQ(call.out, kHeader + "\n$ 00000E00  (61 00 01 FE)\n");
  EXPECT_EQ(call.code, 0);
}

TEST_F(CorvalisFind, RunWithoutMatchesPrintsTheHeaderAndExitsOne) {
  // Zero bytes would not do: a zero displacement at the target leads to itself, as the first entry
  // of the disp16 list above shows.
  const fs::path img = image("rom.bin", 0x40, {{0, std::string(0x40, '\x11')}});
  const Result r = run({"disp32", img.string(), "20"});
  EXPECT_EQ(r.out, kHeader + "\n");
  EXPECT_EQ(r.err, "Указателей не найдено!\n");
  EXPECT_EQ(r.code, 1);
}

TEST_F(CorvalisFind, RefusalsAndFailuresPrintOneLineAndExitTwo) {
  const fs::path img = image("rom.bin", 0x10);
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // The image has 0x10 bytes, so 11 is already past its end, and 100000000 needs 33 bits. The
  // messages put 0x before addresses and reaches, but not before a depth.
  const std::vector<Case> cases = {
      {{"disp16", img.string(), ""}, "Укажите адрес\n"},
      {{"disp16", img.string(), "11"}, "Маленький файл\n"},
      {{"disp16", img.string(), "FFFFFFFF"}, "Маленький файл\n"},
      {{"disp16", img.string(), "100000000"},
       "«0x100000000» не является допустимым целым числом.\n"},
      {{"up16", img.string(), "4", "--depth", "x1"}, "«x1» не является допустимым целым числом.\n"},
      {{"down32", img.string(), "4", "--depth", "1", "--reach", "1G"},
       "«0x1G» не является допустимым целым числом.\n"},
      {{"disp16", (dir_.path() / "missing.bin").string(), "0"},
       "Не удалось открыть файл «" + (dir_.path() / "missing.bin").string() +
           "»: файл не найден\n"},
      {{"disp16", dir_.path().string(), "0"},
       "Не удалось открыть файл «" + dir_.path().string() + "»: это папка, а не файл\n"},
  };
  for (const Case& c : cases) {
    const Result r = run(c.args);
    EXPECT_EQ(r.out, "") << c.args[2];
    EXPECT_EQ(r.err, c.err) << c.args[2];
    EXPECT_EQ(r.code, 2) << c.args[2];
  }
}

TEST_F(CorvalisFind, NegativeReachFailsAfterTheDepthWarning) {
  const fs::path img = image("rom.bin", 0x10);
  // 0x80000000 is one more than a signed 32-bit number can hold. The warning is matched exactly,
  // the error after it only by the number it quotes.
  const Result r = run({"down32", img.string(), "10", "--reach", "80000000"});
  EXPECT_EQ(r.out, "");
  ASSERT_NE(r.err.find('\n'), std::string::npos);
  EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "Большой разброс!");
  EXPECT_NE(r.err.find("80000000"), std::string::npos);
  EXPECT_EQ(r.code, 2);
}

TEST_F(CorvalisFind, MessagesComeInTheWindowsOrderWithTheCountLast) {
  // Entry at 0x10 holding 00 00 00 0A leads from base 6; the passes then run
  // past the target and say so with -2.
  const fs::path img = image("rom.bin", 0x40, {{0x10, std::string("\x00\x00\x00\x0A", 4)}});
  const Result r = run({"down32", img.string(), "10"});
  EXPECT_EQ(r.out, kHeader + "\n$ 00000006  =>  $ 00000010  (00 00 00 0A)\n");
  EXPECT_EQ(r.err, "-2\nНайдено указателей: 1\n");
  EXPECT_EQ(r.code, 0);

  // The warning does not change the exit code: 1 still means that nothing was found.
  const Result clamped = run({"up16", img.string(), "10"});
  EXPECT_EQ(clamped.err, "Большой разброс!\nУказателей не найдено!\n");
  EXPECT_EQ(clamped.code, 1);
}

TEST_F(CorvalisFind, SaveWritesWindows1251WithCrLfAndNeverHalfAFile) {
  const fs::path img = image("rom.bin", 0x10, {{0x2, std::string("\x00\x02", 2)}});
  const fs::path saved = dir_.path() / "list.txt";
  const Result r = run({"disp16", img.string(), "4", "--save", saved.string()});
  EXPECT_EQ(r.code, 0);
  // One byte per letter: the header takes 10 bytes here, against 19 in UTF-8.
  EXPECT_EQ(
      readFile(saved),
      "\xD3\xEA\xE0\xE7\xE0\xF2\xE5\xEB\xE8\x3A\r\n$ 00000004  (00 00)\r\n$ 00000002  (00 02)\r\n");

  // A save that cannot replace its target leaves the target alone.
  writeFile(saved, "previous");
  // On POSIX a rename over a read-only file needs only a writable folder, so a save that relied on
  // rename alone would replace this file and fail the test.
  fs::permissions(saved, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const Result refused = run({"disp16", img.string(), "4", "--save", saved.string()});
  EXPECT_EQ(refused.code, 2);
  EXPECT_NE(refused.err.find(saved.string()), std::string::npos);
  EXPECT_EQ(readFile(saved), "previous");

  const Result intoFolder = run({"disp16", img.string(), "4", "--save", dir_.path().string()});
  EXPECT_EQ(intoFolder.code, 2);
  EXPECT_NE(intoFolder.err.find(dir_.path().string()), std::string::npos);
  EXPECT_TRUE(fs::is_directory(dir_.path()));
  // list.txt itself does not match `.txt.`; a name with something added after the extension, as a
  // temporary file might have, does.
  std::size_t leftovers = 0;
  for (const auto& entry : fs::directory_iterator(dir_.path())) {
    if (entry.path().filename().string().find(".txt.") != std::string::npos) ++leftovers;
  }
  EXPECT_EQ(leftovers, 0u);
}

TEST_F(CorvalisFind, FileNamesStayNative) {
  // Spaces, Cyrillic, markup and shell characters must reach the file system unchanged, or the
  // image would not be found.
  for (const std::string name : {"образ ром.bin", "<b>x<\\b>&amp;.bin", "$(x);.bin"}) {
    const fs::path img = image(name, 4);
    const Result r = run({"disp16", img.string(), "0"});
    EXPECT_EQ(r.out, kHeader + "\n$ 00000000  (00 00)\n") << name;
    EXPECT_EQ(r.code, 0) << name;
  }
}

TEST_F(CorvalisFind, HelpVersionAndUsageErrors) {
  const Result help = run({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("SEARCH"), std::string::npos);
  const Result version = run({"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_NE(version.out.find("corvalis-find"), std::string::npos);
  // An unknown search and missing arguments share exit code 2 with the failures above.
  EXPECT_EQ(run({"sideways", "x", "0"}).code, 2);
  EXPECT_EQ(run({"disp16"}).code, 2);
}

}  // namespace
