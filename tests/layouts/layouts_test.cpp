// The layouts on one program linked by GNU ld and written out by our own
// writers: every layout gives the program's image, maps each byte back to
// where the writer put it, finds the same references, and an executable's
// relocations are exactly the linker's.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "layout_writers.h"
#include "layouts/layout_encode.h"
#include "layouts/layouts.h"
#include "refs/layout_refs.h"

namespace {

using corvalis::Layout;
using corvalis::LayoutKind;
using corvalis::Reference;
using corvalis::RefKind;
using corvalis::testing::Bytes;
using corvalis::testing::Program;
using corvalis::testing::Written;

// Loaded on the first call and shared by all the tests here, so it is const, and a test that needs
// other bytes changes a copy.
const Program& program() {
  static const Program p = corvalis::testing::loadProgram(LAYOUTS_FIXTURES);
  return p;
}

// The program as a loader at 0 leaves it: text, data, bss as zeros.
Bytes loaded() {
  Bytes image = program().image;
  image.resize(program().bssEnd, 0);
  return image;
}

// Passes a written file through chooseLayout as the program would; an empty `kind` asks for
// detection. If the file is refused, the error is recorded as a failure and null is returned, so
// callers assert on the result before using it.
std::unique_ptr<Layout> read(const Written& w, std::optional<LayoutKind> kind,
                             std::string* note = nullptr) {
  // The second file gets a name only when the writer made one.
  corvalis::LayoutInput input{w.file, "a.bin", w.odd, w.odd.empty() ? "" : "b.bin"};
  auto chosen = corvalis::chooseLayout(input, kind);
  if (auto* error = std::get_if<std::string>(&chosen)) {
    ADD_FAILURE() << *error;
    return nullptr;
  }
  auto& c = std::get<corvalis::ChosenLayout>(chosen);
  if (note != nullptr) *note = c.note;
  return std::move(c.layout);
}

struct Case {
  std::string name;
  LayoutKind kind;
  Written written;
  Bytes image;  // what the layout must give
};

std::vector<Case> everyLayout() {
  const Bytes flat = program().image;
  // SMD holds whole blocks, so its reader gives back the padding as well. The expected image is
  // the program followed by zeros up to 16384 bytes.
  Bytes padded = flat;
  padded.resize(16384, 0);
  return {
      {"smd", LayoutKind::Smd, corvalis::testing::writeSmd(flat, true), padded},
      {"swap", LayoutKind::Swap, corvalis::testing::writeSwapped(flat), flat},
      {"pair", LayoutKind::Pair, corvalis::testing::writePair(flat), flat},
      {"prg", LayoutKind::Prg, corvalis::testing::writePrg(program()), loaded()},
      {"hunk", LayoutKind::Hunk, corvalis::testing::writeHunks(program(), false), loaded()},
      {"hunk short", LayoutKind::Hunk, corvalis::testing::writeHunks(program(), true), loaded()},
  };
}

// Checks each image offset against the place noted by the writer, so a reader that gives the right
// bytes but reports the wrong file position fails too.
TEST(Layouts, EachGivesTheProgramsImageAndMapsEveryByteToWhereTheWriterPutIt) {
  for (const Case& c : everyLayout()) {
    SCOPED_TRACE(c.name);
    const auto layout = read(c.written, c.kind);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->kind(), c.kind);
    // An assertion, because the loop below indexes by the expected size.
    ASSERT_EQ(Bytes(layout->image().begin(), layout->image().end()), c.image);
    for (std::uint32_t i = 0; i < c.image.size(); ++i) {
      const auto place = layout->fileAt(i);
      const auto& want = c.written.places[i];
      // A bss byte has offset -1 in the writer's record, and fileAt must then give nothing. In
      // every other case there must be a place.
      ASSERT_EQ(place.has_value(), want.offset >= 0) << i;
      if (!place) continue;
      ASSERT_EQ(place->offset, static_cast<std::uint64_t>(want.offset)) << i;
      ASSERT_EQ(place->file, want.file) << i;
    }
    // The first offset past the end has no place in a file.
    EXPECT_FALSE(layout->fileAt(static_cast<std::uint32_t>(c.image.size())));
  }
}

using Row = std::tuple<std::uint32_t, RefKind, std::uint32_t, std::string, std::string>;

// Takes the fields that must be equal in every layout. File name, file offset and relocation marks
// depend on the layout and are compared separately.
Row row(const Reference& r) {
  return {r.at, r.kind, r.target, std::string(r.byteSpan().begin(), r.byteSpan().end()), r.insn};
}

