/*
 * Keeps the chosen path and turns it, with the address field, into the state a search works on.
 * Choosing a file only stores its path and sets the caption; the bytes are read in PrepareSearch,
 * at each run. Refusals are left as flags in SearchState, which the caller must check before using
 * the image or address.
 */
#include "search_state.h"

#include <variant>
#include <vector>

#include "conversions.h"
#include "texts.h"

namespace corvalis {

void PrepareSearch(SearchState& state, WindowOps& ops) {
  state.NoFileChosen = 0;
  state.FileUnreadable = 0;
  if (state.RomFileName.empty()) {
    ops.showMessage(texts::kNoFileChosen);
    state.NoFileChosen = 1;
    return;
  }

  // Release the previous image before reading the next: one image at most.
  state.RomData = RomImage();
  state.RomSize = 0;
  auto loaded = loadRomFile(state.RomFileName, [&ops] { ops.stillWorking(); });
  if (auto* failure = std::get_if<std::string>(&loaded)) {
    ops.showError(*failure);
    state.FileUnreadable = 1;
    return;
  }
  // Reset only after a successful load, so a failed one leaves the previous list in the window.
  ops.setResultList(texts::kListHeader);
  state.RomData = std::move(std::get<RomImage>(loaded));
  // The cast fits: loadRomFile refuses files above kMaxImageSize, 0x7FFFFFFF.
  state.RomSize = static_cast<std::int32_t>(state.RomData.size());

  state.TargetRejected = 0;
  const std::string address = ops.addressText();
  if (address.empty()) {
    ops.showMessage(texts::kEnterAddress);
    state.TargetRejected = 1;
    return;
  }
  state.TargetAddress = StrToInt("0x" + address);
  if (state.TargetAddress < 0 || state.TargetAddress > state.RomSize) {
    ops.showMessage(texts::kSmallFile);
    state.TargetRejected = 1;
  }
}

void chooseImageFile(SearchState& state, WindowOps& ops) {
  auto chosen = ops.chooseFile();
  if (!chosen) return;
  useImageFile(state, ops, std::move(*chosen));
}

void useImageFile(SearchState& state, WindowOps& ops, std::filesystem::path path) {
  state.RomFileName = std::move(path);
  ops.setFileCaption(shortenFileCaption(state.RomFileName.string()));
}

namespace {

// Splits UTF-8 text into characters; a stray byte counts as one.
std::vector<std::string_view> characters(const std::string& text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    if (lead >= 0xF0) {
      length = 4;
    } else if (lead >= 0xE0) {
      length = 3;
    } else if (lead >= 0xC0) {
      length = 2;
    }
    // Stops at the first byte that is not a continuation, so a cut sequence does not swallow the
    // next character: E2 82 41 gives the pieces E2 82 and 41.
    std::size_t j = i + 1;
    while (j < text.size() && j < i + length &&
           (static_cast<unsigned char>(text[j]) & 0xC0) == 0x80) {
      ++j;
    }
    out.emplace_back(text.data() + i, j - i);
    i = j;
  }
  return out;
}

}  // namespace

std::string shortenFileCaption(const std::string& path) {
  const auto chars = characters(path);
  // Counts characters, not bytes, so Cyrillic names are never cut inside a letter. 25 characters
  // become 3 + 3 dots + 15 = 21.
  if (chars.size() < 25) return path;
  std::string caption;
  for (std::size_t i = 0; i < 3; ++i) caption.append(chars[i]);
  caption.append("...");
  for (std::size_t i = chars.size() - 15; i < chars.size(); ++i) caption.append(chars[i]);
  return caption;
}

std::filesystem::path saveFolder(const SearchState& state,
                                 const std::filesystem::path& startFolder) {
  if (state.RomFileName.empty()) return startFolder;
  // Empty for a bare file name, which makes the saved path relative to the current directory.
  return state.RomFileName.parent_path();
}

}  // namespace corvalis
