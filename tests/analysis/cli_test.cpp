// The analysis on the command line: where and sure in every format, the
// options that choose lines by them, entries, the map command and a map
// read back, and the refusals.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "find_process.h"

namespace {

namespace fs = std::filesystem;

// Runs the command on a small image written anew for each test. The image has 34 bytes (hex 22):
// 12 of code and pointer, 20 of FF filler and the two-byte rts, so offsets 0 to 21 hex are valid.
class AnalysisCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests that run at the same time out of each other's
    // directories.
    dir_ = fs::temp_directory_path() /
           ("corvalis-analysis-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run may have left under the same name.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // lea $20(pc),a0 at 0; bra.s to 20 at 4; a pointer to 20 at 8, then
    // bytes no routine reaches; rts at 20.
    image_ = write("rom.bin", std::string("\x41\xFA\x00\x1E\x60\x1A\x00\x00\x00\x00\x00\x20", 12) +
                                  std::string(0x20 - 12, '\xFF') + std::string("\x4E\x75", 2));
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string write(const std::string& name, const std::string& bytes) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a command can read the file.
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return (dir_ / name).string();
  }
  corvalis::testing::FindRun run(std::vector<std::string> args) {
    return corvalis::testing::runCorvalisFind(args, dir_);
  }

  fs::path dir_;
  std::string image_;
};

TEST_F(AnalysisCommand, EntriesMakeCodeSureAndTheOptionsChooseByIt) {
  // The code is lea (4 bytes), bra.s (2) and rts (2): 8 of 34 is 23.53 %, printed with a decimal
  // comma.
  const std::string summary = "Код: 8 из 34 байт (23,5 %), точек входа: 1\n";
  const auto text = run({"refs", image_, "20", "--entry", "0"});
  // Displacements count from the word after the opcode: 2 + 1E = 20 for lea and 6 + 1A = 20 for
  // the branch. The pointer at 8 is reached by no path from entry 0, so it is data and has no
  // star.
  EXPECT_EQ(text.out,
            "Смещение  Вид     Где      Цель      Байты  Инструкция\n"
            "00000000  pc      code   * 00000020  41 FA 00 1E  lea.l $20(pc), a0\n"
            "00000004  branch  code   * 00000020  60 1A  bra.b $20\n"
            "00000008  abs32   data     00000020  00 00 00 20\n");
  // The summaries go to stderr, leaving only the table on stdout.
  EXPECT_EQ(text.err, summary + "3 ссылки на 1 адрес\n");

  const auto data =
      run({"refs", image_, "20", "--entry", "0", "--where", "data,inside", "--format", "csv"});
  // Offsets and targets are decimal here, so hex 20 is 32, while the bytes stay hex.
  EXPECT_EQ(data.out,
            "at,kind,target,bytes,insn,where,sure,file_at\n8,abs32,32,00000020,,data,false,8\n");
  // The filter changes the number of references but not the code summary, which still covers the
  // whole image.
  EXPECT_EQ(data.err, summary + "1 ссылка на 1 адрес\n");

  // The entries file also exercises a comment, a blank line and a label after an address. The
  // kinds drop the branch and --sure drops the pointer, which leaves lea alone.
  const auto sure =
      run({"refs", image_, "20", "--entries", write("entries.txt", "# main\n\n0 start\n"), "--sure",
           "--kinds", "pc,abs32", "--format", "jsonl"});
  EXPECT_EQ(sure.out,
            "{\"at\":0,\"kind\":\"pc\",\"target\":32,\"bytes\":\"41FA001E\",\"insn\":\"lea.l "
            "$20(pc), a0\",\"where\":\"code\",\"sure\":true,\"file_at\":0}\n");

  // Under a base, entries are 68000 addresses.
  EXPECT_EQ(run({"refs", image_, "20", "--base", "1000", "--entry", "0x1000", "--sure"}).code, 0);
}

