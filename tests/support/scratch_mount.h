#pragma once

#include <filesystem>
#include <string>

namespace robustness {

// A tiny tmpfs mounted over a folder for the length of a test, to make a
// full or read-only disk. Needs the right to mount; `mounted()` says whether
// it worked and `why()` why not.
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

}  // namespace robustness
