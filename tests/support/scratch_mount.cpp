#include "scratch_mount.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace corvalis::testing {

namespace {

// Moves this process into a mount namespace of its own, once, and makes
// every mount in it private so that nothing mounted here reaches the
// machine's namespace. Returns why it failed, or nothing.
std::string enterPrivateMountNamespace() {
  static const std::string failure = []() -> std::string {
    if (::unshare(CLONE_NEWNS) != 0) {
      return std::string("cannot enter a private mount namespace: ") + std::strerror(errno);
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return std::string("cannot make the mounts private: ") + std::strerror(errno);
    }
    return {};
  }();
  return failure;
}

}  // namespace

ScratchMount::ScratchMount(const std::filesystem::path& folder, const std::string& options)
    : folder_(folder) {
  why_ = enterPrivateMountNamespace();
  if (!why_.empty()) return;
  if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
              options.c_str()) == 0) {
    mounted_ = true;
  } else {
    why_ = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
  }
}

ScratchMount::~ScratchMount() {
  if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
}

bool ScratchMount::makeReadOnly() {
  return ::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

void ScratchMount::fill(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::vector<char> block(4096, 'f');
  for (;;) {
    const ::ssize_t n = ::write(fd, block.data(), block.size());
    if (n <= 0) break;
  }
  // Whatever part of a page is left takes single bytes.
  while (::write(fd, block.data(), 1) == 1) {
  }
  ::close(fd);
}

}  // namespace corvalis::testing
