#include "hit_listing.h"

#include <algorithm>
#include <vector>

#include "image/big_endian.h"
#include "m68k/decoder.h"
#include "m68k/opcodes.h"

namespace corvalis {

namespace {

// Where the displacement word of a listed pc or branch reference lies; 0
// where it has none of its own (a short branch's is in its opcode).
std::uint32_t displacementWord(std::span<const std::uint8_t> image, const Reference& ref) {
  const m68k::OpcodeInfo& info =
      m68k::opcodeInfo(static_cast<std::uint16_t>(word16(&image[ref.at])));
  if (ref.kind == RefKind::Pc) return ref.at + info.pcExt;
  if (ref.kind == RefKind::Branch && info.branchExt != 0) return ref.at + info.branchExt;
  return 0;
}

}  // namespace

// Hits come by target, then offset: an instruction comes before its own
// displacement word, so that word's disp16 or disp32 hit finds it among the
// folded ones of its target.
void listHits(std::span<const std::uint8_t> image, const Hits& hits,
              const std::function<void(const Reference&)>& sink) {
  // One Reference, refilled: its text keeps its buffer from line to line.
  Reference ref;
  m68k::Decoder decoder;
  std::vector<std::uint32_t> folded;  // displacement words listed as pc or branch
  for (const Hit& hit : hits) {
    if (hit.target != ref.target) folded.clear();
    ref.at = hit.at;
    ref.kind = hit.kind;
    ref.target = hit.target;
    if (hit.kind != RefKind::AbsW && hit.kind != RefKind::Pc && hit.kind != RefKind::Branch) {
      if (std::find(folded.begin(), folded.end(), hit.at) != folded.end()) continue;
      ref.length = hit.kind == RefKind::Disp16 ? 2 : 4;
      ref.insn.clear();
    } else {
      auto insn = decoder.decode(image.subspan(hit.at), hit.at);
      if (!insn) continue;
      ref.length = insn->length;
      ref.insn = std::move(insn->text);
      if (const std::uint32_t word = displacementWord(image, ref); word != 0) {
        folded.push_back(word);
      }
    }
    std::copy_n(image.begin() + hit.at, ref.length, ref.bytes.begin());
    sink(ref);
  }
}

}  // namespace corvalis