TEST_F(AnalysisCommand, MapListsRegionsAndAnEditedMapWins) {
  const auto text = run({"map", image_, "--entry", "0"});
  // Ends are inclusive: the regions hold 6, 26 and 2 bytes, which together make the 34 of the
  // image.
  EXPECT_EQ(text.out,
            "Начало    Конец     Вид\n"
            "00000000  00000005  code\n"
            "00000006  0000001F  data\n"
            "00000020  00000021  code\n");
  EXPECT_EQ(text.err, "Код: 8 из 34 байт (23,5 %), точек входа: 1\n");
  const auto jsonl = run({"map", image_, "--entry", "0", "--format", "jsonl"});
  // The same regions in decimal: 1F is 31 and 20 to 21 is 32 to 33.
  EXPECT_EQ(jsonl.out,
            "{\"start\":0,\"end\":5,\"kind\":\"code\"}\n"
            "{\"start\":6,\"end\":31,\"kind\":\"data\"}\n"
            "{\"start\":32,\"end\":33,\"kind\":\"code\"}\n");

  // The user says 8-B is a table: its pointer becomes a sure table entry.
  const std::string edited = jsonl.out + "{\"start\":8,\"end\":11,\"kind\":\"table\"}\n";
  // Bytes 6-7 and C-1F appear in no region, so this also checks that a map may have gaps.
  const std::string fixed =
      "{\"start\":0,\"end\":5,\"kind\":\"code\"}\n"
      "{\"start\":8,\"end\":11,\"kind\":\"table\"}\n"
      "{\"start\":32,\"end\":33,\"kind\":\"code\"}\n";
  const auto mapped =
      run({"refs", image_, "20", "--map", write("rom.map", fixed), "--kinds", "abs32"});
  EXPECT_EQ(mapped.out,
            "Смещение  Вид     Где      Цель      Байты  Инструкция\n"
            "00000008  abs32   table  * 00000020  00 00 00 20\n");
  // The table's 4 bytes do not count as code, so the total stays 8. No entry count is printed,
  // since the code comes from the map.
  EXPECT_EQ(mapped.err, "По карте код: 8 из 34 байт (23,5 %)\n1 ссылка на 1 адрес\n");
  // The text form reads back too.
  EXPECT_EQ(run({"refs", image_, "20", "--map", write("text.map", text.out), "--sure"}).code, 0);

  // This map keeps the data region 6-1F and adds 8-B inside it. The overlap is refused; the later
  // line does not override the earlier one.
  const auto overlapping = run({"refs", image_, "20", "--map", write("bad.map", edited)});
  EXPECT_EQ(overlapping.err,
            "Карта «" + (dir_ / "bad.map").string() +
                "», Области 00000006-0000001F и 00000008-0000000B перекрываются\n");
}

TEST_F(AnalysisCommand, RefusesBadEntriesAndMapsWithOneLine) {
  // The write() calls run while this array is being built, so the files exist before the first
  // command starts. Several cases sit right on a limit: entry 22 is one past the last byte, and
  // 100000000 is one more than 32 bits hold.
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"refs", image_, "20", "--entry", "0,G"},
       "Неверный адрес точки входа «G»: нужен шестнадцатеричный адрес 68000 (12A4)\n"},
      {{"map", image_, "--entry", "100000000"},
       "Неверный адрес точки входа «100000000»: больше FFFFFFFF\n"},
      {{"refs", image_, "20", "--entry", "3"},
       "Точка входа 00000003 нечётная: 68000 начинает команды с чётных адресов\n"},
      {{"map", image_, "--entry", "22"},
       "Точка входа 00000022 лежит вне образа (смещение 00000022, а размер образа 00000022)\n"},
      {{"refs", image_, "20", "--entries", write("e.txt", "0\nzz\n")},
       "Файл точек входа «" + (dir_ / "e.txt").string() +
           "», строка 2: Неверный адрес точки входа «zz»: нужен шестнадцатеричный адрес 68000 "
           "(12A4)\n"},
      {{"refs", image_, "20", "--map", write("m.map", "0 5 code\n6 9 stack\n")},
       "Карта «" + (dir_ / "m.map").string() +
           "», строка 2: неверная область «6 9 stack»: нужно {\"start\":0,\"end\":255,\"kind\":"
           "\"table\"} или «00000000  000000FF  table», вид code, table или data\n"},
      {{"refs", image_, "20", "--map", write("n.map", "0 5 code\n"), "--entry", "0"},
       "Карта (--map) уже говорит, где код: точки входа (--entry, --entries) с ней не "
       "указываются\n"},
      {{"refs", image_, "20", "--where", "code,stack"},
       "Неизвестное место ссылки «stack»: допустимы code, table, data, inside\n"},
      {{"map", image_, "--base", "1FFFFFFFF"},
       "Неверная база «1FFFFFFFF»: нужно одно шестнадцатеричное число не больше FFFFFFFF, можно со "
       "знаком минус\n"},
      {{"map", image_, "--format", "csv"}, "Неверный формат «csv»: допустимы text, jsonl\n"},
  };
  // A refusal must exit with 2, print nothing on stdout and match stderr in full, so an extra line
  // or a partial result fails too. The expected message labels the failing case.
  for (const auto& c : cases) {
    const auto r = run(c.args);
    EXPECT_EQ(r.code, 2) << c.err;
    EXPECT_EQ(r.out, "") << c.err;
    EXPECT_EQ(r.err, c.err);
  }
  // A negative base wraps: the image's first byte at FFFFF000.
  EXPECT_EQ(run({"map", image_, "--base", "-1000", "--entry", "FFFFF000"}).code, 0);
}

}  // namespace
