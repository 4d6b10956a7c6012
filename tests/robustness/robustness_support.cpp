#include "robustness_support.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "image/user_error.h"

namespace robustness {

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "corvalis-robust-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(path_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void makeSparseFile(const fs::path& path, std::uint64_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + path.string());
  const int rc = ::ftruncate(fd, static_cast<off_t>(size));
  ::close(fd);
  if (rc != 0) throw std::runtime_error("cannot size " + path.string());
}

WindowRun runInWindow(corvalis::SearchKind kind, const fs::path& image, const Fields& fields) {
  WindowRun run;
  run.state.RomFileName = image;
  run.ops.list = kHeader + "\n$ 0000DEAD  (DE AD)";
  run.ops.address = fields.address;
  run.ops.depth = fields.depth;
  run.ops.reach = fields.reach;
  try {
    run.outcome = corvalis::runSearch(kind, run.state, run.ops);
  } catch (const corvalis::UserError& e) {
    run.error = e.what();
  }
  return run;
}

std::string lastLine(const std::string& text) {
  if (text.empty()) return {};
  std::string body = text;
  if (body.back() == '\n') body.pop_back();
  const auto cut = body.rfind('\n');
  return cut == std::string::npos ? body : body.substr(cut + 1);
}

std::vector<std::string> leftoversOf(const fs::path& folder, const std::string& stem) {
  std::vector<std::string> found;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(stem + ".", 0) == 0) found.push_back(name);
  }
  return found;
}

}  // namespace robustness
