#include "hit_listing.h"

#include <algorithm>
#include <vector>

#include "image/big_endian.h"
#include "m68k/decoder.h"
#include "m68k/opcodes.h"

namespace corvalis {

namespace {

// The longest 68000 instruction, MOVE.L #imm,(xxx).L: an instruction's
// displacement words lie within this many bytes of its start.
constexpr std::uint64_t kLongestInstruction = 10;

// How many hits ahead the image is read into the cache.
constexpr std::size_t kAhead = 16;

bool isInstructionKind(RefKind kind) {
  return kind == RefKind::AbsW || kind == RefKind::Pc || kind == RefKind::Branch;
}

// Where the displacement word of a listed pc or branch reference lies; 0
// where it has none of its own (a short branch's is in its opcode).
std::uint32_t displacementWord(std::span<const std::uint8_t> image, RefKind kind,
                               std::uint32_t at) {
  const m68k::OpcodeInfo& info = m68k::opcodeInfo(static_cast<std::uint16_t>(word16(&image[at])));
  if (kind == RefKind::Pc) return at + info.pcExt;
  if (kind == RefKind::Branch && info.branchExt != 0) return at + info.branchExt;
  return 0;
}

// The displacement words listed as pc or branch references of one target,
// those still ahead: hits come by offset, so a word behind the last
// instruction is met no more.
class FoldedWords {
 public:
  void clear() { words_.clear(); }
  void add(std::uint32_t word, std::uint32_t at) {
    std::erase_if(words_, [at](std::uint32_t w) { return w < at; });
    words_.push_back(word);
  }
  bool has(std::uint32_t at) const {
    return std::find(words_.begin(), words_.end(), at) != words_.end();
  }

 private:
  std::vector<std::uint32_t> words_;
};

}  // namespace

// Hits come by target, then offset: an instruction comes before its own
// displacement word, so that word's disp16 or disp32 hit finds it among the
// folded ones of its target. A span starting among a target's hits first
// reads the instructions just before it that may hold its words.
void listHits(std::span<const std::uint8_t> image, std::span<const Hit> hits, std::size_t first,
              std::size_t last, const ReferenceSink& sink) {
  last = std::min(last, hits.size());
  if (first >= last) return;
  m68k::Decoder decoder;
  m68k::Decoder::Instruction insn;
  FoldedWords folded;
  const auto fold = [&](const Hit& hit) {
    if (const std::uint32_t word = displacementWord(image, hit.kind, hit.at); word != 0) {
      folded.add(word, hit.at);
    }
  };
  std::size_t earlier = first;
  while (earlier > 0 && hits[earlier - 1].target == hits[first].target &&
         hits[earlier - 1].at + kLongestInstruction > std::uint64_t{hits[first].at}) {
    --earlier;
  }
  for (std::size_t i = earlier; i < first; ++i) {
    const Hit& hit = hits[i];
    if (isInstructionKind(hit.kind) && decoder.decode(image.subspan(hit.at), hit.at, insn)) {
      fold(hit);
    }
  }

  // One Reference, refilled: its text keeps its buffer from line to line.
  Reference ref;
  ref.target = hits[first].target;
  for (std::size_t i = first; i < last; ++i) {
    // The offsets lie all over the image: its bytes are asked for ahead.
    if (i + kAhead < last) __builtin_prefetch(&image[hits[i + kAhead].at]);
    const Hit& hit = hits[i];
    if (hit.target != ref.target) folded.clear();
    ref.at = hit.at;
    ref.kind = hit.kind;
    ref.target = hit.target;
    if (!isInstructionKind(hit.kind)) {
      if (folded.has(hit.at)) continue;
      ref.length = hit.kind == RefKind::Disp16 ? 2 : 4;
      ref.insn.clear();
    } else {
      if (!decoder.decode(image.subspan(hit.at), hit.at, insn)) continue;
      ref.length = insn.length;
      ref.insn.swap(insn.text);
      fold(hit);
    }
    std::copy_n(image.begin() + hit.at, ref.length, ref.bytes.begin());
    sink(ref);
  }
}

}  // namespace corvalis
