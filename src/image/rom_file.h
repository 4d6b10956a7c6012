#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <variant>

#include "big_buffer.h"

namespace corvalis {

// An image held in memory: the bytes of a file, in file order, never written
// once read.
class RomImage {
 public:
  RomImage() = default;
  explicit RomImage(BigVector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  std::span<const std::uint8_t> bytes() const { return bytes_; }
  std::size_t size() const { return bytes_.size(); }

 private:
  BigVector<std::uint8_t> bytes_;
};

// The largest image the engine holds: positions are signed 32-bit numbers.
inline constexpr std::uint64_t kMaxImageSize = 0x7FFFFFFF;

// A file opened read-only for an image and checked: a regular file of at
// most kMaxImageSize bytes. Closed when destroyed.
class ImageFile {
 public:
  ImageFile(ImageFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}
  ImageFile& operator=(ImageFile&&) = delete;
  ~ImageFile();

  int fd() const { return fd_; }
  std::uint64_t size() const { return size_; }

 private:
  ImageFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  friend std::variant<ImageFile, std::string> openImageFile(const std::filesystem::path& path);
  int fd_;
  std::uint64_t size_;
};

// Opens `path` as loadRomFile does, with the same refusals; never blocks on a
// FIFO or a device.
std::variant<ImageFile, std::string> openImageFile(const std::filesystem::path& path);

// Reads a whole regular file, opened read-only. Never blocks on a FIFO or a
// device. On failure returns a message that names the file and the reason.
// `stillWorking`, if given, is called between the pieces of a large file.
std::variant<RomImage, std::string> loadRomFile(const std::filesystem::path& path,
                                                const std::function<void()>& stillWorking = {});

}  // namespace corvalis
