// Where each reference stands and whether it is certain, from the code map.

#include "refs_evidence.h"

#include <algorithm>
#include <array>

#include "image/big_endian.h"
#include "m68k/instruction_facts.h"
#include "m68k/opcodes.h"

namespace corvalis {

namespace {

constexpr std::array<std::string_view, 4> kWhereNames = {"code", "table", "data", "inside"};

std::uint32_t signedWord(std::uint32_t word) {
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(word)));
}

bool pushesNumber(std::span<const std::uint8_t> image, std::uint32_t at) {
  const unsigned word = word16(&image[at]);
  return word == 0x4878 || (word & 0xF1FF) == 0x41F8;
}

}  // namespace

std::string_view refWhereName(RefWhere where) {
  return kWhereNames[static_cast<std::size_t>(where)];
}

std::variant<std::vector<RefWhere>, std::string> parseWhereNames(std::string_view text) {
  std::vector<RefWhere> out;
  for (;;) {
    const auto comma = text.find(',');
    const std::string_view name = text.substr(0, comma);
    const auto known = std::find(kWhereNames.begin(), kWhereNames.end(), name);
    if (known == kWhereNames.end()) {
      return "Неизвестное место ссылки «" + std::string(name) +
             "»: допустимы code, table, data, inside";
    }
    out.push_back(static_cast<RefWhere>(known - kWhereNames.begin()));
    if (comma == std::string_view::npos) return out;
    text.remove_prefix(comma + 1);
  }
}

std::variant<unsigned, std::string> parseWhereList(std::string_view text) {
  auto names = parseWhereNames(text);
  if (auto* error = std::get_if<std::string>(&names)) return std::move(*error);
  unsigned bits = 0;
  for (const RefWhere where : std::get<std::vector<RefWhere>>(names)) {
    bits |= 1u << static_cast<unsigned>(where);
  }
  return bits;
}

// abs32, abs24 and disp32: a long at `at`. In code it counts only as the
// absolute or immediate long operand of the instruction it lies in.
RefWhere RefEvidence::whereOfLong(const Reference& ref, bool& sure) const {
  const std::uint32_t at = ref.at;
  if (map_.isCode(at) || map_.isCode(at + 2ull) || map_.isCode(at + 3ull)) {
    const auto start = map_.instructionAt(at);
    if (!start || at % 2 != 0) return RefWhere::Inside;
    const m68k::InstructionFacts f = m68k::instructionFacts(image_, *start);
    for (const m68k::LongOperand& operand : f.longs) {
      if (operand.offset == 0 || *start + operand.offset != at) continue;
      // A long operand is an address or a number, not a distance from itself.
      if (ref.kind == RefKind::Disp32) return RefWhere::Inside;
      // An immediate long loaded into a data register or used in arithmetic
      // may be a plain number.
      sure = !operand.immediate || f.immediateIsAddress;
      return RefWhere::Code;
    }
    return RefWhere::Inside;
  }
  if (ref.kind != RefKind::Disp32 && map_.isLongEntry(at)) {
    sure = true;
    return RefWhere::Table;
  }
  return RefWhere::Data;
}

// disp16: in code only a (d16,PC) displacement or a branch's word
// displacement counts from its own place, and only towards where the
// instruction leads (the search also reads a backward displacement as a long
// way forward).
RefWhere RefEvidence::whereOfWord(const Reference& ref, bool& sure) const {
  const std::uint32_t at = ref.at;
  if (map_.isCode(at)) {
    const auto start = map_.instructionAt(at);
    if (!start || at == *start) return RefWhere::Inside;
    const std::uint32_t offset = at - *start;
    const auto& info = m68k::opcodeInfo(static_cast<std::uint16_t>(word16(&image_[*start])));
    const bool pcDisplacement = info.pcExt != 0 && !info.pcIndexed && offset == info.pcExt;
    const bool branch = m68k::instructionFacts(image_, *start).branchDisplacement == offset;
    if (!(pcDisplacement || branch) || ref.target != at + signedWord(word16(&image_[at]))) {
      return RefWhere::Inside;
    }
    sure = true;
    return RefWhere::Code;
  }
  if (map_.isWordTableBase(at) && ref.target == at + signedWord(word16(&image_[at]))) {
    sure = true;
    return RefWhere::Table;
  }
  return RefWhere::Data;
}

void RefEvidence::judge(Reference& ref) const {
  bool sure = false;
  switch (ref.kind) {
    case RefKind::AbsW:
    case RefKind::Pc:
    case RefKind::Branch:
      if (map_.isStart(ref.at)) {
        ref.where = RefWhere::Code;
        // PEA and LEA of an absolute word are how compilers push or load a
        // small number.
        sure = ref.kind != RefKind::AbsW || !pushesNumber(image_, ref.at);
      } else {
        ref.where = map_.isCode(ref.at) ? RefWhere::Inside : RefWhere::Data;
      }
      break;
    case RefKind::Disp16:
      ref.where = whereOfWord(ref, sure);
      break;
    case RefKind::Abs32:
    case RefKind::Abs24:
    case RefKind::Disp32:
      ref.where = whereOfLong(ref, sure);
      break;
  }
  // Nothing leads into the middle of an instruction.
  if (map_.isCode(ref.target) && !map_.isStart(ref.target)) sure = false;
  // The loader patches what its relocation table names: a pointer for certain.
  if (relocated_ && ref.kind == RefKind::Abs32) {
    ref.sure = ref.reloc;
  } else {
    ref.sure = ref.reloc || (sure && map_.sure);
  }
}

ReferenceSource judgedReferenceSource(ReferenceSource inner, const RefEvidence& evidence,
                                      const RefFilter& filter) {
  return judgedReferenceSource(
      std::move(inner), [&evidence]() -> const RefEvidence& { return evidence; }, filter);
}

ReferenceSource judgedReferenceSource(ReferenceSource inner, EvidenceWhenReady evidence,
                                      const RefFilter& filter) {
  return [inner = std::move(inner), evidence = std::move(evidence), filter](
             const CandidatesUse& use, const RefsProgress& progress) {
    bool asked = false;
    inner(
        [&](const ReferenceCandidates& candidates) {
          // Asked here, on the thread of the run, before any span is listed.
          const RefEvidence& ready = evidence();
          asked = true;
          ReferenceCandidates judged;
          judged.size = candidates.size;
          judged.list = [&](std::size_t first, std::size_t last, const ReferenceSink& sink) {
            Reference ref;
            candidates.list(first, last, [&](const Reference& found) {
              ref = found;
              ready.judge(ref);
              if (filter.keeps(ref)) sink(ref);
            });
          };
          use(judged);
        },
        progress);
    if (!asked) evidence();
  };
}

}  // namespace corvalis
