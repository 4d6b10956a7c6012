// Moving an assembled block (a routine and strings, or switches and their
// cases) with the plan and the evidence the assembler recorded or the
// analysis found: the result, and the result of applying
// the IPS and BPS patches with our own appliers, must be the linker's image
// with the block linked at its new place, byte for byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <utility>

#include "image/big_endian.h"
#include "m68k/analysis.h"
#include "patch/bps_writer.h"
#include "patch/ips_writer.h"
#include "patch/plan_evidence.h"
#include "patch/repoint_plan.h"
#include "patch_applier.h"
#include "refs/refs_evidence.h"
#include "test_files.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes load(const char* name) {
  const std::string text = corvalis::testing::readFile(std::string(PATCH_FIXTURES) + "/" + name);
  return {text.begin(), text.end()};
}

class MovedBlock : public ::testing::Test {
 protected:
  void SetUp() override {
    before_ = load("move_at400.bin");
    after_ = load("move_at1000.bin");
    ASSERT_GT(after_.size(), 0x1000u);
    const Bytes truth = load("move.truth");
    for (std::size_t i = 0; i + 8 <= truth.size(); i += 8) {
      truth_.emplace(corvalis::long32(&truth[i]),
                     static_cast<corvalis::RefKind>(corvalis::long32(&truth[i + 4])));
    }
    request_.block = {0x400, static_cast<std::uint32_t>(0x400 + after_.size() - 0x1000 - 1)};
    request_.dest = 0x1000;
    request_.code = true;
    request_.skipUnsure = true;
  }

  // The plan with the recorded references sure, as the analysis would mark
  // them; every other reference found stays unconfirmed.
  corvalis::RepointPlan plan() {
    corvalis::PlanReferences refs = corvalis::findPlanReferences(before_, request_);
    for (auto* list : {&refs.intoBlock, &refs.outOfBlock}) {
      for (corvalis::Reference& ref : *list) ref.sure = truth_.count({ref.at, ref.kind}) != 0;
    }
    auto planned = corvalis::planRepoint(before_, request_, refs);
    EXPECT_TRUE(std::holds_alternative<corvalis::RepointPlan>(planned));
    return std::get<corvalis::RepointPlan>(std::move(planned));
  }

  Bytes before_;
  Bytes after_;
  std::set<std::pair<std::uint32_t, corvalis::RefKind>> truth_;
  corvalis::RepointRequest request_;
};

TEST_F(MovedBlock, GivesTheImageLinkedWithTheBlockAtItsNewPlace) {
  const corvalis::RepointPlan p = plan();
  EXPECT_EQ(p.refusal, "");
  EXPECT_EQ(p.rewritten, truth_.size());
  EXPECT_GT(p.unsure, 0u);  // chance ones, left as they are
  EXPECT_TRUE(p.image == after_);

  // Taking every listed reference, chance ones too, breaks the image.
  request_.accepted = {corvalis::RefWhere::Data};
  request_.force = true;
  EXPECT_FALSE(plan().image == after_);
}

TEST_F(MovedBlock, PatchesAppliedByAnIndependentApplierGiveTheSameImage) {
  const corvalis::RepointPlan p = plan();
  const auto ips = corvalis::writeIps(before_, p.image);
  ASSERT_TRUE(ips.has_value());
  EXPECT_TRUE(corvalis::testing::applyIps(before_, *ips) == after_);
  EXPECT_TRUE(corvalis::testing::applyBps(before_, corvalis::writeBps(before_, p.image)) == after_);
}

