#include "code_bits.h"

#include <algorithm>
#include <cstring>

#include "fill_bits.h"

namespace corvalis::m68k {

namespace {

constexpr std::uint64_t kLowHalf = 0xFFFFFFFFu;

}  // namespace

std::uint64_t CodeBits::countBits(const std::uint64_t* first, const std::uint64_t* end) {
  std::uint64_t count = 0;
  // Byte sums of up to 31 words fit a byte each.
  constexpr std::ptrdiff_t kGroup = 31;
  while (first != end) {
    const std::uint64_t* last = first + std::min(kGroup, end - first);
    std::uint64_t sums = 0;
    for (; first != last; ++first) sums += bitsByByte(*first);
    sums = (sums & 0x00FF00FF00FF00FFu) + ((sums >> 8) & 0x00FF00FF00FF00FFu);
    count += (sums * 0x0001000100010001u) >> 48;
  }
  return count;
}

CodeBits::CodeBits(std::uint64_t words, Keep keep, unsigned blockShift)
    : words_(words), shift_(std::clamp(blockShift, 6u, 16u)), flat_(keep == Keep::Flat) {
  const auto blocks = static_cast<std::size_t>((words + blockWords() - 1) >> shift_);
  const auto groups = static_cast<std::size_t>(blockWords() >> kGroupShift);
  seenPerBlock_ = std::max<std::size_t>(1, groups / 64);
  // A group costs 64 bits, a block as bitmaps 2 bits a word: its groups
  // are kept while they cost at most a quarter of that. Where code is
  // dense, the bitmaps are quicker to mark, so they are taken as soon as a
  // block holds more code than random bytes ever give one (under 300 words
  // of 16 384, where code fills thousands).
  mostGroups_ = std::max<std::size_t>(1, groups / 4);
  mostCode_ = std::max<std::size_t>(1, static_cast<std::size_t>(blockWords() / 32));
  dense_.assign(blocks, flat_ ? 1 : 0);
  if (!flat_) {
    seen_.assign(blocks * seenPerBlock_, 0);
    rank_.assign(blocks * seenPerBlock_, 0);
    groups_.resize(blocks);
    codeMarked_.assign(blocks, 0);
  }
  const auto longs = static_cast<std::size_t>(blocks * (blockWords() / 64));
  starts_ = ZeroedBits(longs, true);
  code_ = ZeroedBits(longs, true);
}

std::size_t CodeBits::denseBlocks() const {
  return static_cast<std::size_t>(std::count(dense_.begin(), dense_.end(), std::uint8_t{1}));
}

bool CodeBits::testFew(std::size_t block, std::uint64_t word, unsigned half) const {
  if (dense_[block] != 0) return false;  // the bitmap said so
  const std::uint64_t entry = groups_[block][rankOf(block, group(word))];
  return ((entry >> (half + word % 32)) & 1) != 0;
}

void CodeBits::markFew(std::size_t block, unsigned group, std::uint64_t marks) {
  const std::size_t first = block * seenPerBlock_;
  const std::size_t at = first + group / 64;
  const std::size_t rank = rankOf(block, group);
  std::vector<std::uint64_t>& groups = groups_[block];
  if (!held(block, group)) {
    // Room at once for as many groups as random bytes give a block.
    if (groups.empty()) groups.reserve(std::max<std::size_t>(1, mostGroups_ / 2));
    seen_[at] |= std::uint64_t{1} << (group % 64);
    for (std::size_t later = at + 1; later < first + seenPerBlock_; ++later) ++rank_[later];
    groups.insert(groups.begin() + static_cast<std::ptrdiff_t>(rank), 0);
  }
  codeMarked_[block] += bitCount((marks & ~groups[rank]) >> 32);
  groups[rank] |= marks;
}

void CodeBits::toBitmaps(std::size_t block) {
  std::vector<std::uint64_t>& groups = groups_[block];
  const std::uint64_t base = std::uint64_t{block} << shift_;
  forEachHeld(block, [&](unsigned group, std::size_t rank) {
    const std::uint64_t word = base + (std::uint64_t{group} << kGroupShift);
    const auto at = static_cast<std::size_t>(word / 64);
    const unsigned shift = word % 64;
    starts_.orWord(at, (groups[rank] & kLowHalf) << shift);
    code_.orWord(at, (groups[rank] >> 32) << shift);
  });
  std::vector<std::uint64_t>().swap(groups);
  // The groups had from the bitmaps: every one may hold marks from now on.
  const std::uint64_t all = blockWords() >> kGroupShift >= 64
                                ? ~std::uint64_t{0}
                                : (std::uint64_t{1} << (blockWords() >> kGroupShift)) - 1;
  std::fill_n(seen_.begin() + static_cast<std::ptrdiff_t>(block * seenPerBlock_), seenPerBlock_,
              all);
  dense_[block] = 1;
}

void CodeBits::makeDense(std::uint64_t first, std::uint64_t last) {
  last = std::min(last, words_);
  const auto from = static_cast<std::size_t>((first + blockWords() - 1) >> shift_);
  // The image's last block counts as whole when it reaches the end.
  const std::size_t to = last == words_ ? dense_.size() : static_cast<std::size_t>(last >> shift_);
  for (std::size_t block = from; block < to; ++block) {
    if (dense_[block] == 0) toBitmaps(block);
  }
}

void CodeBits::markCode(std::uint64_t first, std::uint64_t last) {
  last = std::min(last, words_);
  if (flat_) {
    fillBits(code_, first, last, true);
    return;
  }
  while (first < last) {
    const auto block = static_cast<std::size_t>(first >> shift_);
    const std::uint64_t end = std::min(last, (std::uint64_t{block} + 1) << shift_);
    if (dense_[block] != 0) {
      fillBits(code_, first, end, true);
      first = end;
      continue;
    }
    forEachGroupOf(first, end, [&](unsigned group, std::uint64_t words) {
      markFew(block, group, words << 32);
    });
    first = end;
    settle(block);
  }
}

void CodeBits::unmark(std::uint64_t first, std::uint64_t last) {
  last = std::min(last, words_);
  while (first < last) {
    const auto block = static_cast<std::size_t>(first >> shift_);
    const std::uint64_t end = std::min(last, (std::uint64_t{block} + 1) << shift_);
    if (dense_[block] != 0) {
      fillBits(starts_, first, end, false);
      fillBits(code_, first, end, false);
      first = end;
      continue;
    }
    // A group emptied stays, with no marks.
    forEachGroupOf(first, end, [&](unsigned group, std::uint64_t words) {
      if (held(block, group)) groups_[block][rankOf(block, group)] &= ~(words | (words << 32));
    });
    first = end;
  }
}

std::uint64_t CodeBits::codeWords() const {
  std::uint64_t words = 0;
  const auto longs = static_cast<std::size_t>(blockWords() / 64);
  for (std::size_t block = 0; block < dense_.size(); ++block) {
    if (dense_[block] != 0) {
      const std::uint64_t* first = code_.begin() + block * longs;
      words += countBits(first, first + longs);
    } else {
      for (const std::uint64_t entry : groups_[block]) words += bitCount(entry >> 32);
    }
  }
  return words;
}

const std::uint64_t* CodeBits::blockCode(std::size_t block, std::uint64_t* scratch) const {
  const auto longs = static_cast<std::size_t>(blockWords() / 64);
  if (dense_[block] != 0) return code_.begin() + block * longs;
  std::memset(scratch, 0, longs * sizeof(std::uint64_t));
  forEachHeld(block, [&](unsigned group, std::size_t rank) {
    scratch[group / 2] |= (groups_[block][rank] >> 32) << (32 * (group % 2));
  });
  return scratch;
}

}  // namespace corvalis::m68k
