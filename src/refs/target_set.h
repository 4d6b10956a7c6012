#pragma once

#include <cstdint>
#include <vector>

#include "image/big_buffer.h"
#include "refs.h"

namespace corvalis {

// `ranges` sorted, with overlapping and touching ones merged.
std::vector<OffsetRange> mergeRanges(std::vector<OffsetRange> ranges);

// The offsets a reference search looks for, as sorted disjoint ranges with a
// lookup whose cost depends neither on their number nor on their widths.
//
// The 32-bit offset space is cut into blocks of 64 Ki offsets. A block that
// no range touches, or that one range covers whole, needs nothing more; a
// block that ranges cut gets a bitmap, or, once the bitmaps have used their
// memory budget, a short slice of the ranges searched by bisection.
class TargetSet {
 public:
  // `ranges` in any order; overlapping and touching ones are merged.
  explicit TargetSet(std::vector<OffsetRange> ranges);

  // Offsets above 0xFFFFFFFF and below 0 (as wrapped numbers) are never in.
  bool contains(std::uint64_t offset) const {
    if (offset - lo_ > span_) return false;
    const std::uint32_t entry =
        top_[static_cast<std::size_t>((offset >> kBlockBits) - firstBlock_)];
    if ((entry & kListFlag) != 0) [[unlikely]]
      return inList(entry & ~kListFlag, static_cast<std::uint32_t>(offset));
    const std::uint64_t word =
        bits_[std::size_t{entry} * kWordsPerBlock +
              static_cast<std::size_t>((offset >> 6) & (kWordsPerBlock - 1))];
    return ((word >> (offset & 63)) & 1) != 0;
  }

  // Sorted, disjoint, not touching.
  const std::vector<OffsetRange>& ranges() const { return ranges_; }
  bool empty() const { return ranges_.empty(); }
  // How many offsets the set holds.
  std::uint64_t size() const;

 private:
  static constexpr unsigned kBlockBits = 16;
  static constexpr std::size_t kWordsPerBlock = (std::size_t{1} << kBlockBits) / 64;
  static constexpr std::uint32_t kListFlag = 0x80000000u;
  static constexpr std::uint32_t kEmptyBlock = 0;
  static constexpr std::uint32_t kFullBlock = 1;
  // Bitmaps for at most this many cut blocks: 16 MiB.
  static constexpr std::size_t kMaxBitmaps = 2048;

  bool inList(std::uint32_t list, std::uint32_t offset) const;

  std::vector<OffsetRange> ranges_;
  // The lowest and highest offsets, as lo_ and lo_ + span_; an empty set has
  // one empty block at 0.
  std::uint64_t lo_ = 0;
  std::uint64_t span_ = 0;
  std::uint64_t firstBlock_ = 0;
  std::vector<std::uint32_t> top_;  // one entry per block from firstBlock_
  BigVector<std::uint64_t> bits_;   // bitmaps, kWordsPerBlock words each
  struct Slice {
    std::uint32_t begin;
    std::uint32_t end;
  };
  std::vector<Slice> lists_;  // ranges_ that cut a block without a bitmap
};

}  // namespace corvalis
