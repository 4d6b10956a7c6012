/*
 * Turns a file's bytes into a Layout through one of the formats in a fixed table, and words the
 * result for the user. In chooseLayout a second file leads to the pair format, a named kind leads
 * to that kind's reader, and with neither the table's detectors are tried in order. A reader hands
 * back a layout or a message, and `taken` passes the message on or wraps the layout together with
 * its note.
 */
#include "layouts.h"

#include <array>

#include "image/texts.h"
#include "layout_support.h"
#include "layout_texts.h"

namespace corvalis {

namespace {

// In the order auto tries them; formats that are never guessed come last.
const std::array<const LayoutFormat*, 6> kFormats = {&kSmdFormat,  &kPrgFormat,  &kHunkFormat,
                                                     &kSwapFormat, &kPairFormat, &kRawFormat};

const LayoutFormat& formatOf(LayoutKind kind) {
  for (const LayoutFormat* format : kFormats) {
    if (format->kind == kind) return *format;
  }
  return kRawFormat;
}

std::variant<ChosenLayout, std::string> taken(LayoutResult result, std::string note = {}) {
  if (auto* error = std::get_if<std::string>(&result)) return std::move(*error);
  return ChosenLayout{std::get<std::unique_ptr<Layout>>(std::move(result)), std::move(note)};
}

}  // namespace

std::string hexText(std::uint64_t value) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Runs at least once, so zero comes out as "0" and not as an empty text.
  do {
    out.insert(out.begin(), kHex[value & 15]);
    value >>= 4;
  } while (value != 0);
  return out;
}

std::string_view layoutTitle(LayoutKind kind) {
  switch (kind) {
    case LayoutKind::Smd:
      return "SMD";
    case LayoutKind::Prg:
      return "PRG";
    default:
      return layoutName(kind);
  }
}

std::variant<ChosenLayout, std::string> chooseLayout(const LayoutInput& input,
                                                     std::optional<LayoutKind> asked) {
  if (!input.oddName.empty()) {
    if (asked && *asked != LayoutKind::Pair) {
      return texts::fill(layout_texts::kOddNeedsPair, {layoutName(*asked)});
    }
    return taken(kPairFormat.read(
        input, std::string(asked ? layout_texts::kAsked : layout_texts::kOddGiven)));
  }
  // Reached only without a second file, so a request for a pair cannot be met here.
  if (asked == LayoutKind::Pair) return std::string(layout_texts::kPairNeedsOdd);
  if (asked) {
    return taken(formatOf(*asked).read(input, std::string(layout_texts::kAsked)));
  }
  for (const LayoutFormat* format : kFormats) {
    if (format->detect == nullptr) continue;
    auto reason = format->detect(input.bytes);
    if (!reason) continue;
    auto read = format->read(input, std::move(*reason));
    // The first detector that matches settles the choice: if its reader then refuses, later
    // formats are not tried, and the file is taken raw with the refusal kept in the note.
    if (auto* error = std::get_if<std::string>(&read)) {
      return taken(kRawFormat.read(input, {}), texts::fill(layout_texts::kReadAsRaw, {*error}));
    }
    return taken(std::move(read));
  }
  return taken(kRawFormat.read(input, {}));
}

std::string layoutLine(const Layout& layout) {
  if (layout.kind() == LayoutKind::Raw) return {};
  return std::string(layoutTitle(layout.kind())) + ": " + layout.reason();
}

}  // namespace corvalis
