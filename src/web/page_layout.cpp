/*
 * Loads one ROM file, or the two files of a pair, into a heap-allocated PageImage and picks the
 * layout that reads them. Each step yields either its value or a one-line error, and the first
 * error is returned as it stands, so a caller gets a complete image or none. The bytes are moved
 * into the PageImage before chooseLayout sees them, because the layout views that storage.
 */
#include "page_layout.h"

#include <filesystem>

#include "layouts/layout_files.h"

namespace corvalis::web {

std::variant<std::unique_ptr<PageImage>, std::string> openPageImage(const std::string& path,
                                                                    const std::string& oddPath,
                                                                    const std::string& asked) {
  // Checked before any file is read, so an unknown layout word is refused without loading
  // anything.
  auto kind = layoutOption(asked);
  if (auto* error = std::get_if<std::string>(&kind)) return *error;
  auto image = std::make_unique<PageImage>();
  auto loaded = loadRomFile(path);
  if (auto* error = std::get_if<std::string>(&loaded)) return *error;
  image->file = std::get<RomImage>(std::move(loaded));
  image->names.push_back(std::filesystem::path(path).filename().string());
  LayoutInput input{image->file.bytes(), image->names[0], {}, {}};
  if (!oddPath.empty()) {
    auto odd = loadRomFile(oddPath);
    if (auto* error = std::get_if<std::string>(&odd)) return *error;
    image->odd = std::get<RomImage>(std::move(odd));
    image->names.push_back(std::filesystem::path(oddPath).filename().string());
    input.odd = image->odd.bytes();
    input.oddName = image->names[1];
  }
  auto chosen = chooseLayout(input, std::get<std::optional<LayoutKind>>(kind));
  if (auto* error = std::get_if<std::string>(&chosen)) return *error;
  image->chosen = std::get<ChosenLayout>(std::move(chosen));
  return image;
}

}  // namespace corvalis::web