// The expected list comes from a plain search of the image, and for executables its abs32 part is
// replaced by the linker's relocations. Whatever layout the program is wrapped in, the result must
// match in content and in order.
TEST(Layouts, TheSameReferencesOnEveryLayoutMappedThroughFileAt) {
  corvalis::RefsQuery query;
  query.targets = {{0, 0x100}};
  for (const Case& c : everyLayout()) {
    SCOPED_TRACE(c.name);
    const auto layout = read(c.written, c.kind);
    ASSERT_TRUE(layout);
    const bool executable = layout->relocates();
    std::vector<Row> want;
    for (const Reference& r : corvalis::findReferences(c.image, query)) {
      // In an executable abs32 is what the relocation table says, below.
      if (!executable || r.kind != RefKind::Abs32) want.push_back(row(r));
    }
    if (executable) {
      for (const auto& [at, value] : program().relocations) {
        const Bytes bytes(c.image.begin() + at, c.image.begin() + at + 4);
        // A relocated pointer is expected with its four image bytes and no instruction text.
        want.emplace_back(at, RefKind::Abs32, value, std::string(bytes.begin(), bytes.end()), "");
      }
      // The relocations were added at the end, so the list is put back in the order the search
      // returns: by target, then position, then kind. The final comparison depends on that order.
      std::sort(want.begin(), want.end(), [](const Row& a, const Row& b) {
        return std::tie(std::get<2>(a), std::get<0>(a), std::get<1>(a)) <
               std::tie(std::get<2>(b), std::get<0>(b), std::get<1>(b));
      });
    }
    // The false leaves out the abs32 matches of an executable that no relocation confirms.
    const auto found = corvalis::findLayoutReferences(*layout, {"a.bin", "b.bin"}, {query, false});
    std::vector<Row> got;
    for (const Reference& r : found) {
      got.push_back(row(r));
      const auto& place = c.written.places[r.at];
      // Zeros in bss match the displacement kinds, and no file holds them.
      ASSERT_EQ(r.fileAt.has_value(), place.offset >= 0) << r.at;
      if (r.fileAt) {
        EXPECT_EQ(*r.fileAt, static_cast<std::uint64_t>(place.offset)) << r.at;
      }
      // With one input file the name is left empty. For a pair it tells which chip holds the byte:
      // even image offsets are in a.bin, odd ones in b.bin.
      EXPECT_EQ(r.file, c.kind == LayoutKind::Pair ? (place.file == 0 ? "a.bin" : "b.bin") : "");
      EXPECT_EQ(r.reloc, executable && r.kind == RefKind::Abs32);
      // In this query relocated pointers are the sure ones, and flat layouts have none.
      EXPECT_EQ(r.sure, r.reloc);
    }
    EXPECT_EQ(got, want);
    // The three references to the message: PC-relative, two absolute.
    EXPECT_EQ(std::count_if(found.begin(), found.end(),
                            [](const Reference& r) {
                              // The limit on the position keeps out a fourth reference, the
                              // pointer stored in the data's own table.
                              return r.target == program().dataStart &&
                                     (r.kind == RefKind::Pc || r.kind == RefKind::Abs32) &&
                                     r.at < program().dataStart;
                            }),
              3);
  }
}

TEST(Layouts, AnExecutablesRelocationsAreExactlyTheLinkers) {
  corvalis::RefsQuery all;
  // The widest target range, so no pointer is missing merely because of the query.
  all.targets = {{0, 0xFFFFFFFF}};
  all.kinds = corvalis::RefKinds().with(RefKind::Abs32);
  for (const Case& c : everyLayout()) {
    if (c.kind != LayoutKind::Prg && c.kind != LayoutKind::Hunk) continue;
    SCOPED_TRACE(c.name);
    const auto layout = read(c.written, c.kind);
    ASSERT_TRUE(layout);
    // Sets are compared because order is not the point here: position and target must match the
    // linker's with none missing and none added.
    std::set<std::pair<std::uint32_t, std::uint32_t>> table;
    for (const auto& r : layout->relocations()) table.emplace(r.at, r.target);
    const std::set<std::pair<std::uint32_t, std::uint32_t>> linker(program().relocations.begin(),
                                                                   program().relocations.end());
    EXPECT_EQ(table, linker);
    std::set<std::pair<std::uint32_t, std::uint32_t>> listed;
    // The same relocations must come out of the reference search, not just out of the layout
    // itself.
    for (const Reference& r : corvalis::findLayoutReferences(*layout, {}, {all, false})) {
      listed.emplace(r.at, r.target);
    }
    EXPECT_EQ(listed, linker);
    // The long that only looks like a pointer comes back when asked for.
    const std::uint32_t lookalike = program().bssStart - 6;
    bool seen = false;
    for (const Reference& r : corvalis::findLayoutReferences(*layout, {}, {all, true})) {
      if (r.at == lookalike) seen = !r.reloc && !r.sure;
      // Nothing the linker relocated may come back without its mark. An extra match is either the
      // lookalike or a position and target the linker does not list.
      EXPECT_TRUE(r.reloc || r.at == lookalike || linker.count({r.at, r.target}) == 0);
    }
    EXPECT_TRUE(seen);
  }
}

