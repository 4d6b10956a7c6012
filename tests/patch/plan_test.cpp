// The repointing plan on hand-made images, with the analysis's evidence
// (sure, where) set by hand: what is rewritten, to which bytes, what is
// refused, and that every other byte stays.

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <set>

#include "m68k/code_map.h"
#include "patch/plan_evidence.h"
#include "patch/repoint_plan.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using corvalis::PlanStatus;
using corvalis::RefWhere;

// Overwrites bytes in place and never grows the image, so the whole list must fit at `at`.
void put(Bytes& image, std::size_t at, std::initializer_list<std::uint8_t> bytes) {
  std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
}

// A reference of every kind into the block 1000-10FF from below it, and
// one to the byte after the block.
struct Expected {
  // Where the instruction or the value begins, not where its displacement word lies.
  std::uint32_t at;
  const char* kind;
  Bytes after;
};
// The bytes each reference must hold once the block has moved from 1000 to 1800. Absolute values
// grow by 800 and so do displacements, as the references themselves stay put. PC-relative ones
// count from the extension word: for the lea at 0C that is 0E, and 0E + 17F2 = 1800; for the dbf
// at 18 it is 1A, and 1A + 1816 = 1830.
const std::vector<Expected> kEveryKind = {
    {0x00, "abs32", {0x00, 0x00, 0x18, 0x20}},   // 00001020
    {0x04, "abs24", {0x80, 0x00, 0x18, 0x40}},   // top byte 80 kept
    {0x08, "absw", {0x30, 0x38, 0x18, 0x10}},    // move.w $1010.w,d0
    {0x0C, "pc", {0x41, 0xFA, 0x17, 0xF2}},      // lea $1000(pc),a0
    {0x14, "branch", {0x61, 0x00, 0x17, 0xEA}},  // bsr.w $1000
    {0x18, "branch", {0x51, 0xC8, 0x18, 0x16}},  // dbf d0,$1030
    {0x1C, "disp16", {0x18, 0x24}},              // 1C + 1024 = 1040
    {0x20, "disp32", {0x00, 0x00, 0x18, 0x30}},  // 20 + 1030 = 1050
};

Bytes everyKindImage() {
  Bytes image(0x2000, 0x4E);
  put(image, 0x00, {0x00, 0x00, 0x10, 0x20});
  put(image, 0x04, {0x80, 0x00, 0x10, 0x40});
  put(image, 0x08, {0x30, 0x38, 0x10, 0x10});
  put(image, 0x0C, {0x41, 0xFA, 0x0F, 0xF2});
  put(image, 0x14, {0x61, 0x00, 0x0F, 0xEA});
  put(image, 0x18, {0x51, 0xC8, 0x10, 0x16});
  put(image, 0x1C, {0x10, 0x24});
  put(image, 0x20, {0x00, 0x00, 0x10, 0x30});
  put(image, 0x24, {0x00, 0x00, 0x11, 0x00});  // the byte after the block
  // Multiplying by 7 gives each of the block's 256 bytes a different value, so a shifted or
  // partial copy shows up in the comparison.
  for (std::size_t i = 0x1000; i < 0x1100; ++i) image[i] = static_cast<std::uint8_t>(i * 7);
  return image;
}

// `last` is the block's last byte, not the one after it. Unconfirmed references are skipped by
// default here, because the images also hold words that look like references by chance and would
// otherwise refuse the plan.
corvalis::RepointRequest request(std::uint32_t first, std::uint32_t last, std::uint32_t dest) {
  corvalis::RepointRequest r;
  r.block = {first, last};
  r.dest = dest;
  r.kinds = corvalis::RefKinds::all();
  r.skipUnsure = true;
  return r;
}

// The analysis, played by hand: these offsets are sure.
void markSure(corvalis::PlanReferences& refs, const std::set<std::uint32_t>& at) {
  // Matching is by offset alone: if several kinds of reference are found at one offset, they all
  // become sure.
  for (auto* list : {&refs.intoBlock, &refs.intoDest, &refs.outOfBlock}) {
    for (corvalis::Reference& ref : *list) {
      if (at.count(ref.at) != 0) ref.sure = true;
    }
  }
}

// Runs the whole chain in its required order: search, then evidence, then the plan, which reads
// the evidence from the references. It is for requests that must yield a plan; where planRepoint
// answers with a message, std::get throws, so tests of such refusals call planRepoint themselves.
corvalis::RepointPlan plan(const Bytes& image, const corvalis::RepointRequest& r,
                           const std::set<std::uint32_t>& sure) {
  corvalis::PlanReferences refs = corvalis::findPlanReferences(image, r);
  markSure(refs, sure);
  auto planned = corvalis::planRepoint(image, r, refs);
  EXPECT_TRUE(std::holds_alternative<corvalis::RepointPlan>(planned));
  return std::get<corvalis::RepointPlan>(std::move(planned));
}

