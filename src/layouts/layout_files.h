#pragma once

// Opening an image's files with a layout, for the command line: the files
// are mapped read-only, and a raw image is the mapping itself.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "image/mapped_file.h"
#include "layouts.h"

namespace corvalis {

class OpenedLayout {
 public:
  OpenedLayout() = default;
  OpenedLayout(OpenedLayout&&) noexcept = default;
  OpenedLayout& operator=(OpenedLayout&&) noexcept = delete;
  ~OpenedLayout() = default;

  const Layout& layout() const { return *chosen_.layout; }
  // Why a likely format was not taken (auto only); else empty.
  const std::string& note() const { return chosen_.note; }
  // The files' names as given, for the references' `file` field.
  const std::vector<std::string>& names() const { return names_; }
  // The files' bytes as read: the first file, then a pair's second.
  std::vector<std::span<const std::uint8_t>> fileBytes() const {
    std::vector<std::span<const std::uint8_t>> out;
    for (const MappedImage& file : files_) out.push_back(file.bytes());
    return out;
  }

 private:
  friend std::variant<OpenedLayout, std::string> openLayout(
      const std::filesystem::path&, const std::optional<std::filesystem::path>&,
      std::optional<LayoutKind>);
  std::vector<MappedImage> files_;
  std::vector<std::string> names_;
  ChosenLayout chosen_;
};

// Opens `file` (and `odd`, the second of a pair) and reads it with the
// layout asked for, or auto's choice when none is. Refuses with one line.
std::variant<OpenedLayout, std::string> openLayout(const std::filesystem::path& file,
                                                   const std::optional<std::filesystem::path>& odd,
                                                   std::optional<LayoutKind> asked);

// "auto" reads as none; a name it does not know gives the message refusing it.
std::variant<std::optional<LayoutKind>, std::string> layoutOption(std::string_view text);

}  // namespace corvalis
