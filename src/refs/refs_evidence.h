#pragma once

// Why a reference is believed: where it stands by the code analysis (an
// operand of code, an entry of a table, data, or inside code but no operand)
// and whether the analysis makes it certain. A step after the scan: the
// scan finds everything, this says which lines are real.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "m68k/code_map.h"
#include "refs.h"

namespace corvalis {

class WindowOps;

std::string_view refWhereName(RefWhere where);

// Which references a listing keeps: --where and --sure.
struct RefFilter {
  unsigned where = 0xF;  // bit n: RefWhere n
  bool sureOnly = false;
  bool keeps(const Reference& ref) const {
    return ((where >> static_cast<unsigned>(ref.where)) & 1) != 0 && (!sureOnly || ref.sure);
  }
};

// "code,table": the places named, in order, or the message (Russian) that
// refuses the text. The one reader of --where for refs, free and repoint,
// on the command line and in the page.
std::variant<std::vector<RefWhere>, std::string> parseWhereNames(std::string_view text);

// The same as bits: bit n for RefWhere n.
std::variant<unsigned, std::string> parseWhereList(std::string_view text);

class RefEvidence {
 public:
  // `relocated`: the image is an executable whose relocation table names
  // every absolute long the loader patches, so no other abs32 is sure.
  RefEvidence(std::span<const std::uint8_t> image, const m68k::CodeMap& map, bool relocated = false)
      : image_(image), map_(map), relocated_(relocated) {}
  // Sets ref.where and ref.sure.
  void judge(Reference& ref) const;

 private:
  RefWhere whereOfLong(const Reference& ref, bool& sure) const;
  RefWhere whereOfWord(const Reference& ref, bool& sure) const;

  std::span<const std::uint8_t> image_;
  const m68k::CodeMap& map_;
  bool relocated_ = false;
};

// `inner` with every reference judged, passing on only those the filter
// keeps (so a run's count message counts those); `evidence` must outlive it.
ReferenceSource judgedReferenceSource(ReferenceSource inner, const RefEvidence& evidence,
                                      const RefFilter& filter);

// The same with the evidence asked for when the scan is done (once, on the
// thread of the run): whatever makes it (the code analysis) may run beside
// the scan until then. What `evidence` returns must outlive the run.
using EvidenceWhenReady = std::function<const RefEvidence&()>;
ReferenceSource judgedReferenceSource(ReferenceSource inner, EvidenceWhenReady evidence,
                                      const RefFilter& filter);

}  // namespace corvalis
