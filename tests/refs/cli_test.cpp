// corvalis-find refs as a script sees it: stdout, stderr, exit code, and the
// saved file.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "find_process.h"
#include "refs/refs.h"

namespace {

namespace fs = std::filesystem;

// Runs the refs command on small files written to a scratch folder and compares its stdout,
// stderr, exit code and saved files with literal expectations. SetUp makes the folder and a
// 34-byte image before each test, and TearDown deletes them, so tests share nothing on disk. Tests
// add inputs with write(), start the command with run() and look at saved results with read().
// Exit code 0 goes with references found, 1 with none found and 2 with refused input or a failed
// save.
class RefsCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests that run at the same time in separate folders.
    dir_ = fs::temp_directory_path() /
           ("corvalis-refs-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so a folder left by an interrupted run could still hold files under
    // this name.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // lea $20(pc),a0 at 0 (whose displacement word 001E at 2 is also a
    // disp16 one, folded into it); bra.s to 20 at 4; a pointer to 20 at 8;
    // rts at 20.
    image_ = write("rom.bin", std::string("\x41\xFA\x00\x1E\x60\x1A\x00\x00\x00\x00\x00\x20", 12) +
                                  std::string(0x20 - 12, '\x4E') + std::string("\x4E\x75", 2));
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Returns the full path, ready to be an argument. The stream is a temporary: it is flushed and
  // closed at the end of its statement, so the file is complete before a command reads it.
  std::string write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return (dir_ / name).string();
  }
  // Binary mode keeps the bytes as they are, for exact comparison. A file that can't be opened
  // reads as an empty string.
  std::string read(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Callers pass only what follows "refs". The vector is taken by value, so inserting the
  // subcommand leaves the caller's list as it was.
  corvalis::testing::FindRun run(std::vector<std::string> args) {
    args.insert(args.begin(), "refs");
    return corvalis::testing::runCorvalisFind(args, dir_);
  }

  fs::path dir_;
  std::string image_;
};

// The image has no vector table and no entry is given: the analysis sweeps.
const std::string kSwept =
    "Точек входа нет: код найден сплошным просмотром, 30 из 34 байт (88,2 %); ни одна ссылка не "
    "отмечена как надёжная\n";

TEST_F(RefsCommand, ListsEveryKindSortedInEachFormat) {
  const auto text = run({image_, "20"});
  EXPECT_EQ(text.out,
            "Смещение  Вид     Где      Цель      Байты  Инструкция\n"
            "00000000  pc      code     00000020  41 FA 00 1E  lea.l $20(pc), a0\n"
            "00000004  branch  code     00000020  60 1A  bra.b $20\n"
            "00000008  abs32   inside   00000020  00 00 00 20\n");
  // The summary goes to stderr, so stdout holds the listing alone and can be piped or saved as it
  // is.
  EXPECT_EQ(text.err, kSwept + "3 ссылки на 1 адрес\n");
  EXPECT_EQ(text.code, 0);

  // Leaving out branch drops the row at 4. JSON numbers are decimal, so target 20 appears as 32,
  // and a pointer has no "insn" key.
  const auto jsonl = run({image_, "20", "--kinds", "pc,abs32", "--format", "jsonl"});
  EXPECT_EQ(jsonl.out,
            "{\"at\":0,\"kind\":\"pc\",\"target\":32,\"bytes\":\"41FA001E\",\"insn\":\"lea.l "
            "$20(pc), a0\",\"where\":\"code\",\"sure\":false,\"file_at\":0}\n"
            "{\"at\":8,\"kind\":\"abs32\",\"target\":32,\"bytes\":\"00000020\",\"where\":"
            "\"inside\",\"sure\":false,\"file_at\":8}\n");

  // The range takes in 20, so the same three references return. In CSV only the lea text is
  // quoted, because it contains a comma; the pointer's insn field stays empty.
  const auto csv = run({image_, "1E-21", "--format", "csv", "--save", (dir_ / "out.csv").string()});
  EXPECT_EQ(csv.out,
            "at,kind,target,bytes,insn,where,sure,file_at\n"
            "0,pc,32,41FA001E,\"lea.l $20(pc), a0\",code,false,0\n"
            "4,branch,32,601A,bra.b $20,code,false,4\n"
            "8,abs32,32,00000020,,inside,false,8\n");
  EXPECT_EQ(read("out.csv"), csv.out);
}

TEST_F(RefsCommand, OptionsNarrowTheSearch) {
  // Only the branch at 4 starts inside 3-7; the lea at 0 and the pointer at 8 lie outside.
  EXPECT_EQ(run({image_, "20", "--within", "3-7"}).err, kSwept + "1 ссылка на 1 адрес\n");
  // An address is the file offset plus the base: with base 10, offset 20 has the address 30, which
  // no pointer holds. Offset 10 has the address 20, so the search below finds the pointer at 8.
  EXPECT_EQ(run({image_, "20", "--kinds", "abs32", "--base", "10"}).code, 1);
  const auto based = run({image_, "10", "--kinds", "abs32", "--base", "10"});
  EXPECT_EQ(based.err, kSwept + "1 ссылка на 1 адрес\n");
  // A target past the image's end is no error: the header is still printed, and the exit code 1
  // says that nothing was found.
  const auto none = run({image_, "1000"});
  EXPECT_EQ(none.out, "Смещение  Вид     Где      Цель      Байты  Инструкция\n");
  EXPECT_EQ(none.err, kSwept + "0 ссылок на 0 адресов\n");
  EXPECT_EQ(none.code, 1);
}

// A displacement word is listed as disp16 only where its pc or branch
// reference is not listed.
TEST_F(RefsCommand, ADisplacementWordIsListedOnceAsItsInstruction) {
  // The checks below read options[1] as the value of --kinds, so --kinds has to come first in each
  // case.
  struct Case {
    std::vector<std::string> options;
    std::string err;
  };
  // The lea at 0 absorbs the word at 2 only when it is listed itself. With branch,disp16 the word
  // counts beside the bra.s, giving 2; with --within 2-3 the lea starts outside the area, so the
  // word stands alone again.
  const Case cases[] = {
      {{"--kinds", "pc,disp16"}, kSwept + "1 ссылка на 1 адрес\n"},
      {{"--kinds", "disp16"}, kSwept + "1 ссылка на 1 адрес\n"},
      {{"--kinds", "branch,disp16"}, kSwept + "2 ссылки на 1 адрес\n"},
      {{"--kinds", "pc,disp16", "--within", "2-3"}, kSwept + "1 ссылка на 1 адрес\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {image_, "20"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto r = run(args);
    EXPECT_EQ(r.err, c.err) << c.options[1];
    const bool listed = r.out.find("disp16") != std::string::npos;
    // Only the first case hides the word. The last has the same kinds, and its extra --within
    // options tell it apart by size.
    EXPECT_EQ(listed, c.options[1] != "pc,disp16" || c.options.size() > 2) << c.options[1];
  }
}

// The 68000 computes addresses modulo 2^32: a program whose text starts 1C
// bytes into its file is searched with the base -1C.
TEST_F(RefsCommand, TheBaseWrapsModulo2To32) {
  std::string bytes(0x40, '\0');
  // With base -1C the address 1C is offset 1C + 1C = 38.
  bytes.replace(0x22, 4, std::string("\x00\x00\x00\x1C", 4));          // 1C: the address of 38
  // Both operands name 38, yet the instruction is expected as one row.
  bytes.replace(0x10, 6, std::string("\x31\xF8\x00\x1C\x00\x1C", 6));  // move.w $1c.w,$1c.w
  const std::string image = write("prg.bin", bytes);
  // FFFFFFE4 is 2^32 - 1C, so all three spellings mean the same base; a leading space and lower
  // case are accepted.
  for (const std::string base : {"FFFFFFE4", "-1C", " -1c"}) {
    const auto r = run({image, "38", "--base", base, "--kinds", "abs32,absw"});
    EXPECT_EQ(r.out,
              "Смещение  Вид     Где      Цель      Байты  Инструкция\n"
              "00000010  absw    data     00000038  31 F8 00 1C 00 1C  move.w $1c.w, $1c.w\n"
              "00000022  abs32   data     00000038  00 00 00 1C\n")
        << base;
    EXPECT_EQ(r.code, 0) << base;
  }
}

TEST_F(RefsCommand, TargetsFromAFileAMillionOfThem) {
  std::string list = "# targets\n\n";
  // The decimal digits are read as hexadecimal: the first line, 1048576, means offset 0x1048576,
  // far beyond the image. Only the 20 added last can match, and it is also out of order.
  for (std::uint32_t t = 0; t < 1000000; ++t) list += std::to_string(0x100000 + t) + "\n";
  list += "20\n";
  const auto many = run({image_, "--targets", write("list.txt", list)});
  // The summary counts the addresses that were hit, not the million that were asked for.
  EXPECT_EQ(many.err, kSwept + "3 ссылки на 1 адрес\n");
  EXPECT_EQ(many.code, 0);
}

// A listing of many pieces is made on several threads: the same bytes, the
// header once, the same count, and --save writes what stdout shows.
TEST_F(RefsCommand, ManyThreadsListWhatOneDoes) {
  // A fixed seed gives the same image in every run.
  std::mt19937 random(3);
  std::string bytes(std::size_t{1} << 17, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  const std::string image = write("random.bin", bytes);
  for (const std::string format : {"text", "jsonl", "csv"}) {
    SCOPED_TRACE(format);
    std::vector<corvalis::testing::FindRun> runs;
    for (const char* threads : {"1", "4"}) {
      ::setenv("CORVALIS_THREADS", threads, 1);
      runs.push_back(run({image, "0-FFFF", "--kinds", "abs32,absw,pc,branch,disp16,disp32",
                          "--format", format, "--save", (dir_ / "saved").string()}));
      ::unsetenv("CORVALIS_THREADS");
      // Both runs save to the same path, so the file is compared before the next run overwrites
      // it.
      EXPECT_EQ(read("saved"), runs.back().out);
    }
    // More lines than three pieces hold candidates.
    EXPECT_GT(static_cast<std::size_t>(std::count(runs[0].out.begin(), runs[0].out.end(), '\n')),
              3 * corvalis::ListingSplit{}.candidatesPerPiece);
    // In text and csv the first line is the header, in jsonl the first record. Searching from
    // position 1 skips the line itself, so a match would be a repeat from a later piece.
    const std::string first = runs[0].out.substr(0, runs[0].out.find('\n') + 1);
    EXPECT_EQ(runs[0].out.find(first, 1), std::string::npos) << first;
    EXPECT_EQ(runs[1].out, runs[0].out);
    EXPECT_EQ(runs[1].err, runs[0].err);
    EXPECT_EQ(runs[1].code, 0);
  }
}

TEST_F(RefsCommand, RefusesBadInputWithOneLineAndExitTwo) {
  const std::string bad = write("bad.txt", "10\n# fine\n\n20-1F\n");
  // err is the whole of stderr; an empty one means that only its shape is checked.
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{image_}, "Не указано ни одной цели\n"},
      {{image_, "1G"},
       "Неверное смещение «1G»: нужно шестнадцатеричное смещение без префикса "
       "(1F3A0) или диапазон (1F000-1FFFF)\n"},
      {{image_, "30-20"}, "Неверный диапазон «30-20»: начало больше конца\n"},
      {{image_, "100000000"}, "Неверное смещение «100000000»: больше FFFFFFFF\n"},
      {{image_, "0-"},
       "Неверное смещение «0-»: нужно шестнадцатеричное смещение без префикса "
       "(1F3A0) или диапазон (1F000-1FFFF)\n"},
      {{image_, "--targets", bad},
       "Файл целей «" + bad + "», строка 4: Неверный диапазон «20-1F»: начало больше конца\n"},
      {{image_, "--targets", (dir_ / "none.txt").string()},
       "Не удалось прочитать файл целей «" + (dir_ / "none.txt").string() + "»: файл не найден\n"},
      {{image_, "20", "--kinds", "pc,jump"},
       "Неизвестный вид ссылок «jump»: допустимы abs32, abs24, absw, pc, branch, disp16, "
       "disp32\n"},
      {{image_, "20", "--align", "4"}, "Неверное выравнивание «4»: допустимы 1 и 2\n"},
      {{image_, "20", "--format", "xml"}, "Неверный формат «xml»: допустимы text, jsonl, csv\n"},
      {{image_, "20", "--base", "1-2"},
       "Неверная база «1-2»: нужно одно шестнадцатеричное число\n"},
      {{image_, "20", "--base", "-1-2"},
       "Неверная база «-1-2»: нужно одно шестнадцатеричное число\n"},
      {{image_, "20", "--base", "-100000000"},
       "База: Неверное смещение «100000000»: больше FFFFFFFF\n"},
      {{image_, "20", "--kinds", ""}, "Не выбран ни один вид ссылок\n"},
      {{image_, "20", "--within", "5-1"},
       "Область поиска: Неверный диапазон «5-1»: начало больше "
       "конца\n"},
      {{(dir_ / "missing.bin").string(), "20"},
       "Не удалось открыть файл «" + (dir_ / "missing.bin").string() + "»: файл не найден\n"},
      {{dir_.string(), "20"}, ""},  // a folder: the loader's own message
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const auto r = run(cases[i].args);
    EXPECT_EQ(r.code, 2);
    // Refused input prints no header either, so a script never takes the output for an empty
    // listing.
    EXPECT_EQ(r.out, "");
    if (!cases[i].err.empty()) {
      EXPECT_EQ(r.err, cases[i].err);
    }
    // One newline in all: the sweep note that precedes a search's summary must not appear here.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

TEST_F(RefsCommand, AFailedSaveLeavesTheOldFileAndExitsTwo) {
  const std::string kept = write("kept.txt", "old");
  // Takes away write permission. TearDown can still delete the file, since that depends on the
  // folder's permissions.
  fs::permissions(kept, fs::perms::owner_read);
  const auto r = run({image_, "20", "--save", kept});
  // The search itself has hits, so the failed save overrides the exit code 0.
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("Не удалось сохранить файл"), std::string::npos) << r.err;
  EXPECT_EQ(read("kept.txt"), "old");
}

TEST_F(RefsCommand, TheClassicSearchesAreUntouched) {
  // Calls the runner directly because run() would put "refs" first. This search reports the
  // displacement word's own offset: 2 + 1E = 20.
  const auto r = corvalis::testing::runCorvalisFind({"disp16", image_, "20"}, dir_);
  EXPECT_EQ(r.out, "Указатели:\n$ 00000002  (00 1E)\n");
  EXPECT_EQ(r.err, "Найдено указателей: 1\n");
}

}  // namespace
