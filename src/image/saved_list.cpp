#include "saved_list.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "cp1251.h"
#include "texts.h"
#include "user_error.h"

namespace corvalis {

namespace {

std::string reasonFor(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return "нет прав на запись";
    case EROFS:
      return "диск только для чтения";
    case ENOSPC:
    case EDQUOT:
      return "на диске нет места";
    case ENOENT:
    case ENOTDIR:
      return "папка не найдена";
    case EISDIR:
      return "это папка, а не файл";
    case EIO:
      return "ошибка ввода-вывода";
    default:
      return std::strerror(error);
  }
}

[[noreturn]] void failSave(const std::filesystem::path& path, const std::string& reason) {
  throw UserError("Не удалось сохранить файл «" + path.string() + "»: " + reason);
}

// Refuses to replace anything but a writable regular file.
mode_t checkTarget(const std::filesystem::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    if (errno == ENOENT) {
      const mode_t mask = ::umask(0);
      ::umask(mask);
      return 0666 & ~mask;
    }
    failSave(path, reasonFor(errno));
  }
  if (S_ISDIR(status.st_mode)) failSave(path, reasonFor(EISDIR));
  if (S_ISLNK(status.st_mode)) failSave(path, "это символическая ссылка, а не файл");
  if (!S_ISREG(status.st_mode)) failSave(path, "это не обычный файл");
  if ((status.st_mode & 0222) == 0) failSave(path, "файл только для чтения");
  return status.st_mode & 07777;
}

}  // namespace

std::string savedListBytes(std::string_view list) {
  const std::string encoded = utf8ToCp1251(list);
  std::string bytes;
  bytes.reserve(encoded.size() + encoded.size() / 16 + 2);
  for (char c : encoded) {
    if (c == '\n') bytes.push_back('\r');
    bytes.push_back(c);
  }
  bytes.append("\r\n");
  return bytes;
}

void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
  const mode_t mode = checkTarget(path);
  std::string temp = path.string() + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) failSave(path, reasonFor(errno));

  auto abandon = [&](int error) {
    ::close(fd);
    ::unlink(temp.c_str());
    failSave(path, reasonFor(error));
  };
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ::ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      abandon(errno);
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fchmod(fd, mode) != 0) abandon(errno);
  if (::fsync(fd) != 0) abandon(errno);
  if (::close(fd) != 0) {
    ::unlink(temp.c_str());
    failSave(path, reasonFor(errno));
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    failSave(path, reasonFor(error));
  }
}

void saveResultList(WindowOps& ops, const std::filesystem::path& folder) {
  writeFileAtomically(folder / std::string(texts::kSavedFileName),
                      savedListBytes(ops.resultList()));
  ops.showMessage(std::string(texts::kSavedPrefix) + std::string(texts::kSavedFileName));
}

}  // namespace corvalis
