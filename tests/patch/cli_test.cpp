// corvalis-find free and repoint as a script sees them: stdout, stderr, exit
// code, and the files written (or, when refused, not written).

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "find_process.h"
#include "patch_applier.h"
#include "temp_dir.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;
using corvalis::testing::readFile;
using corvalis::testing::writeFile;

// bsr.w to 100 at 0 and a pointer to 100 at 4, nops up to the block of
// text at 100-10F, then FF.
std::string smallImage() {
  // The explicit length of 8 keeps the zero bytes, at which a plain literal would be cut off. The
  // branch counts from address 2, so 2 + FE = 100.
  std::string image = std::string("\x61\x00\x00\xFE\x00\x00\x01\x00", 8);
  while (image.size() < 0x100) image += "\x4E\x71";
  // Sixteen characters, exactly the block 100-10F that the tests move.
  image += "A block of text.";
  // Leaves 110-1FF as FF, so the block moved to 180-18F lands on filler.
  image.resize(0x200, '\xFF');
  return image;
}

// GoogleTest builds a new fixture object for each test, so dir_ is constructed and rom.bin written
// anew every time.
class PatchCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    image_ = (dir_.path() / "rom.bin").string();
    writeFile(image_, smallImage());
  }
  corvalis::testing::FindRun run(std::vector<std::string> args) {
    return corvalis::testing::runCorvalisFind(args, dir_.path());
  }
  std::string at(const std::string& name) const { return (dir_.path() / name).string(); }
  // Takes only text ended by a newline: an empty string gives no lines, and a lone message without
  // its newline fails a size check of 1.
  static std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
      out.push_back(text.substr(start, nl - start));
    }
    return out;
  }

  corvalis::testing::TempDir dir_;
  std::string image_;
};

