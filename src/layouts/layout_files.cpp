/*
 * Maps one or two files, describes them in a LayoutInput and has chooseLayout turn that into a
 * layout, kept together with the mappings it may view. Failure at either step comes back as a line
 * of text. The option parser here supplies the layout asked for, with an empty optional as the
 * successful answer for auto.
 */
#include "layout_files.h"

#include "image/texts.h"

namespace corvalis {

namespace {

constexpr std::string_view kUnknownLayout =
    "Неизвестная раскладка «{}»: допустимы auto, raw, smd, swap, pair, prg, hunk";

}  // namespace

std::variant<OpenedLayout, std::string> openLayout(const std::filesystem::path& file,
                                                   const std::optional<std::filesystem::path>& odd,
                                                   std::optional<LayoutKind> asked) {
  OpenedLayout opened;
  opened.files_.reserve(2);
  for (const auto* path : {&file, odd ? &*odd : nullptr}) {
    if (path == nullptr) continue;
    auto mapped = mapImageFile(*path);
    if (auto* error = std::get_if<std::string>(&mapped)) return std::move(*error);
    opened.files_.push_back(std::get<MappedImage>(std::move(mapped)));
    opened.names_.push_back(path->filename().string());
  }
  // These spans point into the mappings held by opened.files_, so the layout depends on `opened`
  // keeping them.
  LayoutInput input{opened.files_[0].bytes(), opened.names_[0], {}, {}};
  if (odd) {
    input.odd = opened.files_[1].bytes();
    input.oddName = opened.names_[1];
  }
  auto chosen = chooseLayout(input, asked);
  if (auto* error = std::get_if<std::string>(&chosen)) return std::move(*error);
  opened.chosen_ = std::get<ChosenLayout>(std::move(chosen));
  return opened;
}

std::variant<std::optional<LayoutKind>, std::string> layoutOption(std::string_view text) {
  if (text == "auto") return std::optional<LayoutKind>{};
  if (const auto kind = layoutFromName(text)) return kind;
  return texts::fill(kUnknownLayout, {text});
}

}  // namespace corvalis
