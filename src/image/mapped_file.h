#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <variant>

#include "rom_file.h"

namespace corvalis {

// An image file's bytes, read-only, for a run that only reads them: where it
// can, the file is mapped from the page cache rather than copied, which
// spares touching as much fresh memory as the image is large. Under
// AddressSanitizer and in WebAssembly it holds a copy read by loadRomFile.
class MappedImage {
 public:
  MappedImage() = default;
  MappedImage(MappedImage&& other) noexcept;
  MappedImage& operator=(MappedImage&&) = delete;
  ~MappedImage();

  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

 private:
  friend std::variant<MappedImage, std::string> mapImageFile(const std::filesystem::path& path);
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  bool mapped_ = false;
  RomImage copy_;
};

// Opens `path` with loadRomFile's checks and refusals and its messages.
std::variant<MappedImage, std::string> mapImageFile(const std::filesystem::path& path);

}  // namespace corvalis
