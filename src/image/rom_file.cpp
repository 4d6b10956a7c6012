#include "rom_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "system_reasons.h"
#include "texts.h"

namespace corvalis {

namespace {

std::string openFailure(const std::filesystem::path& path, std::string_view reason) {
  return texts::fill(texts::kCannotOpen, {path.native(), reason});
}

}  // namespace

ImageFile::~ImageFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::variant<ImageFile, std::string> openImageFile(const std::filesystem::path& path) {
  // O_NONBLOCK keeps a FIFO without a writer from hanging the open; the type
  // check below then refuses it.
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  ImageFile file(fd, 0);
  if (file.fd() < 0) return openFailure(path, readFailureReason(errno));

  struct stat status {};
  if (::fstat(file.fd(), &status) != 0) return openFailure(path, readFailureReason(errno));
  if (S_ISDIR(status.st_mode)) return openFailure(path, readFailureReason(EISDIR));
  if (!S_ISREG(status.st_mode)) return openFailure(path, texts::kNotARegularFile);
  // A regular file is read blocking: on FUSE and network file systems a
  // non-blocking read may give EAGAIN instead of waiting for the data.
  const int flags = ::fcntl(file.fd(), F_GETFL);
  if (flags < 0 || ::fcntl(file.fd(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return openFailure(path, readFailureReason(errno));
  }
  const auto size = static_cast<std::uint64_t>(status.st_size);
  if (size > kMaxImageSize) {
    return texts::fill(texts::kTooLarge,
                       {path.native(), std::to_string(size), std::to_string(kMaxImageSize)});
  }
  file.size_ = size;
  return file;
}

std::variant<RomImage, std::string> loadRomFile(const std::filesystem::path& path,
                                                const std::function<void()>& stillWorking) {
  auto opened = openImageFile(path);
  if (auto* error = std::get_if<std::string>(&opened)) return std::move(*error);
  const ImageFile& file = std::get<ImageFile>(opened);
  const std::uint64_t size = file.size();

  // Left uninitialised: every byte kept is overwritten by the read.
  BigVector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  // Pieces of 16 MiB: a dump of hundreds of MiB from a slow disk takes a
  // while, and the window should not look frozen meanwhile.
  constexpr std::size_t kPiece = std::size_t{16} << 20;
  std::size_t filled = 0;
  while (filled < size) {
    if (filled > 0 && filled % kPiece == 0 && stillWorking) stillWorking();
    const std::size_t want =
        std::min(kPiece - filled % kPiece, static_cast<std::size_t>(size) - filled);
    const ::ssize_t got = ::read(file.fd(), bytes.data() + filled, want);
    if (got < 0) {
      if (errno == EINTR) continue;
      return texts::fill(texts::kCannotRead, {path.native(), readFailureReason(errno)});
    }
    if (got == 0) break;  // the file shrank: the image is what was there
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  return RomImage(std::move(bytes));
}

}  // namespace corvalis
