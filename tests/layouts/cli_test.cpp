// corvalis-find refs and info on files in every layout, as a script sees
// them: a bad file in an asked-for layout is one line, exit 2, nothing on
// stdout; executables list their relocated pointers as certain.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "find_process.h"
#include "layout_writers.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using corvalis::testing::Bytes;

// Google Test builds a new fixture for each test, so every test has its own temporary folder and
// loads the program again.
class LayoutsCommand : public ::testing::Test {
 protected:
  // The stream is a temporary that is destroyed at the end of the statement. The bytes are
  // therefore flushed and the file closed before the path is returned and a command reads it.
  std::string write(const std::string& name, const Bytes& bytes) {
    std::ofstream(dir_.path() / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return (dir_.path() / name).string();
  }
  corvalis::testing::FindRun run(const std::vector<std::string>& args) {
    return corvalis::testing::runCorvalisFind(args, dir_.path());
  }
  const corvalis::testing::Program program_ = corvalis::testing::loadProgram(LAYOUTS_FIXTURES);
  corvalis::testing::TempDir dir_;
};

// Builds the 28-byte header: the two mark bytes, six longs and a closing zero word, 2 + 24 + 2.
// The sizes are written as given and need not match what follows, which lets the cases describe
// truncated files.
Bytes prgHeader(std::uint32_t text, std::uint32_t data, std::uint32_t bss, std::uint32_t symbols) {
  Bytes b = {0x60, 0x1A};
  for (const std::uint32_t v : {text, data, bss, symbols, 0U, 0U}) corvalis::testing::put32(b, v);
  b.push_back(0);
  b.push_back(0);
  return b;
}

// Makes big-endian longs, the byte order of both executable formats. A hunk file in the cases is
// simply a list of them.
Bytes longs(std::initializer_list<std::uint32_t> values) {
  Bytes b;
  for (const std::uint32_t v : values) corvalis::testing::put32(b, v);
  return b;
}

// Joins the parts of a file in the order they are written, so a case reads as header + sections +
// relocations. The left part is taken by value and extended.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(LayoutsCommand, AFileThatDoesNotHoldItsLayoutIsOneLineAndNothingElse) {
  // Offsets in the expected lines are hexadecimal, sizes decimal. With 28 header bytes, 16 of
  // text, a 4-byte first position and one step, the relocation list breaks off at 49, shown as 31.
  // The unknown block 123 is the tenth long of its file, so it starts at 36, shown as 24. `odd` is
  // filled for the pair case alone.
  const struct {
    std::string layout;
    Bytes file;
    std::string line;
    Bytes odd = {};
  } cases[] = {
      {"smd", Bytes(100), "«f»: заголовок SMD обрезан: в файле 100 байт, нужно не меньше 512"},
      {"smd", Bytes(512 + 100),
       "«f»: последний блок SMD неполный: после заголовка 100 байт, а не кратное 16 КиБ"},
      {"swap", Bytes(7),
       "«f»: нечётный размер (7 байт): слова с переставленными байтами не делятся на пары"},
      {"pair", Bytes(8),
       "«f» и «g» разного размера (8 и 6 байт): это не пара чётных и нечётных байтов", Bytes(6)},
      {"prg", Bytes{0x60, 0x1A, 0},
       "«f»: заголовок программы обрезан: в файле 3 байт, нужно не меньше 28"},
      {"prg", prgHeader(16, 0, 0, 0) + Bytes(8),
       "«f»: разделы программы (text 16, data 0, символы 0 байт) выходят за конец файла (36 байт)"},
      {"prg", prgHeader(8, 0, 0, 0) + Bytes(8) + longs({6}) + Bytes{0},
       "«f»: перемещение по смещению 6 выходит за text и data (8 байт)"},
      {"prg", prgHeader(8, 0, 0, 0) + longs({0, 0x100}) + longs({4}),
       "«f»: перемещённый адрес по смещению 4 ведёт на 100, за конец образа (8 байт)"},
      {"prg", prgHeader(16, 0, 0, 0) + Bytes(16) + longs({4}) + Bytes{2},
       "«f»: таблица перемещений обрывается на смещении 31"},
      {"hunk", longs({0x3F3, 0}), "«f»: файл хунков обрывается на смещении 8"},
      {"hunk", longs({0x3F3, 0, 0xFFFFFF, 0, 0xFFFFFE}),
       "«f»: нелепая таблица хунков: всего 16777215, первый 0, последний 16777214"},
      {"hunk", longs({0x3F3, 0, 1, 0, 0, 1, 0x3E9, 1, 0, 0x3EC, 1, 5, 0, 0, 0x3F2}),
       "«f»: перемещение в хунке 0 ведёт в хунк 5, а их всего 1"},
      {"hunk", longs({0x3F3, 0, 1, 0, 0, 1, 0x3E9, 1, 0, 0x3EC, 1, 0, 2, 0, 0x3F2}),
       "«f»: перемещение по смещению 2 выходит за хунк 0 (4 байт)"},
      {"hunk", longs({0x3F3, 0, 1, 0, 0, 1, 0x3E9, 2, 0, 0, 0x3F2}),
       "«f»: у хунка 0 данных 8 байт, а в таблице ему отведено 4"},
      {"hunk", longs({0x3F3, 0, 1, 0, 0, 1, 0x3E9, 1, 0, 0x123, 0x3F2}),
       "«f»: неизвестный блок 123 на смещении 24 (хунк 0)"},
      {"hunk", Bytes{0, 0, 3}, "«f»: файл хунков обрывается на смещении 3"},
  };
  for (const auto& c : cases) {
    // Names the case by its expected line when a check fails.
    SCOPED_TRACE(c.line);
    std::vector<std::string> args = {"refs", write("f", c.file), "0", "--layout", c.layout};
    // Only a case with a second file passes --odd. It is added at the end, so the positions
    // changed below stay the same.
    if (!c.odd.empty()) {
      args.push_back("--odd");
      args.push_back(write("g", c.odd));
    }
    const auto refs = run(args);
    EXPECT_EQ(refs.code, 2);
    EXPECT_EQ(refs.out, "");
    EXPECT_EQ(refs.err, c.line + "\n");
    // Turns the refs command into info for the same file: the address at index 2 goes first, then
    // the command name is replaced. The layout and --odd arguments stay, and info must fail with
    // the very same line.
    args.erase(args.begin() + 2);
    args[0] = "info";
    const auto info = run(args);
    EXPECT_EQ(info.code, 2);
    EXPECT_EQ(info.out, "");
    EXPECT_EQ(info.err, c.line + "\n");
  }
}