// Several kinds can be listed at one offset, so the kind is part of the key. The pointer leads
// into `p.lines` and is valid only while that plan lives; it is null when there is no such line.
const corvalis::PlanLine* lineAt(const corvalis::RepointPlan& p, std::uint32_t at,
                                 std::string_view kind) {
  for (const auto& line : p.lines) {
    if (line.at == at && line.kind == kind) return &line;
  }
  return nullptr;
}

TEST(RepointPlan, RewritesEveryKindAndNothingElse) {
  const Bytes image = everyKindImage();
  // 24 is marked sure as well, to show that even a confirmed pointer to the byte after the block
  // is reported and not rewritten.
  std::set<std::uint32_t> sure = {0x24, 0x1C};
  for (const Expected& e : kEveryKind) sure.insert(e.at);
  const corvalis::RepointPlan p = plan(image, request(0x1000, 0x10FF, 0x1800), sure);
  EXPECT_EQ(p.refusal, "");

  // The expected image is built apart from the plan: the old place filled with FF, the block
  // copied from the untouched image, then the listed bytes put over it. Comparing whole images
  // catches a stray write anywhere.
  Bytes expected = image;
  std::fill(expected.begin() + 0x1000, expected.begin() + 0x1100, 0xFF);
  std::copy(image.begin() + 0x1000, image.begin() + 0x1100, expected.begin() + 0x1800);
  for (const Expected& e : kEveryKind) {
    SCOPED_TRACE(e.at);
    const corvalis::PlanLine* line = lineAt(p, e.at, e.kind);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->status, PlanStatus::Ok);
    EXPECT_EQ(line->after, e.after);
    std::copy(e.after.begin(), e.after.end(), expected.begin() + e.at);
  }
  EXPECT_EQ(p.image, expected);  // chance ones (disp16 words of the others) are not written
  const corvalis::PlanLine* end = lineAt(p, 0x24, "abs32");
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->status, PlanStatus::BlockEnd);
  EXPECT_EQ(p.blockEnds, 1u);
}

TEST(RepointPlan, UnconfirmedReferencesRefuseTheRunUnlessSkipped) {
  const Bytes image = everyKindImage();
  corvalis::RepointRequest r = request(0x1000, 0x10FF, 0x1800);
  r.skipUnsure = false;
  // With nothing marked sure, each of the listed references at least must count as unsure, and
  // none is rewritten.
  corvalis::RepointPlan p = plan(image, r, {});
  EXPECT_GT(p.unsure, kEveryKind.size() - 1);
  EXPECT_EQ(p.rewritten, 0u);
  EXPECT_NE(p.refusal, "");
  EXPECT_EQ(lineAt(p, 0x00, "abs32")->status, PlanStatus::Unsure);

  // Code and table count without being sure; data does not unless asked.
  corvalis::PlanReferences refs = corvalis::findPlanReferences(image, r);
  // The test of the kind matters at offset 0: there a self-relative long leads to the same address
  // as an absolute one, so the offset alone would not single out the abs32.
  for (auto& ref : refs.intoBlock) {
    if (ref.at == 0x08) ref.where = RefWhere::Code;
    if (ref.at == 0x00 && ref.kind == corvalis::RefKind::Abs32) ref.where = RefWhere::Table;
  }
  r.skipUnsure = true;
  auto q = std::get<corvalis::RepointPlan>(corvalis::planRepoint(image, r, refs));
  EXPECT_EQ(lineAt(q, 0x08, "absw")->status, PlanStatus::Ok);
  EXPECT_EQ(lineAt(q, 0x00, "abs32")->status, PlanStatus::Ok);
  EXPECT_EQ(lineAt(q, 0x0C, "pc")->status, PlanStatus::Unsure);
  EXPECT_EQ(q.refusal, "");
  // The lea at 0C still has the `where` the search gave it; accepting Data is enough to turn it
  // from Unsure to Ok.
  r.accepted = {RefWhere::Data};
  auto all = std::get<corvalis::RepointPlan>(corvalis::planRepoint(image, r, refs));
  EXPECT_EQ(lineAt(all, 0x0C, "pc")->status, PlanStatus::Ok);
}

