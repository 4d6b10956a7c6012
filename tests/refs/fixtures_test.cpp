// The reference search on code made by real tools: GNU as placing every
// operand form, and gcc compiling a C file of ours for the 68000.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "refs/refs.h"

namespace {

using corvalis::OffsetRange;
using corvalis::RefKind;
using corvalis::RefKinds;

using Triple = std::tuple<std::uint32_t, RefKind, std::uint32_t>;  // at, kind, target

// A file that can't be opened fails the test with its name, but reading goes on and gives an empty
// vector, so callers must not take a size for granted.
std::vector<std::uint8_t> readBytes(const std::string& name) {
  std::ifstream in(std::string(REFS_FIXTURES) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string describe(const Triple& t) {
  std::ostringstream out;
  out << corvalis::refKindName(std::get<1>(t)) << " at " << std::hex << std::get<0>(t) << " to "
      << std::get<2>(t);
  return out.str();
}

// Asks only for the targets the truth names, each as a range of one offset, so references to other
// places don't come back. The result has the truth's own form, so that the two sets can be
// compared by lookup.
std::set<Triple> found(const std::vector<std::uint8_t>& image, const std::set<Triple>& truth,
                       RefKinds kinds) {
  corvalis::RefsQuery query;
  query.kinds = kinds;
  for (const auto& [at, kind, target] : truth) query.targets.push_back({target, target});
  std::set<Triple> out;
  for (const auto& r : corvalis::findReferences(image, query)) out.insert({r.at, r.kind, r.target});
  return out;
}

// Every truth is found; and at the offsets the truth names, nothing else of
// the kinds it covers is (a wrong target would show as one missing and one
// extra).
void expectTruth(const std::set<Triple>& truth, const std::set<Triple>& refs) {
  // Offset and kind without the target, to recognise a known place that points elsewhere. With
  // (10, Pc, 20) in the truth, a found (10, Pc, 30) is extra, while (12, Pc, 20) is let pass:
  // other bytes may look like a reference by chance.
  std::set<std::pair<std::uint32_t, RefKind>> named;
  for (const Triple& t : truth) {
    named.insert({std::get<0>(t), std::get<1>(t)});
    EXPECT_TRUE(refs.count(t) != 0) << "missing: " << describe(t);
  }
  for (const Triple& r : refs) {
    if (named.count({std::get<0>(r), std::get<1>(r)}) != 0) {
      EXPECT_TRUE(truth.count(r) != 0) << "extra: " << describe(r);
    }
  }
}

TEST(Fixtures, EveryOperandFormTheAssemblerPlacedIsFound) {
  const std::vector<std::uint8_t> image = readBytes("forms.bin");
  const std::vector<std::uint8_t> table = readBytes("forms.truth");
  // A record is three big-endian longs: offset, kind, target. Stopping here on a partial record
  // keeps longAt from reading past the table's end.
  ASSERT_EQ(table.size() % 12, 0u);
  std::set<Triple> truth;
  const auto longAt = [&](std::size_t p) {
    return std::uint32_t{table[p]} << 24 | std::uint32_t{table[p + 1]} << 16 |
           std::uint32_t{table[p + 2]} << 8 | table[p + 3];
  };
  std::set<RefKind> kinds;
  for (std::size_t p = 0; p < table.size(); p += 12) {
    // The file holds the kind as the enum's number, so the order of RefKind and the fixture must
    // stay in step.
    const auto kind = static_cast<RefKind>(longAt(p + 4));
    truth.insert({longAt(p), kind, longAt(p + 8)});
    kinds.insert(kind);
  }
  // An empty or cut table would pass expectTruth with little or nothing to check; these two counts
  // make it fail.
  EXPECT_EQ(kinds.size(), std::size_t{corvalis::kRefKindCount});
  EXPECT_GT(truth.size(), 150u);
  expectTruth(truth, found(image, truth, RefKinds::all()));
}

TEST(Fixtures, EveryPcRelativeReferenceAndBranchObjdumpShowsInCompiledCodeIsFound) {
  const std::vector<std::uint8_t> image = readBytes("sample.bin");
  std::ifstream dis(std::string(REFS_FIXTURES) + "/sample.dis");
  // "  4e:	6700 0128      	beqw 182 <busy+0x4a>"
  const std::regex line(R"(^\s*([0-9a-f]+):\t[0-9a-f ]+\t(\S+)\s*(.*)$)");
  const std::regex pc(R"(%pc@\(([0-9a-f]+))");
  // The whole mnemonic must match, which keeps btst, bchg, bclr and bset out.
  const std::regex branch(
      R"(^(b(ra|sr|hi|ls|cc|cs|ne|eq|vc|vs|pl|mi|ge|lt|gt|le)[sw]?|db[a-z]+)$)");
  // Anchored to the end of the line, so that in "%d0,182 <busy+0x4a>" the register is passed over
  // and 182 is taken.
  const std::regex destination(R"(([0-9a-f]+) <[^>]*>$)");
  std::set<Triple> truth;
  std::string text;
  while (std::getline(dis, text)) {
    std::smatch m;
    if (!std::regex_match(text, m, line)) continue;
    const auto at = static_cast<std::uint32_t>(std::stoul(m[1], nullptr, 16));
    const std::string mnemonic = m[2];
    const std::string operands = m[3];
    std::smatch t;
    if (std::regex_search(operands, t, pc)) {
      truth.insert({at, RefKind::Pc, static_cast<std::uint32_t>(std::stoul(t[1], nullptr, 16))});
    }
    if (std::regex_match(mnemonic, branch) && std::regex_search(operands, t, destination)) {
      truth.insert(
          {at, RefKind::Branch, static_cast<std::uint32_t>(std::stoul(t[1], nullptr, 16))});
    }
  }
  int pcs = 0;
  int wordBranches = 0;
  for (const Triple& t : truth) pcs += std::get<1>(t) == RefKind::Pc;
  for (const Triple& t : truth) {
    const std::uint32_t at = std::get<0>(t);
    // A zero low byte in the first word puts the displacement in the next word, as in 6700 0128.
    // DBcc has a register number and fixed bits there, never zero, and so isn't counted.
    wordBranches += std::get<1>(t) == RefKind::Branch && image[at + 1] == 0;
  }
  // If the listing's format changed and the patterns stopped matching, the truth would be empty
  // and agree with anything; these minimums catch that.
  EXPECT_GE(pcs, 10);
  EXPECT_GE(wordBranches, 5);
  expectTruth(truth, found(image, truth, RefKinds().with(RefKind::Pc).with(RefKind::Branch)));
}

}  // namespace
