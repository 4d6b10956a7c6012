#include "rom_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace corvalis {

namespace {

std::string reasonFor(int error) {
  switch (error) {
    case ENOENT:
      return "файл не найден";
    case EACCES:
    case EPERM:
      return "нет прав на чтение";
    case EISDIR:
      return "это папка, а не файл";
    case ENOTDIR:
      return "часть пути не является папкой";
    case ENAMETOOLONG:
      return "слишком длинное имя";
    case ELOOP:
      return "слишком много символических ссылок";
    case EIO:
      return "ошибка ввода-вывода";
    case ENOMEM:
      return "не хватает памяти";
    default:
      return std::strerror(error);
  }
}

std::string openFailure(const std::filesystem::path& path, const std::string& reason) {
  return "Не удалось открыть файл «" + path.string() + "»: " + reason;
}

}  // namespace

ImageFile::~ImageFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::variant<ImageFile, std::string> openImageFile(const std::filesystem::path& path) {
  // O_NONBLOCK keeps a FIFO without a writer from hanging the open; the type
  // check below then refuses it.
  ImageFile file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY), 0);
  if (file.fd() < 0) return openFailure(path, reasonFor(errno));

  struct stat status {};
  if (::fstat(file.fd(), &status) != 0) return openFailure(path, reasonFor(errno));
  if (S_ISDIR(status.st_mode)) return openFailure(path, reasonFor(EISDIR));
  if (!S_ISREG(status.st_mode)) {
    return openFailure(path, "это не обычный файл (устройство, канал или сокет)");
  }
  const auto size = static_cast<std::uint64_t>(status.st_size);
  if (size > kMaxImageSize) {
    return "Файл «" + path.string() + "» слишком большой: " + std::to_string(size) +
           " байт, а можно не больше " + std::to_string(kMaxImageSize);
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
      return "Не удалось прочитать файл «" + path.string() + "»: " + reasonFor(errno);
    }
    if (got == 0) break;  // the file shrank: the image is what was there
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  return RomImage(std::move(bytes));
}

}  // namespace corvalis
