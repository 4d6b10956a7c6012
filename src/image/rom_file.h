#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <variant>

namespace corvalis {

// An image held in memory: the bytes of a file, in file order, never written
// once read.
class RomImage {
 public:
  RomImage() = default;
  RomImage(std::unique_ptr<std::uint8_t[]> bytes, std::size_t size)
      : bytes_(std::move(bytes)), size_(size) {}

  std::span<const std::uint8_t> bytes() const { return {bytes_.get(), size_}; }
  std::size_t size() const { return size_; }

 private:
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t size_ = 0;
};

// The largest image the engine holds: positions are signed 32-bit numbers.
inline constexpr std::uint64_t kMaxImageSize = 0x7FFFFFFF;

// Reads a whole regular file, opened read-only. Never blocks on a FIFO or a
// device. On failure returns a message that names the file and the reason.
std::variant<RomImage, std::string> loadRomFile(const std::filesystem::path& path);

}  // namespace corvalis
