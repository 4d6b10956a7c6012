/*
 * Creates a uniquely named folder under the system's temporary directory and deletes it again,
 * ignoring file errors during the removal so that they do not escape the destructor.
 */
#include "temp_dir.h"

#include <stdlib.h>

#include <stdexcept>
#include <string>

namespace corvalis::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "corvalis-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(path_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // Unlocked before the increment descends into it. Links are left out because permissions would
    // follow them, possibly outside the folder.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

}  // namespace corvalis::testing