// Reads each file without naming a layout. Swapped bytes and a single chip must come out as raw,
// with no note, since nothing in them is certain enough to act on.
TEST(Layouts, AutoRecognisesWhatCanBeRecognisedAndNeverGuessesTheRest) {
  Bytes rom(0x4000, 0x4E);
  // The SMD case without a copier header has 512 zero bytes in front, so it needs a ROM whose own
  // header text can be found. The case with a filled copier header does without it.
  std::copy_n("SEGA GENESIS    ", 16, rom.begin() + 0x100);
  const struct {
    std::string name;
    Written written;
    LayoutKind kind;
  } cases[] = {
      {"smd with a copier header", corvalis::testing::writeSmd(program().image, true),
       LayoutKind::Smd},
      {"smd without one", corvalis::testing::writeSmd(rom, false), LayoutKind::Smd},
      {"prg", corvalis::testing::writePrg(program()), LayoutKind::Prg},
      {"hunk", corvalis::testing::writeHunks(program(), false), LayoutKind::Hunk},
      {"swapped", corvalis::testing::writeSwapped(rom), LayoutKind::Raw},
      {"one chip of a pair", {corvalis::testing::writePair(rom).file, {}, {}}, LayoutKind::Raw},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string note;
    const auto layout = read(c.written, std::nullopt, &note);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->kind(), c.kind);
    EXPECT_EQ(note, "");
    // For a raw file there is no layout to announce, so the line is empty.
    EXPECT_EQ(corvalis::layoutLine(*layout).empty(), c.kind == LayoutKind::Raw);
  }
}

TEST(Layouts, DetectionNeverFiresOnRandomImagesOrAPlainRom) {
  // A fixed seed makes mt19937 give the same images on every run, so a failure reported by index
  // can be repeated.
  std::mt19937 random(15);
  std::vector<Bytes> images;
  for (int i = 0; i < 1000; ++i) {
    // Sizes around the ones SMD and the headers look at.
    const std::size_t sizes[] = {0, 1, 27, 28, 64, 512, 512 + 16384, 2 * 16384 + 512, 70000};
    // Sizes such as 512 + 16384 matter most: they are right for an SMD dump, so only the contents
    // can tell the two apart.
    Bytes image(sizes[random() % std::size(sizes)]);
    for (auto& b : image) b = static_cast<std::uint8_t>(random());
    images.push_back(std::move(image));
  }
  // A Mega Drive ROM as it stands, its size that of a dump with a header.
  Bytes rom(512 + 16384, 0);
  // The text stands at 0x100 of the file itself, which shows that the bytes are not interleaved
  // although the size would suit SMD.
  std::copy_n("SEGA MEGA DRIVE ", 16, rom.begin() + 0x100);
  images.push_back(rom);
  images.push_back(program().image);
  for (std::size_t i = 0; i < images.size(); ++i) {
    std::string note;
    const auto layout = read({images[i], {}, {}}, std::nullopt, &note);
    ASSERT_TRUE(layout);
    // A false match would turn a plain file into something else without the user asking. The empty
    // note further requires that nothing was even suspected.
    EXPECT_EQ(layout->kind(), LayoutKind::Raw) << i;
    EXPECT_EQ(note, "") << i;
  }
}

// When no layout was asked for, a damaged executable is not an error: the file is read unchanged
// and the note gives the reason.
TEST(Layouts, AutoReadsAnExecutableWhoseHeaderDoesNotHoldAsRawAndSaysWhy) {
  Written prg = corvalis::testing::writePrg(program());
  prg.file.pop_back();  // the relocation list's last byte
  std::string note;
  const auto layout = read(prg, std::nullopt, &note);
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->kind(), LayoutKind::Raw);
  char end[16];
  // The list breaks off where the file ends, so the expected offset is the shortened file's size
  // in hexadecimal: 28 of header, 76 of image, 4 for the first position and 6 steps make 114,
  // shown as 72.
  std::snprintf(end, sizeof end, "%zX", prg.file.size());
  EXPECT_EQ(note, std::string("«a.bin»: таблица перемещений обрывается на смещении ") + end +
                      "; файл читается как есть");
  // Read as raw, the image is the entire file, including the header.
  EXPECT_EQ(layout->image().size(), prg.file.size());
}

