#include "target_set.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "image/radix_sort.h"
#include "image/work_threads.h"

namespace corvalis {

namespace {

// From this many ranges on, sorting them by first offset goes digit by
// digit: several times quicker than comparisons for 100 000 targets.
constexpr std::size_t kRadixFrom = 4096;

// Bitmaps are filled 32 at a time (256 KiB), on a thread for every 256.
constexpr std::size_t kBitmapBatch = 32;
constexpr std::size_t kBitmapsPerThread = 256;

}  // namespace

std::vector<OffsetRange> mergeRanges(std::vector<OffsetRange> ranges) {
  const auto byFirst = [](const OffsetRange& a, const OffsetRange& b) { return a.first < b.first; };
  // A list of targets is often sorted already.
  if (!std::is_sorted(ranges.begin(), ranges.end(), byFirst)) {
    if (ranges.size() >= kRadixFrom) {
      radixSort(ranges, [](const OffsetRange& r) { return r.first; });
    } else {
      std::sort(ranges.begin(), ranges.end(), byFirst);
    }
  }
  // Merged in place: the merged list is never longer.
  std::size_t kept = 0;
  for (const OffsetRange& r : ranges) {
    if (kept > 0 && std::uint64_t{r.first} <= std::uint64_t{ranges[kept - 1].last} + 1) {
      ranges[kept - 1].last = std::max(ranges[kept - 1].last, r.last);
    } else {
      ranges[kept++] = r;
    }
  }
  ranges.resize(kept);
  return ranges;
}

namespace {

// Sets bits a to z, both included, a word at a time.
void setBits(std::uint64_t* words, std::uint64_t a, std::uint64_t z) {
  const auto mask = [](std::uint64_t from, std::uint64_t to) {  // within one word
    // Bit 63 is handled apart because shifting a 64-bit value by 64 is undefined.
    const std::uint64_t high = to == 63 ? ~std::uint64_t{0} : (std::uint64_t{1} << (to + 1)) - 1;
    return high & ~((std::uint64_t{1} << from) - 1);
  };
  if (a >> 6 == z >> 6) {
    words[a >> 6] |= mask(a & 63, z & 63);
    return;
  }
  words[a >> 6] |= mask(a & 63, 63);
  for (std::uint64_t w = (a >> 6) + 1; w < z >> 6; ++w) words[w] = ~std::uint64_t{0};
  words[z >> 6] |= mask(0, z & 63);
}

}  // namespace

TargetSet::TargetSet(std::vector<OffsetRange> ranges) : ranges_(mergeRanges(std::move(ranges))) {
  bits_.assign(2 * kWordsPerBlock, 0);
  std::fill(bits_.begin() + kWordsPerBlock, bits_.end(), ~std::uint64_t{0});
  if (ranges_.empty()) {
    top_.assign(1, kEmptyBlock);
    summary_.assign(1, 0);
    return;
  }
  lo_ = ranges_.front().first;
  span_ = ranges_.back().last - lo_;
  buildSummary();
  firstBlock_ = lo_ >> kBlockBits;
  top_.assign(static_cast<std::size_t>((ranges_.back().last >> kBlockBits) - firstBlock_ + 1),
              kEmptyBlock);

  // Blocks that ranges cover whole; the cut ones with the slice of ranges
  // that touch each. Both come out in block order.
  struct Cut {
    std::uint64_t block;
    Slice slice;
  };
  std::vector<Cut> cuts;
  constexpr std::uint64_t kBlock = std::uint64_t{1} << kBlockBits;
  for (std::uint32_t i = 0; i < ranges_.size(); ++i) {
    const std::uint64_t first = ranges_[i].first;
    const std::uint64_t last = ranges_[i].last;
    const std::uint64_t b0 = first >> kBlockBits;
    const std::uint64_t b1 = last >> kBlockBits;
    for (std::uint64_t b = b0; b <= b1; ++b) {
      const bool whole = first <= b * kBlock && last >= b * kBlock + kBlock - 1;
      if (whole) {
        top_[static_cast<std::size_t>(b - firstBlock_)] = kFullBlock;
      } else if (!cuts.empty() && cuts.back().block == b) {
        cuts.back().slice.end = i + 1;
      } else {
        cuts.push_back({b, {i, i + 1}});
      }
      // Only the end blocks can be cut: jump over the covered middle.
      if (b == b0 && b1 > b0 + 1) {
        for (std::uint64_t m = b0 + 1; m < b1; ++m)
          top_[static_cast<std::size_t>(m - firstBlock_)] = kFullBlock;
        b = b1 - 1;
      }
    }
  }

  // Bitmaps go to the blocks cut by the most ranges, where bisection would
  // cost most.
  std::vector<std::size_t> order(cuts.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  if (order.size() > kMaxBitmaps) {
    std::nth_element(
        order.begin(), order.begin() + kMaxBitmaps, order.end(), [&](std::size_t a, std::size_t b) {
          return cuts[a].slice.end - cuts[a].slice.begin > cuts[b].slice.end - cuts[b].slice.begin;
        });
  }
  const std::size_t bitmaps = std::min(order.size(), kMaxBitmaps);
  for (std::size_t k = 0; k < order.size(); ++k) {
    const Cut& cut = cuts[order[k]];
    std::uint32_t& entry = top_[static_cast<std::size_t>(cut.block - firstBlock_)];
    if (k < bitmaps) {
      entry = static_cast<std::uint32_t>(2 + k);
    } else {
      entry = kListFlag | static_cast<std::uint32_t>(lists_.size());
      lists_.push_back(cut.slice);
    }
  }
  // Up to 16 MiB of new memory, whose page faults cost more than the bits
  // set in it: the bitmaps are cleared and filled on several threads, a
  // batch of them at a time.
  bits_.resize((2 + bitmaps) * kWordsPerBlock);
  std::atomic<std::size_t> nextBatch = 0;
  const std::size_t batches = (bitmaps + kBitmapBatch - 1) / kBitmapBatch;
  runPieces(piecesFor(bitmaps, kBitmapsPerThread), [&](std::size_t) {
    for (std::size_t b = nextBatch++; b < batches; b = nextBatch++) {
      for (std::size_t k = b * kBitmapBatch; k < std::min(bitmaps, (b + 1) * kBitmapBatch); ++k) {
        const Cut& cut = cuts[order[k]];
        std::uint64_t* words = &bits_[(2 + k) * kWordsPerBlock];
        std::fill(words, words + kWordsPerBlock, 0);
        const std::uint64_t start = cut.block * kBlock;
        for (std::uint32_t i = cut.slice.begin; i < cut.slice.end; ++i) {
          const std::uint64_t a = std::max<std::uint64_t>(ranges_[i].first, start) - start;
          const std::uint64_t z =
              std::min<std::uint64_t>(ranges_[i].last, start + kBlock - 1) - start;
          setBits(words, a, z);
        }
      }
    }
  });
  top_.push_back(kEmptyBlock);  // where Dense sends every offset outside the blocks
}

// Needs lo_ and span_ set. The shift grows until the last cell number fits in 20 bits: a span of
// 0xFFFFFFFF gives 12. Cells at a range's ends may also cover offsets outside it, so a set bit
// means only "perhaps".
void TargetSet::buildSummary() {
  while ((span_ >> summaryShift_) >= (std::uint64_t{1} << kSummaryBits)) ++summaryShift_;
  summary_.assign(static_cast<std::size_t>((span_ >> summaryShift_) / 64 + 1), 0);
  for (const OffsetRange& r : ranges_) {
    setBits(summary_.data(), (r.first - lo_) >> summaryShift_, (r.last - lo_) >> summaryShift_);
  }
}

bool TargetSet::inList(std::uint32_t list, std::uint32_t offset) const {
  const Slice slice = lists_[list];
  const auto begin = ranges_.begin() + static_cast<std::ptrdiff_t>(slice.begin);
  const auto end = ranges_.begin() + static_cast<std::ptrdiff_t>(slice.end);
  // Finds the first range ending at or after the offset, the only one that can hold it. With 10-19
  // and 30-39, offset 25 lands on 30-39 and fails the check on first.
  const auto it = std::lower_bound(
      begin, end, offset, [](const OffsetRange& r, std::uint32_t o) { return r.last < o; });
  return it != end && it->first <= offset;
}

std::uint64_t TargetSet::size() const {
  std::uint64_t n = 0;
  for (const OffsetRange& r : ranges_) n += std::uint64_t{r.last} - r.first + 1;
  return n;
}

}  // namespace corvalis