// The same with compiled code: .rodata, strings and a table of pointers to
// them, moved from 400 to 1000, with ld's relocations as the truth.
TEST(MovedStrings, GiveTheImageLinkedWithThemAtTheirNewPlace) {
  const Bytes before = load("strings_at400.bin");
  Bytes after = load("strings_at1000.bin");
  ASSERT_GT(after.size(), 0x1000u);
  std::set<std::uint32_t> relocated;
  std::istringstream relocs(
      corvalis::testing::readFile(std::string(PATCH_FIXTURES) + "/strings.relocs"));
  std::uint32_t section = 0;
  for (std::string line; std::getline(relocs, line);) {
    if (line.find("[.rodata]") != std::string::npos) section = 0x400;
    if (line.find("R_68K_32") != std::string::npos) {
      relocated.insert(section +
                       static_cast<std::uint32_t>(std::stoul(line.substr(0, 8), nullptr, 16)));
    }
  }
  ASSERT_GE(relocated.size(), 8u);

  corvalis::RepointRequest r;
  r.block = {0x400, static_cast<std::uint32_t>(0x400 + after.size() - 0x1000 - 1)};
  r.dest = 0x1000;
  r.skipUnsure = true;
  corvalis::PlanReferences refs = corvalis::findPlanReferences(before, r);
  for (corvalis::Reference& ref : refs.intoBlock) {
    ref.sure = ref.kind == corvalis::RefKind::Abs32 && relocated.count(ref.at) != 0;
  }
  const auto p = std::get<corvalis::RepointPlan>(corvalis::planRepoint(before, r, refs));
  EXPECT_EQ(p.refusal, "");
  // gcc's loop over names[] ends at a pointer to the byte after .rodata:
  // the plan shows it and leaves it, where the linker moved it.
  ASSERT_EQ(p.blockEnds, 1u);
  const auto end = std::find_if(p.lines.begin(), p.lines.end(), [](const corvalis::PlanLine& l) {
    return l.status == corvalis::PlanStatus::BlockEnd;
  });
  ASSERT_NE(end, p.lines.end());
  EXPECT_EQ(end->kind, "abs32");
  EXPECT_EQ(p.rewritten, relocated.size() - 1);
  std::copy_n(before.begin() + end->at, 4, after.begin() + end->at);
  EXPECT_TRUE(p.image == after);
}

// Two switches with offset tables, the real analysis as the evidence: the
// cases of one move, the other switch moves with its table.
class MovedSwitches : public ::testing::Test {
 protected:
  corvalis::RepointPlan plan(std::uint32_t dest) {
    corvalis::RepointRequest r;
    r.block = {0x400, static_cast<std::uint32_t>(before_.size() - 1)};
    r.dest = dest;
    r.skipUnsure = true;  // chance ones inside instructions
    corvalis::m68k::AnalysisOptions options;
    options.entries = {0};
    const corvalis::m68k::CodeMap map = corvalis::m68k::analyseCode(before_, options);
    corvalis::PlanReferences refs = corvalis::findPlanReferences(before_, r);
    const corvalis::RefEvidence evidence(before_, map);
    for (auto* list : {&refs.intoBlock, &refs.intoDest, &refs.outOfBlock}) {
      for (corvalis::Reference& ref : *list) evidence.judge(ref);
    }
    corvalis::addCodeFacts(before_, map, r, refs);
    auto planned = corvalis::planRepoint(before_, r, refs);
    EXPECT_TRUE(std::holds_alternative<corvalis::RepointPlan>(planned));
    return std::get<corvalis::RepointPlan>(std::move(planned));
  }
  static std::size_t count(const corvalis::RepointPlan& p, corvalis::PlanStatus status,
                           const std::string& reason) {
    return static_cast<std::size_t>(
        std::count_if(p.lines.begin(), p.lines.end(), [&](const corvalis::PlanLine& l) {
          return l.status == status && l.reason.find(reason) != std::string::npos;
        }));
  }

  const Bytes before_ = load("switch_at400.bin");
};

TEST_F(MovedSwitches, EntriesCountFromTheirTablesNewPlace) {
  const Bytes after = load("switch_at1000.bin");
  const corvalis::RepointPlan p = plan(0x1000);
  EXPECT_EQ(p.refusal, "");
  EXPECT_TRUE(p.image == after);
  // Three entries of each table: A's from its base at 1A, B's from 1016.
  EXPECT_EQ(count(p, corvalis::PlanStatus::Ok, "от базы таблицы 1A"), 3u);
  EXPECT_EQ(count(p, corvalis::PlanStatus::Ok, "от базы таблицы 1016"), 3u);
}

TEST_F(MovedSwitches, AnEntryThatNoLongerFitsAWordCannotBeRewritten) {
  const corvalis::RepointPlan p = plan(0x9000);
  EXPECT_EQ(count(p, corvalis::PlanStatus::Cannot, "не помещается в слово"), 6u);
  EXPECT_NE(p.refusal, "");
}

}  // namespace