TEST(RepointPlan, ShortFormsMoveWhileTheyReachAndAreRefusedWhenNot) {
  // The image is 64K so that the later destination 9000 lies within it and no growth comes into
  // play.
  Bytes image(0x10000, 0x4E);
  put(image, 0x30, {0x41, 0xFB, 0x00, 0x0E});  // lea $40(pc,d0.w),a0
  put(image, 0x34, {0x61, 0x0A});              // bsr.s $40
  put(image, 0x36, {0x30, 0x38, 0x00, 0x40});  // move.w $40.w,d0
  const std::set<std::uint32_t> sure = {0x30, 0x34, 0x36};

  // All three still reach 60: the lea's byte counts from 32, and 32 + 2E = 60; the bsr.s counts
  // from 36, and 36 + 2A = 60; the absolute word simply holds 60.
  const corvalis::RepointPlan near = plan(image, request(0x40, 0x4F, 0x60), sure);
  EXPECT_EQ(near.refusal, "");
  EXPECT_EQ(lineAt(near, 0x30, "pc")->after, (Bytes{0x41, 0xFB, 0x00, 0x2E}));
  EXPECT_EQ(lineAt(near, 0x34, "branch")->after, (Bytes{0x61, 0x2A}));
  EXPECT_EQ(lineAt(near, 0x36, "absw")->after, (Bytes{0x30, 0x38, 0x00, 0x60}));

  // At 9000 each form fails by its range. A byte displacement reaches at most 7F ahead, and an
  // absolute short address is sign-extended, so the word 9000 would mean FFFF9000.
  corvalis::RepointRequest far = request(0x40, 0x4F, 0x9000);
  const corvalis::RepointPlan p = plan(image, far, sure);
  for (const auto& [at, kind] : {std::pair{0x30u, "pc"}, {0x34u, "branch"}, {0x36u, "absw"}}) {
    SCOPED_TRACE(kind);
    const corvalis::PlanLine* line = lineAt(p, at, kind);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->status, PlanStatus::Cannot);
    EXPECT_NE(line->reason, "");
    // A line that cannot be rewritten shows the old bytes as its new ones.
    EXPECT_EQ(line->after, line->before);
  }
  EXPECT_EQ(p.cannot, 3u);
  EXPECT_NE(p.refusal, "");
  // Forcing lifts the refusal but does not write the three references: the bytes below 40 stay as
  // they were.
  far.force = true;
  const corvalis::RepointPlan forced = plan(image, far, sure);
  EXPECT_EQ(forced.refusal, "");
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + 0x40, forced.image.begin()));
}

// A routine: lea $100(pc),a0; bsr.w $200; bra.s itself; jsr $300; rts.
Bytes routineImage() {
  // The routine takes 12 hex bytes, 1000-1011, and has one of each case: two PC-relative operands
  // leading out, a branch within the block and an absolute call. The lea counts from 1002, and
  // 1002 - F02 = 100; the bsr.w counts from 1006, and 1006 - E06 = 200.
  Bytes image(0x2000, 0x4E);
  put(image, 0x00, {0x61, 0x00, 0x0F, 0xFE});  // bsr.w $1000, the caller
  put(image, 0x1000,
      {0x41, 0xFA, 0xF0, 0xFE, 0x61, 0x00, 0xF1, 0xFA, 0x60, 0xF6, 0x4E, 0xB9, 0x00, 0x00, 0x03,
       0x00, 0x4E, 0x75});
  return image;
}

