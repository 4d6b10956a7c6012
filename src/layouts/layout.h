#pragma once

// How a file becomes the image the 68000 sees. Each layout (raw, SMD, swapped,
// a pair of chips, an Atari ST program, an Amiga executable) is one file that
// reads the file's bytes into a Layout: the image, a map from image offsets
// back to the file, and, for executables, sections, relocations and an entry
// point. A new format is a new file and one line in the list of formats.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "image/rom_file.h"

namespace corvalis {

enum class LayoutKind : std::uint8_t { Raw, Smd, Swap, Pair, Prg, Hunk };

std::string_view layoutName(LayoutKind kind);
std::optional<LayoutKind> layoutFromName(std::string_view name);

// The file (0: the one named first, 1: the second of a pair) and the offset
// in it of one image byte.
struct FilePlace {
  std::uint64_t offset = 0;
  std::uint8_t file = 0;
  bool operator==(const FilePlace&) const = default;
};

// A part of the image: a section of a program, a hunk. Bytes past
// `fileSize` (bss, a hunk longer than its stored data) are zeros.
struct Section {
  std::string name;  // "text", "code", "bss"...
  std::uint32_t start = 0;
  std::uint32_t size = 0;
  std::uint64_t fileStart = 0;
  std::uint32_t fileSize = 0;
};

// A long the loader patches: at `at`, once loaded at 0 it holds `target`.
struct Relocation {
  std::uint32_t at = 0;
  std::uint32_t target = 0;
  bool operator==(const Relocation&) const = default;
};

// The files a layout reads, already in memory (mapped or copied).
struct LayoutInput {
  std::span<const std::uint8_t> bytes;
  std::string name;
  std::span<const std::uint8_t> odd;  // the second file of a pair
  std::string oddName;
  // Larger images are refused: an executable's header alone can ask for
  // gigabytes of bss.
  std::uint64_t maxImage = kMaxImageSize;
};

class Layout {
 public:
  Layout(LayoutKind kind, std::string reason) : kind_(kind), reason_(std::move(reason)) {}
  Layout(const Layout&) = delete;
  Layout& operator=(const Layout&) = delete;
  virtual ~Layout() = default;

  LayoutKind kind() const { return kind_; }
  // Why this layout was chosen, for the line on stderr.
  const std::string& reason() const { return reason_; }
  std::span<const std::uint8_t> image() const { return view_; }
  // Where the image byte at `at` lies in the files; none for bss and past
  // the image's end.
  virtual std::optional<FilePlace> fileAt(std::uint32_t at) const;

  const std::vector<Section>& sections() const { return sections_; }
  // Sorted by `at`, without repeats.
  const std::vector<Relocation>& relocations() const { return relocations_; }
  // Whether the file has a relocation table, even an empty one.
  bool relocates() const { return relocates_; }
  std::optional<std::uint32_t> entry() const { return entry_; }

  // Hunks name places as H:OFFSET; other layouts do not.
  bool namesBySection() const { return namesBySection_; }
  // The image offset of OFFSET in section H, when H exists and OFFSET lies
  // in it (or just past its end).
  std::optional<std::uint32_t> imageOffset(std::size_t section, std::uint32_t offset) const;
  // The section holding `at`, and the offset in it.
  std::optional<std::pair<std::size_t, std::uint32_t>> sectionPlace(std::uint32_t at) const;

 protected:
  void setView(std::span<const std::uint8_t> view) { view_ = view; }
  // Takes the image as its own.
  void ownImage(std::vector<std::uint8_t> image) {
    owned_ = std::move(image);
    view_ = owned_;
  }
  std::vector<std::uint8_t>& ownedImage() { return owned_; }
  void setSections(std::vector<Section> sections) { sections_ = std::move(sections); }
  void setRelocations(std::vector<Relocation> relocations);
  void setEntry(std::uint32_t entry) { entry_ = entry; }
  void nameBySection() { namesBySection_ = true; }

 private:
  LayoutKind kind_;
  std::string reason_;
  std::vector<std::uint8_t> owned_;
  std::span<const std::uint8_t> view_;
  std::vector<Section> sections_;
  std::vector<Relocation> relocations_;
  bool relocates_ = false;
  std::optional<std::uint32_t> entry_;
  bool namesBySection_ = false;
};

// A layout read, or the one Russian line saying what is wrong with the file.
using LayoutResult = std::variant<std::unique_ptr<Layout>, std::string>;

// One format: how it is recognised and how it is read. `detect` looks only
// at what makes the format likely (magic, sizes) and gives the reason; `read`
// checks everything and refuses what does not hold.
struct LayoutFormat {
  LayoutKind kind;
  // Empty: never guessed.
  std::optional<std::string> (*detect)(std::span<const std::uint8_t> bytes);
  LayoutResult (*read)(const LayoutInput& input, std::string reason);
};

}  // namespace corvalis
