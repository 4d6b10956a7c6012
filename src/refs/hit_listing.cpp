#include "hit_listing.h"

#include <algorithm>

#include "m68k/decoder.h"

namespace corvalis {

void listHits(std::span<const std::uint8_t> image, const Hits& hits,
              const std::function<void(const Reference&)>& sink) {
  // One Reference, refilled: its text keeps its buffer from line to line.
  Reference ref;
  m68k::Decoder decoder;
  for (const Hit& hit : hits) {
    ref.at = hit.at;
    ref.kind = hit.kind;
    ref.target = hit.target;
    if (hit.kind != RefKind::AbsW && hit.kind != RefKind::Pc && hit.kind != RefKind::Branch) {
      ref.length = hit.kind == RefKind::Disp16 ? 2 : 4;
      ref.insn.clear();
    } else {
      auto insn = decoder.decode(image.subspan(hit.at), hit.at);
      if (!insn) continue;
      ref.length = insn->length;
      ref.insn = std::move(insn->text);
    }
    std::copy_n(image.begin() + hit.at, ref.length, ref.bytes.begin());
    sink(ref);
  }
}

}  // namespace corvalis
