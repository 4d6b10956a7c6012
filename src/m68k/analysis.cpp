/*
 * Builds a map of which parts of a 68000 image are code and which are tables, either by analysing
 * the bytes or from a given list of regions. The analysis follows code from the entry points and
 * the vector table, then tries the addresses that code and data name as further routine starts,
 * until a pass adds none. One CodeMap is shared throughout: the descent is built on it and the
 * pointer search reads it, so each pass works with what earlier passes found. Pointer tables are
 * marked last, once the code has settled.
 */
#include "analysis.h"

#include <algorithm>

#include "descent.h"
#include "image/radix_sort.h"
#include "instruction_facts.h"
#include "linear_sweep.h"
#include "pointer_tables.h"
#include "vector_table.h"

namespace corvalis::m68k {

namespace {

// In order, each once. The pointers in data alone can be millions, so by
// their digits rather than by comparisons.
void sortUnique(std::vector<std::uint32_t>& offsets) {
  constexpr std::size_t kFew = 4096;
  if (offsets.size() <= kFew) {
    std::sort(offsets.begin(), offsets.end());
  } else {
    radixSort(offsets, [](std::uint32_t offset) { return offset; });
  }
  offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
}

// The seeds the image and the user give: followed at once, except the
// vectors besides reset, which only a plausible routine start makes code.
std::vector<std::uint32_t> seed(std::span<const std::uint8_t> image, const AnalysisOptions& options,
                                CodeMap& map, Descent& descent) {
  std::vector<std::uint32_t> seeds;
  for (const std::uint32_t address : options.entries) seeds.push_back(address - options.base);
  std::vector<std::uint32_t> vectors;
  if (const auto table = findVectorTable(image, options.base)) {
    map.markTable(0, kVectorTableEnd);
    for (std::uint32_t at = 0; at < kVectorTableEnd; at += 4) map.markLongEntry(at);
    seeds.push_back(table->reset);
    vectors = table->handlers;
  }
  for (const std::uint32_t offset : seeds) descent.follow(offset);
  descent.run();
  std::vector<std::uint32_t> all = seeds;
  all.insert(all.end(), vectors.begin(), vectors.end());
  sortUnique(all);
  // Handlers count as seeds although they are only returned as candidates, so zero means neither
  // an entry nor a vector table was found.
  map.seeds = all.size();
  return vectors;
}

// One bit per word: the places already tried as routine starts.
class TriedOffsets {
 public:
  // Offsets 6 and 7 share a bit, being one word; offset 130 is bit 1 of element 1. The caller must
  // keep offsets below `size`, as nothing here checks them.
  explicit TriedOffsets(std::size_t size) : bits_((size / 2 + 64) / 64, 0) {}
  bool test(std::uint32_t offset) const {
    return ((bits_[offset / 128] >> (offset / 2 % 64)) & 1) != 0;
  }
  void set(std::uint32_t offset) { bits_[offset / 128] |= std::uint64_t{1} << (offset / 2 % 64); }

 private:
  std::vector<std::uint64_t> bits_;
};

}  // namespace

CodeMap analyseCode(std::span<const std::uint8_t> image, const AnalysisOptions& options) {
  CodeMap map(image.size());
  Descent descent(image, options.base, map);
  std::vector<std::uint32_t> candidates = seed(image, options, map, descent);
  // With nowhere to start from, the image is swept from end to end instead, and the map is marked
  // as not sure.
  if (map.seeds == 0) {
    map.sure = false;
    sweepLinearly(image, map, options.secondThreadFrom);
    markPointerTables(image, options.base, map, options.secondThreadFrom);
    return map;
  }
  TriedOffsets tried(image.size());
  // Ends because a pass repeats only after setting a new bit in `tried`, and those are finite.
  for (;;) {
    const std::vector<std::uint32_t> named = descent.takeNamedOffsets();
    for (const std::uint32_t offset : named) {
      // An instruction that code names by its address starts a routine.
      if (map.isStart(offset)) map.markRoutine(offset);
    }
    candidates.insert(candidates.end(), named.begin(), named.end());
    const std::vector<std::uint32_t> pointed = findDataPointers(image, options.base, map);
    candidates.insert(candidates.end(), pointed.begin(), pointed.end());
    sortUnique(candidates);
    bool grown = false;
    for (const std::uint32_t offset : candidates) {
      // A place found implausible stays so: each is tried once.
      if (offset >= image.size() || map.isCode(offset) || tried.test(offset)) continue;
      tried.set(offset);
      if (!descent.plausibleStart(offset)) continue;
      descent.follow(offset);
      descent.run();
      grown = true;
    }
    candidates.clear();
    if (!grown) break;
  }
  markPointerTables(image, options.base, map, options.secondThreadFrom);
  return map;
}

CodeMap codeMapFromRegions(std::span<const std::uint8_t> image,
                           const std::vector<Region>& regions) {
  CodeMap map(image.size());
  for (const Region& region : regions) {
    if (region.start >= image.size()) continue;
    // `region.end` is inclusive: in an image of 100 hex bytes, a region F0..1FF is cut to F0..FF.
    const auto end =
        static_cast<std::uint32_t>(std::min<std::size_t>(region.end, image.size() - 1));
    if (region.kind == RegionKind::Table) {
      map.markTable(region.start, end);
      // Entries are whole longs at even offsets: a table at 100..109 gets 100 and 104, as 108
      // would need bytes up to 10B.
      for (std::size_t at = (region.start + 1u) & ~1u; at + 3 <= end; at += 4) {
        map.markLongEntry(static_cast<std::uint32_t>(at));
      }
    } else if (region.kind == RegionKind::Code) {
      std::size_t at = (region.start + 1u) & ~1u;
      while (at <= end) {
        const unsigned length = instructionFacts(image, static_cast<std::uint32_t>(at)).length;
        // What does not decode, or would run past the region, is marked as a single word: six
        // bytes at 104 in a region ending at 107 become steps at 104 and, if that does not fit
        // either, 106.
        const unsigned step = length == 0 || at + length - 1 > end ? 2 : length;
        map.markInstruction(static_cast<std::uint32_t>(at), step);
        at += step;
      }
    }
  }
  return map;
}

}  // namespace corvalis::m68k
