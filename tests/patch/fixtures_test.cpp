// Moving an assembled block (a routine and strings) with the plan and the
// evidence the assembler recorded: the result, and the result of applying
// the IPS and BPS patches with our own appliers, must be the linker's image
// with the block linked at its new place, byte for byte.

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <utility>

#include "image/big_endian.h"
#include "patch/bps_writer.h"
#include "patch/ips_writer.h"
#include "patch/repoint_plan.h"
#include "patch_applier.h"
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

}  // namespace
