#include "saved_list.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <string>

#include "cp1251.h"
#include "system_reasons.h"
#include "texts.h"
#include "user_error.h"

namespace corvalis {

namespace {

[[noreturn]] void failSave(const std::filesystem::path& path, std::string_view reason) {
  throw UserError(texts::fill(texts::kCannotSave, {path.native(), reason}));
}

// The mode a new file gets: what the kernel makes of 0666 under the umask.
constexpr mode_t kNewFileMode = 0666;

// What is being replaced: nothing (a new file), or a regular file we may
// write, whose mode the new file keeps.
struct Target {
  bool exists = false;
  mode_t mode = 0;
};

// Refuses to replace anything but a regular file this process may write.
Target checkTarget(const std::filesystem::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    if (errno == ENOENT) return {};
    failSave(path, writeFailureReason(errno));
  }
  if (S_ISDIR(status.st_mode)) failSave(path, writeFailureReason(EISDIR));
  if (S_ISLNK(status.st_mode)) failSave(path, texts::kSaveTargetIsSymlink);
  if (!S_ISREG(status.st_mode)) failSave(path, texts::kSaveTargetIsSpecial);
  // A file its owner marked read-only stays, even for root.
  if ((status.st_mode & 0222) == 0) failSave(path, texts::kSaveTargetReadOnly);
  // The rest is asked of the kernel, not read from the mode bits: a file of
  // another owner that we may not write must not be replaced by one of ours.
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
    const int error = errno;
    if (error == EACCES || error == EPERM) failSave(path, texts::kSaveTargetReadOnly);
    failSave(path, writeFailureReason(error));
  }
  return {true, static_cast<mode_t>(status.st_mode & 07777)};
}

// Creates a file no one else has, beside `path`, with the umask applied by
// the kernel. Returns its descriptor and fills in its name.
int createTemporary(const std::filesystem::path& path, std::string& name) {
  std::random_device entropy;
  for (int attempt = 0;; ++attempt) {
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, ".%06x", entropy() & 0xFFFFFFu);
    name = path.native() + suffix;
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
    if (fd >= 0 || errno != EEXIST || attempt == 100) return fd;
  }
}

// Makes the rename in `folder` survive a crash. Returns the error that
// stopped it, or 0. A folder this process cannot open, or a file system that
// cannot sync folders, is left as it is: the new file is in place either way.
int syncFolder(const std::filesystem::path& folder) {
  const std::filesystem::path name = folder.empty() ? std::filesystem::path(".") : folder;
  const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  int error = 0;
  if (::fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP && errno != EROFS) error = errno;
  ::close(fd);
  return error;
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
  const Target target = checkTarget(path);
  std::string temp;
  const int fd = createTemporary(path, temp);
  if (fd < 0) failSave(path, writeFailureReason(errno));

  // Keeps the error that stopped the save, whatever the clean-up does to
  // errno.
  auto abandon = [&](int error, bool open) {
    if (open) ::close(fd);
    ::unlink(temp.c_str());
    failSave(path, writeFailureReason(error));
  };
  // The replaced file's mode before any byte is written, so the list is never
  // readable by more people than the file it replaces was.
  if (target.exists && ::fchmod(fd, target.mode) != 0) abandon(errno, true);
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ::ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      abandon(errno, true);
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) abandon(errno, true);
  if (::close(fd) != 0) abandon(errno, false);
  if (::rename(temp.c_str(), path.c_str()) != 0) abandon(errno, false);
  // The new file is in place; without this a crash could still lose it.
  if (const int error = syncFolder(path.parent_path()); error != 0) {
    failSave(path, writeFailureReason(error));
  }
}

void saveResultList(WindowOps& ops, const std::filesystem::path& folder) {
  writeFileAtomically(folder / std::string(texts::kSavedFileName),
                      savedListBytes(ops.resultList()));
  ops.showMessage(std::string(texts::kSavedPrefix) + std::string(texts::kSavedFileName));
}

}  // namespace corvalis
