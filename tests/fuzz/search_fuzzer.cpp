// Runs the product's searches and the literal pass-by-pass ones on the same
// image and field texts, and stops at the first input on which they differ.
// AddressSanitizer stops any read outside the image.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_input.h"
#include "side_by_side.h"

namespace {

// One image file per fuzzing process, rewritten for every input; in memory
// where the machine has a RAM-backed folder.
const std::filesystem::path& imagePath() {
  static const std::filesystem::path path = [] {
    std::error_code error;
    std::filesystem::path folder = "/dev/shm";
    if (!std::filesystem::is_directory(folder, error)) {
      folder = std::filesystem::temp_directory_path();
    }
    return folder / ("corvalis-fuzz-" + std::to_string(::getpid()) + ".bin");
  }();
  return path;
}

void writeImage(const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(imagePath(), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write the fuzz image %s\n", imagePath().c_str());
    __builtin_trap();
  }
}

struct RemoveImageAtExit {
  ~RemoveImageAtExit() {
    std::error_code ignored;
    std::filesystem::remove(imagePath(), ignored);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static RemoveImageAtExit cleanup;
  using namespace corvalis;
  const fuzz::FuzzCase input = fuzz::decodeFuzzInput(data, size);
  writeImage(input.image);

  fuzz::SideBySide pair(input, imagePath());
  std::vector<SearchKind> kinds = {input.first};
  kinds.insert(kinds.end(), input.then.begin(), input.then.end());
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    const std::string diff = pair.run(kinds[i]);
    if (!diff.empty()) {
      std::fprintf(stderr,
                   "product and literal searches disagree on run %zu (%s), image of %zu bytes, "
                   "Edit1 \"%s\", Edit2 \"%s\", Edit3 \"%s\"%s:\n%s",
                   i + 1, std::string(searchKindName(kinds[i])).c_str(), input.image.size(),
                   input.address.c_str(), input.depth.c_str(), input.reach.c_str(),
                   input.noFileChosen ? ", no file chosen" : "", diff.c_str());
      __builtin_trap();
    }
  }
  return 0;
}
