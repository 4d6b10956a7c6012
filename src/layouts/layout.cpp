#include "layout.h"

#include <algorithm>
#include <array>

namespace corvalis {

namespace {

constexpr std::array<std::string_view, 6> kNames = {"raw", "smd", "swap", "pair", "prg", "hunk"};

}  // namespace

std::string_view layoutName(LayoutKind kind) {
  return kNames[static_cast<std::size_t>(kind)];
}

std::optional<LayoutKind> layoutFromName(std::string_view name) {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == name) return static_cast<LayoutKind>(i);
  }
  return std::nullopt;
}

std::optional<FilePlace> Layout::fileAt(std::uint32_t at) const {
  if (at >= view_.size()) return std::nullopt;
  if (sections_.empty()) return FilePlace{at, 0};
  const auto place = sectionPlace(at);
  if (!place) return std::nullopt;
  const Section& section = sections_[place->first];
  if (place->second >= section.fileSize) return std::nullopt;
  return FilePlace{section.fileStart + place->second, 0};
}

std::optional<std::uint32_t> Layout::imageOffset(std::size_t section, std::uint32_t offset) const {
  if (section >= sections_.size() || offset > sections_[section].size) return std::nullopt;
  return sections_[section].start + offset;
}

std::optional<std::pair<std::size_t, std::uint32_t>> Layout::sectionPlace(std::uint32_t at) const {
  // Sections follow one another, so the last one starting at or below `at`
  // is the only one that can hold it.
  const auto after = std::upper_bound(
      sections_.begin(), sections_.end(), at,
      [](std::uint32_t value, const Section& section) { return value < section.start; });
  if (after == sections_.begin()) return std::nullopt;
  // An empty section shares its start with the next one; the one with bytes
  // is the one found, as upper_bound lands past both.
  const auto found = std::prev(after);
  if (at - found->start >= found->size) return std::nullopt;
  return std::pair{static_cast<std::size_t>(found - sections_.begin()), at - found->start};
}

void Layout::setRelocations(std::vector<Relocation> relocations) {
  std::sort(relocations.begin(), relocations.end(),
            [](const Relocation& a, const Relocation& b) { return a.at < b.at; });
  relocations.erase(
      std::unique(relocations.begin(), relocations.end(),
                  [](const Relocation& a, const Relocation& b) { return a.at == b.at; }),
      relocations.end());
  relocations_ = std::move(relocations);
  relocates_ = true;
}

}  // namespace corvalis
