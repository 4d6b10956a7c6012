// The code analysis and the evidence it gives each reference, against the
// truth that the assembler's symbols and the linker's relocations hold.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "m68k/analysis.h"
#include "refs/refs.h"
#include "refs/refs_evidence.h"

namespace {

using corvalis::Reference;
using corvalis::RefKind;
using corvalis::RefWhere;
using corvalis::m68k::CodeMap;

std::string readText(const std::string& name) {
  std::ifstream in(std::string(ANALYSIS_FIXTURES) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> readBytes(const std::string& name) {
  const std::string text = readText(name);
  return {text.begin(), text.end()};
}

// nm's listing: name -> address.
std::map<std::string, std::uint32_t> readSymbols(const std::string& name) {
  std::map<std::string, std::uint32_t> out;
  std::istringstream in(readText(name));
  std::string address;
  std::string type;
  std::string symbol;
  while (in >> address >> type >> symbol)
    out[symbol] = static_cast<std::uint32_t>(std::stoul(address, nullptr, 16));
  return out;
}

// Every reference of every kind to every offset of the image and a little
// past it, judged.
std::map<std::pair<std::uint32_t, RefKind>, Reference> judgedReferences(
    const std::vector<std::uint8_t>& image, std::uint32_t base, const CodeMap& map) {
  corvalis::RefsQuery query;
  query.kinds = corvalis::RefKinds::all();
  query.base = base;
  query.targets.push_back({0, static_cast<std::uint32_t>(image.size()) + 0xFFFF});
  const corvalis::RefEvidence evidence(image, map);
  std::map<std::pair<std::uint32_t, RefKind>, Reference> out;
  for (Reference ref : corvalis::findReferences(image, query)) {
    evidence.judge(ref);
    out[{ref.at, ref.kind}] = ref;
  }
  return out;
}

class Layout : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    image_ = new std::vector<std::uint8_t>(readBytes("layout.bin"));
    symbols_ = new std::map<std::string, std::uint32_t>(readSymbols("layout.syms"));
    map_ = new CodeMap(corvalis::m68k::analyseCode(*image_, {}));
  }
  static void TearDownTestSuite() {
    delete image_;
    delete symbols_;
    delete map_;
  }
  static std::uint32_t at(const std::string& symbol) {
    EXPECT_TRUE(symbols_->count(symbol) != 0) << symbol;
    return symbols_->at(symbol);
  }
  static std::vector<std::uint8_t>* image_;
  static std::map<std::string, std::uint32_t>* symbols_;
  static CodeMap* map_;
};
std::vector<std::uint8_t>* Layout::image_ = nullptr;
std::map<std::string, std::uint32_t>* Layout::symbols_ = nullptr;
CodeMap* Layout::map_ = nullptr;

// From the vector table alone the descent reaches every routine: through
// calls, a register loaded with LEA, a switch's offset table, a row of
// branches, a table of pointers in data, and the other vectors; and it
// leaves the data between them alone.
TEST_F(Layout, SeparatesCodeTablesAndDataFromTheVectors) {
  EXPECT_TRUE(map_->sure);
  for (const auto& [name, address] : *symbols_) {
    if (name.starts_with("code_")) {
      EXPECT_TRUE(map_->isStart(address)) << name;
    } else if (name.starts_with("table_")) {
      EXPECT_TRUE(map_->isTable(address) && !map_->isCode(address)) << name;
    } else if (name.starts_with("data_")) {
      EXPECT_FALSE(map_->isCode(address) || map_->isTable(address)) << name;
    }
  }
  EXPECT_TRUE(map_->isTable(0) && map_->isLongEntry(4));
  EXPECT_FALSE(map_->isStart(at("code_reset") + 2));  // LEA's operand: code, but no start
  EXPECT_TRUE(map_->isCode(at("code_reset") + 2));
}

TEST_F(Layout, JudgesEachReferenceByWhereItStands) {
  const auto refs = judgedReferences(*image_, 0, *map_);
  struct Case {
    std::string symbol;
    std::uint32_t plus;
    RefKind kind;
    RefWhere where;
    bool sure;
  };
  const std::vector<Case> cases = {
      {"code_reset", 2, RefKind::Abs32, RefWhere::Code, true},     // lea abs.l
      {"at_immediate", 0, RefKind::Abs32, RefWhere::Code, false},  // move.l #: maybe a number
      {"at_movea", 0, RefKind::Abs32, RefWhere::Code, true},       // movea.l #: an address
      {"at_absolute_long", 0, RefKind::Abs32, RefWhere::Code, true},
      {"code_lea_mid", 0, RefKind::Pc, RefWhere::Code, false},  // into an instruction
      {"code_lea_string", 0, RefKind::Pc, RefWhere::Code, true},
      // A displacement word is listed as its instruction, two bytes before.
      {"at_pc_displacement", -2u, RefKind::Pc, RefWhere::Code, true},
      {"at_branch_displacement", -2u, RefKind::Branch, RefWhere::Code, true},
      {"at_chance", 0, RefKind::Abs32, RefWhere::Inside, false},  // 0000 | 0240
      {"at_immediate_word", 0, RefKind::Disp16, RefWhere::Inside, false},
      {"code_switch_jump", 0, RefKind::Pc, RefWhere::Code, true},
      {"table_offsets", 0, RefKind::Disp16, RefWhere::Table, true},  // counts from itself
      {"table_offsets", 2, RefKind::Disp16, RefWhere::Data, false},  // by chance
      {"code_bra1", 0, RefKind::Branch, RefWhere::Code, true},
      {"table_pointers", 0, RefKind::Abs32, RefWhere::Table, true},
      {"table_pointers", 8, RefKind::Abs32, RefWhere::Table, true},
      {"data_lone", 0, RefKind::Abs32, RefWhere::Data, false},             // alone, and into code
      {"code_reset", -0x100u + 4, RefKind::Abs32, RefWhere::Table, true},  // the reset vector
  };
  for (const Case& c : cases) {
    const auto found = refs.find({at(c.symbol) + c.plus, c.kind});
    ASSERT_NE(found, refs.end()) << c.symbol << "+" << c.plus;
    EXPECT_EQ(found->second.where, c.where) << c.symbol << "+" << c.plus;
    EXPECT_EQ(found->second.sure, c.sure) << c.symbol << "+" << c.plus;
  }
}

// What `map` writes and `--map` reads back gives every reference the same
// place; with no seed at all, the linear sweep makes nothing sure.
TEST_F(Layout, ARegionMapReadBackAndTheSweepAgree) {
  const CodeMap again = corvalis::m68k::codeMapFromRegions(*image_, map_->regions());
  EXPECT_EQ(again.regions(), map_->regions());
  const auto analysed = judgedReferences(*image_, 0, *map_);
  const auto mapped = judgedReferences(*image_, 0, again);
  ASSERT_EQ(analysed.size(), mapped.size());
  for (const auto& [key, ref] : analysed) {
    const Reference& other = mapped.at(key);
    if (ref.where != RefWhere::Table) {  // a map's table is long entries only
      EXPECT_EQ(std::tie(ref.where, ref.sure), std::tie(other.where, other.sure))
          << std::hex << key.first << " " << corvalis::refKindName(key.second);
    }
  }

  std::vector<std::uint8_t> headless(image_->begin() + 0x100, image_->end());
  const CodeMap swept = corvalis::m68k::analyseCode(headless, {});
  EXPECT_FALSE(swept.sure);
  EXPECT_EQ(swept.seeds, 0u);
  EXPECT_TRUE(swept.isStart(0));
  for (const auto& [key, ref] : judgedReferences(headless, -0x100u, swept)) EXPECT_FALSE(ref.sure);
}

// A program of ours built by gcc three ways and linked with relocations:
// from its global functions, every pointer the linker wrote into code is an
// operand of code, every one in data is a table entry or data, never code,
// never inside; and every relocated PC-relative word is code.
class Program : public ::testing::TestWithParam<std::string> {};

TEST_P(Program, PlacesEveryRelocatedReference) {
  const std::string name = "program_" + GetParam();
  const auto image = readBytes(name + ".bin");
  const auto symbols = readSymbols(name + ".syms");
  constexpr std::uint32_t kBase = 0x10000;
  corvalis::m68k::AnalysisOptions options;
  options.base = kBase;
  for (const char* function : {"_start", "pick", "apply"})
    options.entries.push_back(symbols.at(function));
  const CodeMap map = corvalis::m68k::analyseCode(image, options);
  const auto refs = judgedReferences(image, kBase, map);

  std::istringstream relocs(readText(name + ".relocs"));
  const std::regex line(R"(^([0-9a-f]{8})\s+\S+\s+(R_68K_32|R_68K_PC16)\s.*$)");
  std::string text;
  std::string section;
  int checked = 0;
  while (std::getline(relocs, text)) {
    if (text.starts_with("Relocation section")) section = text;
    std::smatch m;
    if (!std::regex_match(text, m, line)) continue;
    const std::uint32_t at = static_cast<std::uint32_t>(std::stoul(m[1], nullptr, 16)) - kBase;
    const bool inCode = section.find(".rela.text") != std::string::npos;
    const RefKind kind = m[2] == "R_68K_32" ? RefKind::Abs32 : RefKind::Disp16;
    auto found = refs.find({at, kind});
    // A displacement word of a listed pc operand or branch is listed as that
    // instruction, which starts one or two words before it.
    for (const std::uint32_t back : {2u, 4u}) {
      for (const RefKind instruction : {RefKind::Pc, RefKind::Branch}) {
        if (kind == RefKind::Disp16 && found == refs.end())
          found = refs.find({at - back, instruction});
      }
    }
    ASSERT_NE(found, refs.end()) << std::hex << at << " " << text;
    const RefWhere where = found->second.where;
    if (inCode) {
      EXPECT_EQ(where, RefWhere::Code) << text;
    } else {
      EXPECT_TRUE(where == RefWhere::Table || where == RefWhere::Data) << text;
    }
    ++checked;
  }
  EXPECT_GT(checked, 8);
  // The three routines reached only through the table in data.
  for (const char* routine : {"twice", "negate", "thrice"}) {
    EXPECT_TRUE(map.isStart(symbols.at(routine) - kBase)) << routine;
  }
  EXPECT_EQ(refs.at({symbols.at("operations") - kBase, RefKind::Abs32}).where, RefWhere::Table);
}

INSTANTIATE_TEST_SUITE_P(Builds, Program, ::testing::Values("O2", "Os", "pcrel"));

}  // namespace