TEST_F(LayoutsCommand, AnAmigaExecutablesPointersAreCertainAndNamedByHunk) {
  const std::string file = write("prog", corvalis::testing::writeHunks(program_, false).file);
  // The message: offset 0 of hunk 1 (data). In the file, the code's bytes
  // start at 34 and the data's at 8C.
  const auto text = run({"refs", file, "1:0", "--kinds", "pc,abs32"});
  EXPECT_EQ(text.code, 0);
  // The summary goes to stderr, which leaves stdout to the table alone. The 140 bytes are the
  // whole loaded image: 40 of code, 36 of data and 64 of bss.
  EXPECT_EQ(text.err,
            "hunk: метка 00 00 03 F3 (HUNK_HEADER)\n"
            "Код: 36 из 140 байт (25,7 %), точек входа: 1\n"
            "4 ссылки на 1 адрес\n");
  // The entry point seeds the analysis: the code's references are code.
  EXPECT_EQ(
      text.out,
      "Смещение  Хунк:смещ.   В файле   Вид     Где      Цель      Хунк:смещ.   Рел.  Байты  "
      "Инструкция\n"
      "00000000  0:00000000   00000034  pc      code   * 00000028  1:00000000   -     41 FA 00 "
      "26  lea.l $28(pc), a0\n"
      "00000006  0:00000006   0000003A  abs32   code   * 00000028  1:00000000   да    00 00 00 "
      "28\n"
      "0000000C  0:0000000C   00000040  abs32   code   * 00000028  1:00000000   да    00 00 00 "
      "28\n"
      "00000036  1:0000000E   0000009A  abs32   table  * 00000028  1:00000000   да    00 00 00 "
      "28\n");

  // Only the data hunk's pointers: the table's entry at 36 and no more.
  EXPECT_EQ(
      run({"refs", file, "1:0", "--kinds", "abs32", "--within", "1:0-1:23", "--format", "csv"}).out,
      "at,kind,target,bytes,insn,where,sure,file_at,reloc\n54,abs32,40,00000028,,table,true," +
          std::to_string(140 + 0x36 - 0x28) + ",true\n");

  // A bare address is read as hexadecimal, so 22 is reported as target 34: jsonl and csv print
  // numbers in decimal, the table in hexadecimal.
  const auto jsonl = run({"refs", file, "22", "--kinds", "abs32", "--format", "jsonl"});
  // File offsets in the data hunk are its start in the file plus the distance into the hunk. The
  // data starts at 140 (8C) and at 0x28 in the image, so the pointer at 0x3A lies at 140 + 58 - 40
  // = 158.
  EXPECT_EQ(jsonl.out,
            "{\"at\":58,\"kind\":\"abs32\",\"target\":34,\"bytes\":\"00000022\",\"where\":"
            "\"table\",\"sure\":true,\"file_at\":" +
                std::to_string(140 + 0x3A - 0x28) + ",\"reloc\":true}\n");
  const auto all =
      run({"refs", file, "22", "--kinds", "abs32", "--format", "csv", "--unrelocated"});
  // With --unrelocated the long at 70 appears too. It holds the same value 0x22 but no relocation
  // names it, so its sure and reloc columns are both false.
  EXPECT_EQ(all.out,
            "at,kind,target,bytes,insn,where,sure,file_at,reloc\n"
            "58,abs32,34,00000022,,table,true," +
                std::to_string(140 + 0x3A - 0x28) +
                ",true\n"
                "70,abs32,34,00000022,,table,false," +
                std::to_string(140 + 0x46 - 0x28) + ",false\n");
}