TEST(Layouts, HunkPlacesReadAsImageOffsets) {
  const auto layout = read(corvalis::testing::writeHunks(program(), false), LayoutKind::Hunk);
  ASSERT_TRUE(layout);
  char data[16];
  // Data starts at 0x28, so place 1:4 is expected as 0000002C.
  std::snprintf(data, sizeof data, "%08X", program().dataStart + 4);
  // `resolved` is the image address for a good place and the error text for a bad one. Text
  // without a colon, such as 1F, is passed through as it stands. The program has hunks 0 to 2, so
  // 3:0 does not exist, and 0:1000 lies beyond the 40 bytes of hunk 0.
  const struct {
    std::string text;
    bool ok;
    std::string resolved;
  } cases[] = {
      {"1:4", true, data},
      {"0:0-0:10", true, "00000000-00000010"},
      {"1F", true, "1F"},
      {"3:0", false, "Цель «3:0»: такого места нет среди хунков файла"},
      {"0:1000", false, "Цель «0:1000»: такого места нет среди хунков файла"},
      {"x:1", false,
       "Цель «x:1»: нужно ХУНК:СМЕЩЕНИЕ, номер десятичный, смещение шестнадцатеричное"},
  };
  for (const auto& c : cases) {
    const auto got = corvalis::resolveSectionTarget(*layout, c.text);
    EXPECT_EQ(got.error.empty(), c.ok) << c.text;
    EXPECT_EQ(c.ok ? got.text : got.error, c.resolved);
  }
  // The way back from an image offset to hunk and offset, here in bss, which exists in the image
  // though not in the file.
  EXPECT_EQ(corvalis::sectionPlaceText(*layout, program().bssStart + 8), "2:00000008");
  const auto raw = read({program().image, {}, {}}, LayoutKind::Raw);
  // A raw file has no hunks, so a place of this form must give an error.
  EXPECT_FALSE(corvalis::resolveSectionTarget(*raw, "1:4").error.empty());
}

}  // namespace

namespace {

// The encoders against our own writers: a file read and encoded again is the
// same file, and an image encoded is what the writers make of it (random
// bytes, so a byte put in the wrong place shows; two SMD blocks).
TEST(Layouts, EncodersGiveBackTheFilesTheyWereReadFrom) {
  std::mt19937 random(7);
  Bytes image(2 * 16384);
  for (auto& byte : image) byte = static_cast<std::uint8_t>(random());
  Written smd = corvalis::testing::writeSmd(image, true);
  smd.file[1] = 0x03;  // a header byte no reader looks at is kept too
  const std::vector<std::pair<LayoutKind, Written>> cases = {
      {LayoutKind::Smd, smd},
      {LayoutKind::Swap, corvalis::testing::writeSwapped(image)},
      {LayoutKind::Pair, corvalis::testing::writePair(image)},
      {LayoutKind::Raw, {image, {}, {}}},
  };
  for (const auto& [kind, written] : cases) {
    SCOPED_TRACE(std::string(corvalis::layoutName(kind)));
    const auto layout = read(written, kind);
    ASSERT_NE(layout, nullptr);
    ASSERT_TRUE(
        std::equal(layout->image().begin(), layout->image().end(), image.begin(), image.end()));
    // The original file is passed along so that parts which are not image bytes, like the SMD
    // header, can be carried over.
    const auto encoded = corvalis::encodeImage(kind, layout->image(), written.file);
    ASSERT_TRUE(encoded.has_value());
    EXPECT_EQ(encoded->file, written.file);
    EXPECT_EQ(encoded->odd, written.odd);
    // The image must be a whole number of the layout's units.
    EXPECT_EQ(image.size() % corvalis::imageSizeUnit(kind), 0u);
  }
  // Executables cannot be written back from an image alone, and encodeImage must return nothing
  // for them.
  for (const LayoutKind kind : {LayoutKind::Prg, LayoutKind::Hunk}) {
    EXPECT_FALSE(corvalis::isEncodable(kind));
    EXPECT_FALSE(corvalis::encodeImage(kind, image, image).has_value());
  }
}

// A dump that grows keeps its copier header, but for the block count, which
// follows where the copier wrote one.
TEST(Layouts, AGrownSmdDumpCountsItsBlocks) {
  const Bytes image(2 * 16384, 0x4E);
  Bytes grown = image;
  // One more block of 0xFF, so the count should go from 2 to 3.
  grown.resize(3 * 16384, 0xFF);
  for (const bool counted : {true, false}) {
    SCOPED_TRACE(counted);
    Written smd = corvalis::testing::writeSmd(image, true);
    // A header without a count must keep its zero and not gain a number.
    if (!counted) smd.file[0] = 0;
    const auto encoded = corvalis::encodeImage(LayoutKind::Smd, grown, smd.file);
    ASSERT_TRUE(encoded.has_value());
    EXPECT_EQ(encoded->file[0], counted ? 3 : 0);
    // Bytes 1 to 511 of the header must be carried over unchanged.
    EXPECT_TRUE(
        std::equal(smd.file.begin() + 1, smd.file.begin() + 512, encoded->file.begin() + 1));
    EXPECT_EQ(encoded->file.size(), 512u + grown.size());
  }
}

}  // namespace
