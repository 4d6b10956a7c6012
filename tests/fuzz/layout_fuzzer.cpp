// One layout's reader on fuzzed files (the layout is fixed at build time by
// FUZZ_LAYOUT): it either refuses with one line naming the file, or gives an
// image whose every byte maps back inside the file, to the same value
// wherever no relocation changed it, with sections and relocations inside
// the image. AddressSanitizer stops any read outside the file.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "layouts/layouts.h"
#include "refs/layout_refs.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto kind = corvalis::layoutFromName(FUZZ_LAYOUT);
  check(kind.has_value());
  const std::span<const std::uint8_t> all(data, size);
  corvalis::LayoutInput input{all, "f", {}, {}};
  if (*kind == corvalis::LayoutKind::Pair) {
    // The first byte says where the second file starts.
    const std::size_t cut = size == 0 ? 0 : 1 + (size - 1) * data[0] / 256;
    input.bytes = all.subspan(size == 0 ? 0 : 1, cut - (size == 0 ? 0 : 1));
    input.odd = all.subspan(cut);
    input.oddName = "g";
  }
  // Headers may ask for gigabytes; a fuzzing run has no time for them.
  input.maxImage = std::size_t{1} << 16;
  const auto files = std::array{input.bytes, input.odd};

  for (const auto asked : {std::optional(*kind), std::optional<corvalis::LayoutKind>()}) {
    auto chosen = corvalis::chooseLayout(input, asked);
    if (const auto* error = std::get_if<std::string>(&chosen)) {
      check(error->rfind("«f»", 0) == 0 || error->rfind("Для --layout pair", 0) == 0);
      check(error->find('\n') == std::string::npos);
      continue;
    }
    const corvalis::Layout& layout = *std::get<corvalis::ChosenLayout>(chosen).layout;
    const auto image = layout.image();
    check(image.size() <= input.maxImage);
    for (std::uint32_t i = 0; i < image.size(); ++i) {
      const auto place = layout.fileAt(i);
      if (!place) continue;
      check(place->file < 2 && place->offset < files[place->file].size());
      if (!layout.relocates()) check(files[place->file][place->offset] == image[i]);
    }
    for (const corvalis::Section& s : layout.sections()) {
      check(std::uint64_t{s.start} + s.size <= image.size() && s.fileSize <= s.size);
      check(s.fileSize == 0 || s.fileStart + s.fileSize <= input.bytes.size());
    }
    for (const corvalis::Relocation& r : layout.relocations()) {
      check(std::uint64_t{r.at} + 4 <= image.size());
    }
    // An executable's pointers come from its table, each certain, each in
    // the image and mapped to the file or to bss. (The scan has a fuzzer of
    // its own, and is slow under the sanitizers.)
    if (layout.relocates()) {
      corvalis::RefsQuery query;
      query.targets = {{0, 0xFFFFFFFF}};
      query.kinds = corvalis::RefKinds().with(corvalis::RefKind::Abs32);
      std::size_t listed = 0;
      for (const auto& ref : corvalis::findLayoutReferences(layout, {"f"}, {query, false})) {
        check(ref.reloc && ref.sure && std::uint64_t{ref.at} + 4 <= image.size());
        ++listed;
      }
      check(listed == layout.relocations().size());
    }
  }
  return 0;
}
