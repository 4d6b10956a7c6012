#include "pointer_tables.h"

#include "image/big_endian.h"
#include "vector_table.h"

namespace corvalis::m68k {

namespace {

// Two pointers make a table only when both lead to instructions; any three
// that lead to plausible places do.
constexpr unsigned kShortRun = 2;
constexpr unsigned kRun = 3;

class Runs {
 public:
  Runs(std::span<const std::uint8_t> image, std::uint32_t base, const CodeMap& map)
      : image_(image), base_(base), map_(map), avoid_(map.isTable(0) ? kVectorTableEnd + 1 : 0) {}

  // The offset the long at `at` leads to, when it may be an entry: it lies
  // in data, and leads into the image past the vector table, to the start
  // of an instruction where it leads into code, and to an even place or the
  // start of a string in data.
  bool entry(std::uint64_t at, std::uint32_t& target) const {
    if (at + 4 > image_.size()) return false;
    for (const std::uint64_t word : {at, at + 2}) {
      if (map_.isCode(word) || map_.isTable(word)) return false;
    }
    const std::uint32_t value = long32(&image_[at]);
    target = value - base_;
    if (value == 0 || target >= image_.size() || target < avoid_) return false;
    if (map_.isCode(target)) return map_.isStart(target);
    // Data is aligned to words, except text: a string starts after the
    // previous one's zero byte.
    return target % 2 == 0 || (image_[target - 1] == 0 && image_[target] != 0);
  }

 private:
  std::span<const std::uint8_t> image_;
  std::uint32_t base_;
  const CodeMap& map_;
  std::uint32_t avoid_;
};

}  // namespace

std::vector<std::uint32_t> findPointerTables(std::span<const std::uint8_t> image,
                                             std::uint32_t base, CodeMap& map, bool mark) {
  const Runs runs(image, base, map);
  std::vector<std::uint32_t> targets;
  std::vector<std::uint32_t> run;
  std::uint64_t at = 0;
  while (at + 4 <= image.size()) {
    run.clear();
    unsigned toCode = 0;
    std::uint32_t target = 0;
    std::uint64_t end = at;
    while (runs.entry(end, target)) {
      run.push_back(target);
      if (map.isStart(target)) ++toCode;
      end += 4;
    }
    const bool table = run.size() >= kRun || (run.size() == kShortRun && toCode == kShortRun);
    if (!table) {
      at += 2;
      continue;
    }
    targets.insert(targets.end(), run.begin(), run.end());
    if (mark) {
      map.markTable(static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(end - 1));
      for (std::uint64_t entry = at; entry < end; entry += 4) {
        map.markLongEntry(static_cast<std::uint32_t>(entry));
      }
    }
    at = end;
  }
  return targets;
}

}  // namespace corvalis::m68k
