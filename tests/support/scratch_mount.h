#pragma once

#include <filesystem>
#include <string>

namespace corvalis::testing {

// A tiny tmpfs mounted over a folder for the length of a test, to make a
// full or read-only disk. The mount is made in a mount namespace of the test
// process's own (entered once, with every mount in it private), so the
// machine's mounts never see it, and it is gone when the process ends at the
// latest. Needs the right to do both; `mounted()` says whether it worked and
// `why()` why not. Programs the test starts afterwards see the mount.
class ScratchMount {
 public:
  ScratchMount(const std::filesystem::path& folder, const std::string& options);
  ScratchMount(const ScratchMount&) = delete;
  ScratchMount& operator=(const ScratchMount&) = delete;
  ~ScratchMount();

  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }

  // Makes the mount read-only, for everyone including root.
  bool makeReadOnly();

  // Writes into `file` until the disk is full.
  void fill(const std::filesystem::path& file);

 private:
  std::filesystem::path folder_;
  bool mounted_ = false;
  std::string why_;
};

}  // namespace corvalis::testing