TEST(RepointPlan, ACodeBlockKeepsLeadingWhereItLedAndADataBlockIsCopiedAsItIs) {
  const Bytes image = routineImage();
  corvalis::RepointRequest r = request(0x1000, 0x1011, 0x1800);
  r.code = true;
  const corvalis::RepointPlan code = plan(image, r, {0x00, 0x1000, 0x1004, 0x1008});
  EXPECT_EQ(code.refusal, "");
  const Bytes moved(code.image.begin() + 0x1800, code.image.begin() + 0x1812);
  // Operands leading out lose 800 because they now stand 800 higher: F0FE becomes E8FE, and 1802 -
  // 1702 = 100 again. The bra.s keeps F6, since both its ends moved together, and the absolute jsr
  // needs no change.
  EXPECT_EQ(moved, (Bytes{0x41, 0xFA, 0xE8, 0xFE, 0x61, 0x00, 0xE9, 0xFA, 0x60, 0xF6, 0x4E, 0xB9,
                          0x00, 0x00, 0x03, 0x00, 0x4E, 0x75}));
  EXPECT_EQ(lineAt(code, 0x1000, "pc")->newAt, 0x1800u);
  // The caller outside the block follows it: 2 + 17FE = 1800.
  EXPECT_EQ(Bytes(code.image.begin(), code.image.begin() + 4), (Bytes{0x61, 0x00, 0x17, 0xFE}));

  r.code = false;
  // As data the block gets no lines for what looks like operands in it, even when they are marked
  // sure, so its bytes arrive unchanged.
  const corvalis::RepointPlan data = plan(image, r, {0x00, 0x1000, 0x1004});
  EXPECT_TRUE(
      std::equal(image.begin() + 0x1000, image.begin() + 0x1012, data.image.begin() + 0x1800));
  EXPECT_EQ(lineAt(data, 0x1000, "pc"), nullptr);

  // The evidence decides when the user does not: an operand reached as code.
  r.code.reset();
  // With `code` unset, one outgoing reference whose `where` is Code makes the plan treat the block
  // as code.
  corvalis::PlanReferences refs = corvalis::findPlanReferences(image, r);
  markSure(refs, {0x00, 0x1000, 0x1004});
  for (auto& ref : refs.outOfBlock) ref.where = ref.at == 0x1000 ? RefWhere::Code : ref.where;
  auto found = std::get<corvalis::RepointPlan>(corvalis::planRepoint(image, r, refs));
  EXPECT_TRUE(found.blockIsCode);
}

TEST(RepointPlan, CopyKeepsTheOldBytesAndGrowthFillsTheGap) {
  const Bytes image = routineImage();
  // The destination lies 100 bytes past the end at 2000, so the image grows to 2100 + 12 = 2112
  // and 2000-20FF has to be filled.
  corvalis::RepointRequest r = request(0x1000, 0x1011, 0x2100);
  r.copy = true;
  r.fill = 0xA5;
  const corvalis::RepointPlan p = plan(image, r, {0x00});
  ASSERT_EQ(p.image.size(), 0x2112u);
  // The range starts at the block, so this also shows that copying leaves the old place unfilled.
  EXPECT_TRUE(std::equal(image.begin() + 0x1000, image.end(), p.image.begin() + 0x1000));
  EXPECT_TRUE(std::all_of(p.image.begin() + 0x2000, p.image.begin() + 0x2100,
                          [](std::uint8_t b) { return b == 0xA5; }));
}

TEST(RepointPlan, TheDestinationMustBeFree) {
  Bytes image = everyKindImage();
  // 1880 is inside the destination 1800-18FF. While the pointer is unconfirmed the plan is made
  // with one warning.
  put(image, 0x40, {0x00, 0x00, 0x18, 0x80});  // a pointer to 1880
  corvalis::RepointRequest r = request(0x1000, 0x10FF, 0x1800);
  corvalis::PlanReferences refs = corvalis::findPlanReferences(image, r);
  auto listed = corvalis::planRepoint(image, r, refs);
  ASSERT_TRUE(std::holds_alternative<corvalis::RepointPlan>(listed));
  EXPECT_EQ(std::get<corvalis::RepointPlan>(listed).warnings.size(), 1u);
  // Once the same pointer is sure, the destination is in use and the answer is a message naming
  // its offset instead of a plan.
  markSure(refs, {0x40});
  auto refused = corvalis::planRepoint(image, r, refs);
  ASSERT_TRUE(std::holds_alternative<std::string>(refused));
  EXPECT_NE(std::get<std::string>(refused).find("40"), std::string::npos);

  // Right after the block: the pointer at 24 to the byte after it is both.
  const corvalis::RepointRequest next = request(0x1000, 0x10FF, 0x1100);
  const auto adjacent = std::get<corvalis::RepointPlan>(
      corvalis::planRepoint(image, next, corvalis::findPlanReferences(image, next)));
  EXPECT_EQ(lineAt(adjacent, 0x24, "abs32")->status, PlanStatus::BlockEnd);
  EXPECT_FALSE(adjacent.warnings.empty());
}

TEST(RepointPlan, BadRequestsAreRefusedBeforeAnySearch) {
  const Bytes image(0x2000, 0);
  struct Bad {
    std::uint32_t first, last, dest;
  };
  // In turn: a block whose last byte is one past the image, an odd destination, one overlapping
  // the block from inside, one whose end at 107F runs into the block from below, and one so far
  // off that it would end at 8000007F.
  for (const Bad& bad :
       {Bad{0x1000, 0x2000, 0x3000}, Bad{0x1000, 0x10FF, 0x1801}, Bad{0x1000, 0x10FF, 0x1080},
        Bad{0x1000, 0x10FF, 0xF80}, Bad{0x1000, 0x10FF, 0x7FFFFF80}}) {
    SCOPED_TRACE(bad.dest);
    EXPECT_TRUE(
        corvalis::checkRepointRequest(image, request(bad.first, bad.last, bad.dest)).has_value());
  }
  // 1100 is the first byte after the block, so the two ranges touch without overlapping.
  EXPECT_FALSE(corvalis::checkRepointRequest(image, request(0x1000, 0x10FF, 0x1100)).has_value());
}

