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
    // Most lookups end here, in a summary small enough to stay in cache.
    const std::uint64_t cell = (offset - lo_) >> summaryShift_;
    if (((summary_[static_cast<std::size_t>(cell >> 6)] >> (cell & 63)) & 1) == 0) return false;
    const std::uint32_t entry =
        top_[static_cast<std::size_t>((offset >> kBlockBits) - firstBlock_)];
    if ((entry & kListFlag) != 0) [[unlikely]]
      return inList(entry & ~kListFlag, static_cast<std::uint32_t>(offset));
    const std::uint64_t word =
        bits_[std::size_t{entry} * kWordsPerBlock +
              static_cast<std::size_t>((offset >> 6) & (kWordsPerBlock - 1))];
    return ((word >> (offset & 63)) & 1) != 0;
  }

  // False where `offset` is surely not in the set, from the summary alone:
  // a quick test, without branches, in front of contains.
  bool mayContain(std::uint64_t offset) const { return summary().mayContain(offset); }

  // The summary by value, for loops that keep it in registers.
  struct Summary {
    const std::uint64_t* words;
    std::uint64_t lo;
    std::uint64_t span;
    unsigned shift;
    bool mayContain(std::uint64_t offset) const {
      const std::uint64_t rel = offset - lo;
      const bool inSpan = rel <= span;
      const std::uint64_t cell = inSpan ? rel >> shift : 0;
      return inSpan & (((words[static_cast<std::size_t>(cell >> 6)] >> (cell & 63)) & 1) != 0);
    }
  };
  Summary summary() const { return {summary_.data(), lo_, span_, summaryShift_}; }

  // The same answer as contains, without branches, for loops that test
  // every word of a block; only while every cut block has a bitmap.
  struct Dense {
    const std::uint32_t* top;
    const std::uint64_t* bits;
    std::uint64_t firstBlock;
    std::uint64_t blocks;  // top[blocks] is an empty block
    static constexpr unsigned kBlockOffsetBits = 16;
    static constexpr std::size_t kWords = (std::size_t{1} << kBlockOffsetBits) / 64;
    // The bitmap of the 2^16 offsets from block << 16 on, kWords words.
    const std::uint64_t* blockWords(std::uint64_t block) const {
      block -= firstBlock;
      block = block < blocks ? block : blocks;
      return bits + std::size_t{top[block]} * kWords;
    }
    std::uint64_t contains(std::uint64_t offset) const {
      const std::uint64_t word = blockWords(
          offset >> kBlockOffsetBits)[static_cast<std::size_t>((offset >> 6) & (kWords - 1))];
      return (word >> (offset & 63)) & 1;
    }
  };
  bool hasDense() const { return lists_.empty() && !ranges_.empty(); }
  Dense dense() const { return {top_.data(), bits_.data(), firstBlock_, top_.size() - 1}; }

  // Sorted, disjoint, not touching.
  const std::vector<OffsetRange>& ranges() const { return ranges_; }
  bool empty() const { return ranges_.empty(); }
  // How many offsets the set holds.
  std::uint64_t size() const;

 private:
  static constexpr unsigned kBlockBits = Dense::kBlockOffsetBits;
  static constexpr std::size_t kWordsPerBlock = Dense::kWords;
  static constexpr std::uint32_t kListFlag = 0x80000000u;
  static constexpr std::uint32_t kEmptyBlock = 0;
  static constexpr std::uint32_t kFullBlock = 1;
  // Bitmaps for at most this many cut blocks: 16 MiB.
  static constexpr std::size_t kMaxBitmaps = 2048;

  bool inList(std::uint32_t list, std::uint32_t offset) const;
  void buildSummary();

  // At most this many summary bits (128 KiB), each for 64 offsets or more.
  static constexpr unsigned kSummaryBits = 20;
  static constexpr unsigned kMinSummaryShift = 6;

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
  // One bit for each 2^summaryShift_ offsets from lo_: set where some of
  // them are in the set.
  unsigned summaryShift_ = kMinSummaryShift;
  std::vector<std::uint64_t> summary_;
};

}  // namespace corvalis