TEST_F(LayoutsCommand, InfoShowsTheLayoutTheSectionsAndAMegaDriveHeadersChecksum) {
  Bytes rom(0x4000, 0);
  // The Mega Drive header starts at 0x100 of the ROM. This text lets info treat the image as such
  // a ROM and print its region and checksum.
  std::copy_n("SEGA MEGA DRIVE (C)TEST 2026.DEC", 32, rom.begin() + 0x100);
  std::copy_n("JUE", 3, rom.begin() + 0x1F0);
  // The checksum adds the 16-bit words from 0x200 to the end: 0x1234 here plus 0x0001 from the
  // last word gives the 0x1235 stored at 0x18E. The byte at 0x3FFF matters because a sum that
  // stopped early would miss it.
  rom[0x200] = 0x12;
  rom[0x201] = 0x34;
  rom[0x3FFF] = 0x01;
  rom[0x18E] = 0x12;
  rom[0x18F] = 0x35;
  const std::string good = write("good.smd", corvalis::testing::writeSmd(rom, true).file);
  const auto info = run({"info", good});
  EXPECT_EQ(info.code, 0);
  EXPECT_NE(info.out.find("Раскладка: SMD: заголовок копировщика\n"), std::string::npos)
      << info.out;
  EXPECT_NE(info.out.find("  Регион: JUE\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("записана 1235, подсчитана по 200..конец 1235, совпадает\n"),
            std::string::npos)
      << info.out;
  // The sum becomes 0x1236 while the header still says 0x1235, so the same ROM must now be
  // reported as a mismatch.
  rom[0x3FFF] = 0x02;
  const std::string bad = write("bad.smd", corvalis::testing::writeSmd(rom, true).file);
  EXPECT_NE(run({"info", bad}).out.find("1236, не совпадает\n"), std::string::npos);

  const auto prg = run({"info", write("p.prg", corvalis::testing::writePrg(program_).file)});
  // Compared from the layout line to the end, so an extra or missing line would show. Text starts
  // after the 28-byte header at 1C and data 40 bytes later at 44. Bss has no file position because
  // the file stores only its size.
  EXPECT_EQ(prg.out.substr(prg.out.find("Раскладка")),
            "Раскладка: PRG: метка 60 1A и размеры разделов\n"
            "Образ: 140 байт (0000008C)\n"
            "Разделы:\n"
            "  text  00000000, 40 байт (00000028), в файле с 0000001C: 40 байт\n"
            "  data  00000028, 36 байт (00000024), в файле с 00000044: 36 байт\n"
            "  bss  0000004C, 64 байт (00000040)\n"
            "Точка входа: 00000000\n"
            "Перемещений в таблице: 7\n");
}

}  // namespace
