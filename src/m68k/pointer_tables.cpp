#include "pointer_tables.h"

#include <algorithm>
#include <functional>

#include "image/big_endian.h"
#include "leading_longs.h"
#include "vector_table.h"

namespace corvalis::m68k {

namespace {

// Two pointers make a table only when both lead to routines; any three that
// lead to plausible places do.
constexpr unsigned kShortRun = 2;
constexpr unsigned kRun = 3;
// Entries of a run whose targets are fetched ahead.
constexpr std::size_t kAhead = 8;

class Runs {
 public:
  Runs(std::span<const std::uint8_t> image, std::uint32_t base, const CodeMap& map)
      : image_(image), base_(base), map_(map), avoid_(map.isTable(0) ? kVectorTableEnd + 1 : 0) {}

  // The offset the long at `at` leads to, when it may be an entry: it lies
  // in data, and leads into the image past the vector table, to the start
  // of a routine where it leads into code, and to an even place or the
  // start of a string in data.
  bool entry(std::size_t at, std::uint32_t& target) const {
    if (at + 4 > image_.size()) return false;
    const std::uint32_t value = long32(&image_[at]);
    target = value - base_;
    // A multiple of 64 KiB is far more often a number than a pointer, unless
    // it is where the image starts.
    if (((value & 0xFFFF) == 0 && target != 0) || target >= image_.size() || target < avoid_) {
      return false;
    }
    for (const std::size_t word : {at, at + 2}) {
      if (map_.isCode(word) || map_.isTable(word)) return false;
    }
    if (map_.isCode(target)) return map_.hasRoutines() && map_.isRoutine(target);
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

void markPointerTables(std::span<const std::uint8_t> image, std::uint32_t base, CodeMap& map) {
  const Runs runs(image, base, map);
  std::vector<std::uint32_t> run;
  // A run that is no table has no later start (in steps of 4) that is one:
  // each is a shorter run of the same entries. Without this, a long fill of
  // one pointer-like value would be read again from every offset in it.
  std::size_t noTableBefore[2] = {0, 0};
  std::size_t next = 0;
  // Only where two entries start a run may a table start: elsewhere the run
  // is one entry at most, no table, and changes nothing.
  forEachLeadingLongs(image, base, kShortRun, [&](const std::size_t at) {
    if (at < next) return;  // inside a table
    std::size_t& checked = noTableBefore[(at / 2) % 2];
    if (at < checked) return;
    run.clear();
    unsigned toCode = 0;
    std::uint32_t target = 0;
    std::size_t end = at;
    while (runs.entry(end, target)) {
      run.push_back(target);
      if (map.hasRoutines() && map.isRoutine(target)) ++toCode;
      end += 4;
      // A table's targets lie anywhere: ask for their code bits early.
      if (end + 4 * kAhead + 4 <= image.size()) {
        map.prefetchCode(long32(&image[end + 4 * kAhead]) - base);
      }
    }
    // One value repeated is a fill pattern or a number.
    const bool varied =
        std::adjacent_find(run.begin(), run.end(), std::not_equal_to<>()) != run.end();
    const bool table =
        varied && (run.size() >= kRun || (run.size() == kShortRun && toCode == kShortRun));
    if (!table) {
      checked = end;
      return;
    }
    map.markTable(static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(end - 1));
    for (std::size_t entry = at; entry < end; entry += 4) {
      map.markLongEntry(static_cast<std::uint32_t>(entry));
    }
    next = end;
  });
}

std::vector<std::uint32_t> findDataPointers(std::span<const std::uint8_t> image, std::uint32_t base,
                                            const CodeMap& map) {
  std::vector<std::uint32_t> targets;
  forEachLeadingLongs(image, base, 1, [&](const std::size_t at) {
    if (map.isCode(at) || map.isCode(at + 2)) return;
    const std::uint32_t target = long32(&image[at]) - base;
    if (target < image.size() && target % 2 == 0 && !map.isCode(target)) targets.push_back(target);
  });
  return targets;
}

}  // namespace corvalis::m68k
