#pragma once

#include <filesystem>

namespace corvalis::testing {

// A folder of its own for one test, removed with everything in it at the end
// (folders a test locked are unlocked first).
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace corvalis::testing