TEST(RepointPlan, MegaDriveHeaderIsFixedAsAsked) {
  Bytes image(0x400, 0);
  // A minimal header: the name at 100 and, at 1A4, the address of the last byte, 3FF.
  std::copy_n("SEGA", 4, image.begin() + 0x100);
  put(image, 0x1A4, {0x00, 0x00, 0x03, 0xFF});
  image[0x300] = 0x12;
  // Moving two bytes to the very end grows the image to 402 bytes, so the header's end address
  // must become 401 as well as the checksum changing.
  corvalis::RepointRequest r = request(0x300, 0x301, 0x400);
  const corvalis::RepointPlan p = plan(image, r, {});
  ASSERT_TRUE(p.checksumFixed);
  // The moved word 1200 and FFFF at 300 (the fill): 0x111FF.
  EXPECT_EQ(Bytes(p.image.begin() + 0x18E, p.image.begin() + 0x190), (Bytes{0x11, 0xFF}));
  EXPECT_EQ(Bytes(p.image.begin() + 0x1A4, p.image.begin() + 0x1A8),
            (Bytes{0x00, 0x00, 0x04, 0x01}));
  // Both header changes appear in the plan's lines under the kind "checksum".
  EXPECT_NE(lineAt(p, 0x18E, "checksum"), nullptr);
  EXPECT_NE(lineAt(p, 0x1A4, "checksum"), nullptr);
  r.checksum = corvalis::ChecksumMode::Off;
  EXPECT_FALSE(plan(image, r, {}).checksumFixed);
}

// A disp16 hit on a word of a table the analysis found but whose base it
// does not know: the word may be an offset from anywhere.
TEST(Plan, ATableWordWithNoKnownBaseCannotBeRewritten) {
  Bytes image(0x2000, 0x4E);
  put(image, 0x1C, {0x10, 0x24});  // read from itself: 1C + 1024 = 1040
  const auto r = request(0x1000, 0x10FF, 0x1800);
  corvalis::m68k::CodeMap map(image.size());
  map.markTable(0x10, 0x1F);
  corvalis::PlanReferences refs = corvalis::findPlanReferences(image, r);
  // No reference is marked sure by hand in this test: what the map says about the table reaches
  // the plan through addCodeFacts alone, so it must run between the search and the plan.
  corvalis::addCodeFacts(image, map, r, refs);
  const auto p = std::get<corvalis::RepointPlan>(corvalis::planRepoint(image, r, refs));
  const auto line = std::find_if(p.lines.begin(), p.lines.end(),
                                 [](const corvalis::PlanLine& l) { return l.at == 0x1C; });
  ASSERT_NE(line, p.lines.end());
  EXPECT_EQ(line->status, PlanStatus::Cannot);
  EXPECT_EQ(line->reason, "база таблицы неизвестна");
  EXPECT_EQ(p.image[0x1C], 0x10);

  // Known, the base decides: the same word from a base at 10 leads to 1034.
  map.markWordTable({0x10, 0x1F, 0x10});
  // The search is repeated so that what was noted while the base was unknown does not carry over
  // into the second plan.
  refs = corvalis::findPlanReferences(image, r);
  corvalis::addCodeFacts(image, map, r, refs);
  const auto known = std::get<corvalis::RepointPlan>(corvalis::planRepoint(image, r, refs));
  const auto entry = std::find_if(known.lines.begin(), known.lines.end(),
                                  [](const corvalis::PlanLine& l) { return l.at == 0x1C; });
  ASSERT_NE(entry, known.lines.end());
  EXPECT_EQ(entry->status, PlanStatus::Ok);
  // From the base, 10 + 1024 = 1034, which moves to 1834. The table itself stays at 10, so the new
  // word is 1834 - 10 = 1824.
  EXPECT_EQ(entry->newTarget, 0x1834u);
  EXPECT_EQ((Bytes{known.image[0x1C], known.image[0x1D]}), (Bytes{0x18, 0x24}));
}

}  // namespace
