#include "mapped_file.h"

#include <sys/mman.h>

#include <utility>

#include "big_buffer.h"

namespace corvalis {

MappedImage::MappedImage(MappedImage&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, false)),
      copy_(std::move(other.copy_)) {
  if (!mapped_) data_ = copy_.bytes().data();
}

MappedImage::~MappedImage() {
  if (mapped_) ::munmap(const_cast<std::uint8_t*>(data_), size_);
}

std::variant<MappedImage, std::string> mapImageFile(const std::filesystem::path& path) {
  MappedImage image;
#ifndef CORVALIS_PLAIN_BUFFERS
  auto opened = openImageFile(path);
  if (auto* error = std::get_if<std::string>(&opened)) return std::move(*error);
  const ImageFile& file = std::get<ImageFile>(opened);
  if (file.size() == 0) return image;
  // Populated now: one pass over the page tables instead of a fault per page.
  void* mapped = ::mmap(nullptr, file.size(), PROT_READ, MAP_PRIVATE | MAP_POPULATE, file.fd(), 0);
  if (mapped != MAP_FAILED) {
    image.data_ = static_cast<const std::uint8_t*>(mapped);
    image.size_ = file.size();
    image.mapped_ = true;
    return image;
  }
#endif
  // A file system that cannot map files, or a build whose buffers are plain.
  auto loaded = loadRomFile(path);
  if (auto* error = std::get_if<std::string>(&loaded)) return std::move(*error);
  image.copy_ = std::move(std::get<RomImage>(loaded));
  image.data_ = image.copy_.bytes().data();
  image.size_ = image.copy_.size();
  return image;
}

}  // namespace corvalis