TEST_F(PatchCommands, RepointWritesAPatchThatMakesTheNewImage) {
  for (const char* patch : {"new.ips", "new.bps"}) {
    SCOPED_TRACE(patch);
    // Naming all three places in --where brings both references back as ок; the next test shows
    // the same move refused without it.
    const auto r = run({"repoint", image_, "100-10F", "180", "--where", "code,table,data",
                        "--patch", at(patch), "--out", at("new.bin"), "--format", "csv"});
    EXPECT_EQ(r.code, 0) << r.err;
    // The csv gives addresses in decimal and the bytes in hexadecimal. With the block at 180 the
    // displacement becomes 180 - 2 = 17E.
    EXPECT_NE(r.out.find("0,,branch,256,384,610000FE,6100017E,ок,"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("4,,abs32,256,384,00000100,00000180,ок,"), std::string::npos);
    // The chance bcs.b in the text leads to 186: a warning, then the verdict.
    ASSERT_EQ(lines(r.err).size(), 2u) << r.err;
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(lines(r.err)[0].rfind("Предупреждение", 0), 0u) << r.err;
    EXPECT_EQ(lines(r.err).back().rfind("Записано", 0), 0u) << r.err;

    const std::string source = smallImage();
    const std::string fresh = readFile(at("new.bin"));
    // The test's own helpers apply the patch to the original image, and the result must equal the
    // bytes --out wrote, so the two outputs check each other.
    const corvalis::testing::Bytes from(source.begin(), source.end());
    const std::string patchBytes = readFile(at(patch));
    const auto applied = std::string(patch).ends_with(".ips")
                             ? corvalis::testing::applyIps(from, patchBytes)
                             : corvalis::testing::applyBps(from, patchBytes);
    ASSERT_TRUE(applied.has_value());
    EXPECT_EQ(std::string(applied->begin(), applied->end()), fresh);
    EXPECT_EQ(fresh.substr(0x180, 0x10), "A block of text.");
    // The vacated block is filled with FF in the new image, while the input file stays as it was.
    EXPECT_EQ(fresh.substr(0x100, 0x10), std::string(0x10, '\xFF'));
    EXPECT_EQ(readFile(image_), source);
  }
}

TEST_F(PatchCommands, RepointRefusesUnconfirmedReferencesAndWritesNothing) {
  const auto r = run({"repoint", image_, "100-10F", "180", "--patch", at("new.ips")});
  EXPECT_EQ(r.code, 2);
  // Even a refused run reports the unconfirmed status on stdout; the verdict goes to stderr.
  EXPECT_NE(r.out.find("не уверен"), std::string::npos);
  EXPECT_EQ(lines(r.err).back().rfind("Отказ", 0), 0u) << r.err;
  EXPECT_FALSE(fs::exists(at("new.ips")));

  // --skip-unsure turns the same doubt from a refusal into exit code 0, with the status still
  // listed. --dry-run prevails over --patch, so no file appears.
  const auto dry = run({"repoint", image_, "100-10F", "180", "--skip-unsure", "--dry-run",
                        "--patch", at("new.ips"), "--format", "jsonl"});
  EXPECT_EQ(dry.code, 0) << dry.err;
  EXPECT_NE(dry.out.find("\"status\":\"не уверен\""), std::string::npos);
  EXPECT_FALSE(fs::exists(at("new.ips")));
}

TEST_F(PatchCommands, BadInputIsOneRussianLineAndNothingWritten) {
  // A hard link is the same file under another name, so comparing path strings would not reveal
  // that --out points at the input.
  fs::create_hard_link(image_, at("same.bin"));
  // 1100000 is 17 MiB, just above the 16 MiB that the expected message names.
  corvalis::testing::makeSparseFile(at("big.bin"), 0x1100000);
  writeFile(at("bin.txt"), "");
  struct Bad {
    std::vector<std::string> args;
    std::string says;
  };
  const std::string ips = at("new.ips");
  // Each row pairs the arguments with a fragment its message must contain. The image ends at 1FF,
  // so 100-2FF runs past it; a block moved to 108 would cover 108-117 and overlap 100-10F.
  const std::vector<Bad> cases = {
      {{image_, "100-2FF", "400", "--patch", ips}, "за конец образа"},
      {{image_, "10F-100", "180", "--patch", ips}, "10F-100"},
      {{image_, "", "180", "--patch", ips}, "Блок"},
      {{image_, "100-10F", "181", "--patch", ips}, "нечётное"},
      {{image_, "100-10F", "108", "--patch", ips}, "перекрывает"},
      {{image_, "100-10F", "180", "--patch", at("missing/new.ips")}, "missing"},
      {{at("big.bin"), "100-10F", "180", "--patch", ips}, "16 МиБ"},
      {{image_, "100-10F", "180", "--out", image_}, "входной образ"},
      {{image_, "100-10F", "180", "--out", at("same.bin")}, "входной образ"},
      {{image_, "100-10F", "180", "--patch", at("new.txt")}, ".ips"},
      {{image_, "100-10F", "180"}, "--dry-run"},
      {{image_, "100-10F", "180", "--dry-run", "--where", "everywhere"}, "everywhere"},
      {{image_, "100-10F", "180", "--dry-run", "--entry", "XYZ"}, "XYZ"},
  };
  for (const Bad& bad : cases) {
    std::vector<std::string> args = bad.args;
    args.insert(args.begin(), "repoint");
    // After the insertion args[2] is the block and args[3] what follows it; every row supplies
    // both.
    SCOPED_TRACE(args[2] + " " + args[3]);
    const auto r = run(args);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    ASSERT_EQ(lines(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find(bad.says), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(ips));
  }
  // Two rows aim --out at this very file, once directly and once through the hard link, so its
  // bytes are compared after all rows have run.
  EXPECT_EQ(readFile(image_), smallImage());
}

TEST_F(PatchCommands, FreeListsRunsNothingLeadsInto) {
  std::string image;
  while (image.size() < 0x200) image += "\x4E\x71";
  image.resize(0x400, '\0');
  writeFile(at("free.bin"), image);
  const auto text = run({"free", at("free.bin")});
  EXPECT_EQ(text.code, 0) << text.err;
  // The end is inclusive: 200-3FF is 200 long, which the jsonl form below gives in decimal as 512.
  EXPECT_EQ(text.out,
            "Начало    Конец     Длина     Байт\n"
            "00000200  000003FF  00000200  00\n");
  const auto jsonl = run({"free", at("free.bin"), "--format", "jsonl"});
  EXPECT_EQ(jsonl.out, "{\"start\":512,\"end\":1023,\"length\":512,\"byte\":0}\n");
  // --min is read as hexadecimal: the run of 200 falls one short of 201, whereas a decimal 201
  // would let it through. Finding nothing exits with 1.
  EXPECT_EQ(run({"free", at("free.bin"), "--min", "201"}).code, 1);
  EXPECT_EQ(run({"free", at("free.bin"), "--fill", "FF"}).code, 1);

  // A pointer to 300 splits the run: from there on it belongs to something.
  image.replace(0, 4, std::string("\x00\x00\x03\x00", 4));
  writeFile(at("free.bin"), image);
  const auto cut = run({"free", at("free.bin"), "--format", "csv"});
  EXPECT_EQ(cut.out, "start,end,length,byte\n00000200,000002FF,00000100,00\n");
  // 100 does not fit in a byte, so this is bad input with exit code 2, not an empty result with 1.
  const auto bad = run({"free", at("free.bin"), "--fill", "100"});
  EXPECT_EQ(bad.code, 2);
  EXPECT_EQ(lines(bad.err).size(), 1u);
}

TEST_F(PatchCommands, ALongInCodeSaysWhetherItIsAnImmediateNumber) {
  // move.l #$100,d0; lea $100.l,a0; movea.l #$100,a1; rts; the block at 100.
  std::string image(
      "\x20\x3C\x00\x00\x01\x00\x41\xF9\x00\x00\x01\x00\x22\x7C\x00\x00\x01\x00"
      "\x4E\x75",
      20);
  while (image.size() < 0x100) image += "\x4E\x71";
  image += "A block of text.";
  image.resize(0x200, '\xFF');
  writeFile(at("code.bin"), image);
  const auto r = run({"repoint", at("code.bin"), "100-10F", "180", "--entry", "0", "--skip-unsure",
                      "--dry-run", "--format", "csv"});
  EXPECT_EQ(r.code, 0) << r.err;
  // The first column is the offset of the four-byte operand, two past its opcode: 2, 8 and 14. The
  // third is written as an immediate too, but it loads an address register and so is reported as
  // an address.
  for (const auto& [line, reason] : std::vector<std::pair<std::string, std::string>>{
           {"2,,abs32,", "непосредственное число в коде"},
           {"8,,abs32,", "адрес в коде (операнд инструкции)"},
           {"14,,abs32,", "адрес в коде (операнд инструкции)"}}) {
    // The leading newline ties the match to the start of a row, so "8," cannot be found inside a
    // longer number such as 18.
    const auto found = r.out.find("\n" + line);
    ASSERT_NE(found, std::string::npos) << r.out;
    const std::string text = r.out.substr(found + 1, r.out.find('\n', found + 1) - found - 1);
    EXPECT_TRUE(text.ends_with(",ок," + reason)) << text;
  }
}

}  // namespace
