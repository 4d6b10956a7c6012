// corvalis-find repoint on files read through a layout: the patches apply
// to the files the user holds and give the files --out writes, which are
// the moved image written out by the layouts tests' own writers.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "find_process.h"
#include "layout_writers.h"
#include "patch_applier.h"
#include "temp_dir.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;
using corvalis::testing::Bytes;
using corvalis::testing::readFile;

// bsr.w to 100 at 0 and a pointer to 100 at 4, nops up to a block of text
// at 100-10F, then FF to `size`.
Bytes movedImage(std::size_t size) {
  Bytes image = {0x61, 0x00, 0x00, 0xFE, 0x00, 0x00, 0x01, 0x00};
  while (image.size() < 0x100) image.insert(image.end(), {0x4E, 0x71});
  for (const char c : std::string("A block of text."))
    image.push_back(static_cast<std::uint8_t>(c));
  image.resize(size, 0xFF);
  return image;
}

Bytes bytesOf(const std::string& text) {
  return {text.begin(), text.end()};
}

class RepointLayouts : public ::testing::Test {
 protected:
  std::string at(const std::string& name) const { return (dir_.path() / name).string(); }
  std::string write(const std::string& name, const Bytes& bytes) {
    corvalis::testing::writeFile(at(name), std::string(bytes.begin(), bytes.end()));
    return at(name);
  }
  corvalis::testing::FindRun run(std::vector<std::string> args) {
    args.insert(args.begin(), "repoint");
    return corvalis::testing::runCorvalisFind(args, dir_.path());
  }
  // What the same move writes from the image as a raw file: the truth the
  // layouts' files must hold.
  Bytes rawResult(const Bytes& image, const std::vector<std::string>& move) {
    std::vector<std::string> args = {write("raw.bin", image)};
    args.insert(args.end(), move.begin(), move.end());
    args.insert(args.end(), {"--layout", "raw", "--out", at("raw-new.bin")});
    const auto r = run(args);
    EXPECT_EQ(r.code, 0) << r.err;
    return bytesOf(readFile(at("raw-new.bin")));
  }
  // Each patch applied to its input gives the new file written beside it.
  void expectPatchesMake(const std::vector<std::string>& inputs,
                         const std::vector<std::string>& patches,
                         const std::vector<std::string>& outputs) {
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      SCOPED_TRACE(patches[i]);
      const Bytes source = bytesOf(readFile(inputs[i]));
      const std::string patch = readFile(patches[i]);
      const auto applied = patches[i].ends_with(".ips")
                               ? corvalis::testing::applyIps(source, patch)
                               : corvalis::testing::applyBps(source, patch);
      ASSERT_TRUE(applied.has_value());
      EXPECT_EQ(*applied, bytesOf(readFile(outputs[i])));
    }
  }

  corvalis::testing::TempDir dir_;
};

const std::vector<std::string> kMove = {"100-10F", "180", "--where", "code,table,data"};
// Past the end: the image grows, by a whole block or word of FF.
const std::vector<std::string> kGrow = {"100-10E", "4000", "--where", "code,table,data"};

TEST_F(RepointLayouts, SmdPatchesAndNewFileAreTheMovedImageInterleaved) {
  const Bytes image = movedImage(0x4000);
  const Bytes smd = corvalis::testing::writeSmd(image, true).file;
  for (const auto* move : {&kMove, &kGrow}) {
    SCOPED_TRACE((*move)[1]);
    Bytes moved = rawResult(image, *move);
    moved.resize((moved.size() + 0x3FFF) / 0x4000 * 0x4000, 0xFF);
    // The copier's header as it was, its block count following the image.
    const Bytes expected = corvalis::testing::writeSmd(moved, true).file;

    for (const char* patch : {"smd.ips", "smd.bps"}) {
      std::vector<std::string> args = {write("game.smd", smd)};
      args.insert(args.end(), move->begin(), move->end());
      args.insert(args.end(), {"--patch", at(patch), "--out", at("new.smd")});
      const auto r = run(args);
      ASSERT_EQ(r.code, 0) << r.err;
      EXPECT_EQ(r.err.rfind("SMD: ", 0), 0u) << r.err;
      EXPECT_EQ(bytesOf(readFile(at("new.smd"))), expected);
      expectPatchesMake({at("game.smd")}, {at(patch)}, {at("new.smd")});
      EXPECT_EQ(bytesOf(readFile(at("game.smd"))), smd);
    }
  }
}

TEST_F(RepointLayouts, PairAndSwapWriteTheirOwnFiles) {
  const Bytes image = movedImage(0x200);
  const auto pair = corvalis::testing::writePair(image);
  const Bytes swapped = corvalis::testing::writeSwapped(image).file;
  for (const auto* move : {&kMove, &kGrow}) {
    SCOPED_TRACE((*move)[1]);
    Bytes moved = rawResult(image, *move);
    // An odd length grows the image to whole words.
    moved.resize((moved.size() + 1) & ~std::size_t{1}, 0xFF);
    const auto expected = corvalis::testing::writePair(moved);

    std::vector<std::string> args = {write("even.bin", pair.file)};
    args.insert(args.end(), move->begin(), move->end());
    args.insert(args.end(), {"--odd", write("odd.bin", pair.odd), "--patch", at("p.bps"), "--out",
                             at("new.bin")});
    auto r = run(args);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("«" + at("p-odd.bps") + "»"), std::string::npos) << r.err;
    EXPECT_EQ(bytesOf(readFile(at("new.bin"))), expected.file);
    EXPECT_EQ(bytesOf(readFile(at("new-odd.bin"))), expected.odd);
    expectPatchesMake({at("even.bin"), at("odd.bin")}, {at("p.bps"), at("p-odd.bps")},
                      {at("new.bin"), at("new-odd.bin")});

    args = {write("rom.swp", swapped)};
    args.insert(args.end(), move->begin(), move->end());
    args.insert(args.end(), {"--layout", "swap", "--patch", at("s.ips"), "--out", at("new.swp")});
    r = run(args);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(bytesOf(readFile(at("new.swp"))), corvalis::testing::writeSwapped(moved).file);
    expectPatchesMake({at("rom.swp")}, {at("s.ips")}, {at("new.swp")});
  }
}

TEST_F(RepointLayouts, AnExecutableOnlyPlans) {
  corvalis::testing::Program program;
  program.image = movedImage(0x200);
  program.dataStart = program.bssStart = program.bssEnd = 0x200;
  const std::string prg = write("prog.prg", corvalis::testing::writePrg(program).file);
  for (const auto& [output, name] : {std::pair{"--patch", "new.ips"}, {"--out", "new.bin"}}) {
    const auto r = run({prg, "100-10F", "180", "--code", output, at(name)});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Исполняемый файл (PRG) не записать"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(at(name)));
  }
  const auto r = run({prg, "100-10F", "180", "--skip-unsure", "--force", "--dry-run"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("00000000  -         branch  00000100  00000180"), std::string::npos)
      << r.out;
}

TEST_F(RepointLayouts, NeitherOutputOfAPairMayBeAnInput) {
  const auto pair = corvalis::testing::writePair(movedImage(0x200));
  const std::string even = write("rom.bin", pair.file);
  const std::string odd = write("new-odd.bin", pair.odd);
  for (const std::string& out : {even, at("new.bin")}) {
    // "new.bin" would write its odd file over the second input.
    const auto r = run({even, "--odd", odd, "100-10F", "180", "--out", out});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("входной образ"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(at("new.bin")));
  }
  EXPECT_EQ(bytesOf(readFile(odd)), pair.odd);
}

}  // namespace
