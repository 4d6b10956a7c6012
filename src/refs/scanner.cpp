// The scan's quick pass over blocks of words and its full visit of each
// candidate offset.

#include "scanner.h"

#include <algorithm>
#include <cstring>

#include "image/big_endian.h"
#include "m68k/opcodes.h"

namespace corvalis {

namespace {

// The bytes a visit may read from its position on: a long, or an
// instruction's first four words.
constexpr std::uint64_t kReach = 8;

constexpr std::uint64_t kPrefetchAhead = 2048;
// How far from its first byte a relative reference other than disp32 may
// lead, with room to spare: a word displacement after up to 14 bytes of
// instruction, or disp16.
constexpr std::uint64_t kRelativeReach = 0x10000 + 64;

// The raw tests of the quick pass, one bit each.
constexpr std::uint32_t kGateAbs32 = 1;
constexpr std::uint32_t kGateAbs24 = 2;
constexpr std::uint32_t kGateDisp32 = 4;
constexpr std::uint32_t kGatePc = 8;
constexpr std::uint32_t kGateAbsW = 16;
constexpr std::uint32_t kGateBranch = 32;

}  // namespace

Scanner::Scanner(std::span<const std::uint8_t> image, const RefsQuery& query,
                 const TargetSet& targets)
    : image_(image.data()),
      size_(image.size()),
      targets_(targets),
      scan_(m68k::scanTable()),
      lo_(targets.empty() ? 1 : targets.ranges().front().first),
      span_(targets.empty() ? 0 : std::uint64_t{targets.ranges().back().last} - lo_),
      kinds_(query.kinds),
      base_(query.base),
      oddData_(query.align == 1 && (kinds_.has(RefKind::Abs32) || kinds_.has(RefKind::Abs24) ||
                                    kinds_.has(RefKind::Disp32))),
      abs32_(kinds_.has(RefKind::Abs32)),
      abs24_(kinds_.has(RefKind::Abs24)),
      disp16_(kinds_.has(RefKind::Disp16)),
      disp32_(kinds_.has(RefKind::Disp32)),
      dense_(targets.hasDense()) {
  if (kinds_.has(RefKind::Pc)) instructionMask_ |= m68k::scan_bits::kPcBits;
  if (kinds_.has(RefKind::AbsW)) instructionMask_ |= m68k::scan_bits::kAbsWBits;
  if (kinds_.has(RefKind::Branch)) instructionMask_ |= m68k::scan_bits::kBranchBits;
  absoluteGates_ = (abs32_ ? kGateAbs32 : 0u) | (abs24_ ? kGateAbs24 : 0u) |
                   (kinds_.has(RefKind::AbsW) && absoluteShortReachable() ? kGateAbsW : 0u);
  relativeGates_ =
      (kinds_.has(RefKind::Pc) ? kGatePc : 0u) | (kinds_.has(RefKind::Branch) ? kGateBranch : 0u);
}

// Visits the offsets first to last, both inside the image, in order.
void Scanner::scan(std::uint64_t first, std::uint64_t last) {
  const std::uint64_t fastEnd = size_ >= kReach ? size_ - kReach : 0;  // unchecked below
  std::uint64_t p = first;
  if ((p & 1) != 0) {
    if (oddData_) visitOdd<true>(p);
    ++p;
  }
  if (oddData_) {
    for (; p + 1 <= last && p < fastEnd; p += 2) {
      visitEven<false>(p);
      visitOdd<false>(p + 1);
    }
  } else {
    nearRange_ = firstRangeFrom(p >= kRelativeReach ? p - kRelativeReach : 0);
    disp32Range_ = firstRangeFrom(p);
    // Whole blocks whose words and every visit's reach lie in the image.
    for (; p + kBlockBytes - 1 <= last && p + kBlockBytes + kReach <= size_; p += kBlockBytes) {
      block(p);
    }
    for (; p <= last && p < fastEnd; p += 2) visitEven<false>(p);
  }
  for (; p <= last; ++p) {
    if ((p & 1) == 0) {
      visitEven<true>(p);
    } else if (oddData_) {
      visitOdd<true>(p);
    }
  }
}

// A block of even offsets, all visited: a quick pass over its words marks
// the offsets where some reference could lead into the target set, and
// only those get the full visit. Relative references reach at most about
// 64 KiB from where they are stored; a block with no target that near
// skips them. The quick pass is plain arithmetic on whole arrays, which
// the compiler turns into vector code.
void Scanner::block(std::uint64_t p0) {
  // Mapped files come in small pages, where the hardware's prefetch stops.
  __builtin_prefetch(image_ + std::min(p0 + kPrefetchAhead, size_ - 1));
  std::uint16_t raw[kBlockWords + 1];
  std::memcpy(raw, image_ + p0, sizeof raw);
  std::uint16_t w[kBlockWords + 1];
  for (std::uint64_t j = 0; j <= kBlockWords; ++j) {
    w[j] = static_cast<std::uint16_t>(raw[j] << 8 | raw[j] >> 8);  // big-endian words
  }
  std::uint32_t value[kBlockWords];
  for (std::uint64_t j = 0; j < kBlockWords; ++j) {
    value[j] = std::uint32_t{w[j]} << 16 | w[j + 1];
  }
  const bool near = (relativeGates_ != 0 || disp16_) && targetWithin(nearRange_, p0, 0);
  std::uint32_t gates = absoluteGates_;
  if (disp32_ && targetWithin(disp32Range_, p0, 1)) gates |= kGateDisp32;
  if (near) gates |= relativeGates_;

  // One pass per test that counts here, each over the whole block.
  const auto lo = static_cast<std::uint32_t>(lo_);
  const auto span = static_cast<std::uint32_t>(span_);
  const std::uint32_t absLo = lo + base_;
  std::uint8_t marks[kBlockWords] = {};
  if ((gates & kGateAbs32) != 0) {
    for (std::uint64_t j = 0; j < kBlockWords; ++j) {
      marks[j] |= value[j] - absLo <= span;
    }
  }
  if ((gates & kGateAbs24) != 0) {
    for (std::uint64_t j = 0; j < kBlockWords; ++j) {
      const std::uint32_t low = value[j] & 0xFFFFFF;
      marks[j] |= static_cast<std::uint8_t>(((value[j] >> 24) != 0) & (low - absLo <= span));
    }
  }
  if ((gates & kGateDisp32) != 0) {
    const auto at0 = static_cast<std::uint32_t>(p0);
    for (std::uint64_t j = 0; j < kBlockWords; ++j) {
      const auto at = static_cast<std::uint32_t>(at0 + 2 * j);
      // At most FFFFFF and even, in one test; & rather than && keeps the
      // loop free of branches.
      marks[j] |=
          static_cast<std::uint8_t>(((value[j] & 0xFF000001) == 0) & (at + value[j] - lo <= span));
    }
  }
  std::uint64_t visit = 0;
  if (near && dense_) {
    // Every relative target computed and looked up here, so that only the
    // offsets with a hit are visited: near many targets, most words are.
    visit = exactPointerHits(p0, value, marks, gates) | exactRelativeHits(p0, w, gates);
  } else {
    markInstructions(w, gates, marks);
    visit = packMarks(marks);
    if (near && disp16_) {
      // The summary first, for all 64; the full lookup only where it passes.
      const TargetSet::Summary summary = targets_.summary();
      std::uint64_t maybe = 0;
      for (std::uint64_t j = 0; j < kBlockWords; ++j) {
        maybe |= std::uint64_t{summary.mayContain(p0 + 2 * j + w[j])} << j;
      }
      while (maybe != 0) {
        const auto j = static_cast<unsigned>(__builtin_ctzll(maybe));
        maybe &= maybe - 1;
        visit |= std::uint64_t{targets_.contains(p0 + 2 * std::uint64_t{j} + w[j])} << j;
      }
    }
  }
  while (visit != 0) {
    const auto j = static_cast<unsigned>(__builtin_ctzll(visit));
    visit &= visit - 1;
    visitEven<false>(p0 + 2 * std::uint64_t{j});
  }
}

// Marks the words whose raw bits allow an instruction of a kind `gates`
// lets count here.
void Scanner::markInstructions(const std::uint16_t* w, std::uint32_t gates, std::uint8_t* marks) {
  if ((gates & kGateAbsW) != 0) {
    for (std::uint64_t j = 0; j < kBlockWords; ++j) marks[j] |= m68k::mayBeAbsoluteShort(w[j]);
  }
  if ((gates & kGatePc) != 0) {
    for (std::uint64_t j = 0; j < kBlockWords; ++j) marks[j] |= m68k::mayBePcRelative(w[j]);
  }
  if ((gates & kGateBranch) != 0) {
    for (std::uint64_t j = 0; j < kBlockWords; ++j) marks[j] |= m68k::mayBeBranch(w[j]);
  }
}

// The offsets among the quick pass's `marks` of the block at p0 whose long,
// as an absolute pointer or a 32-bit displacement, leads into the set: one
// look at the set's bits each, where the full visit would decode the
// instruction too. Near many targets, most pointer-like longs lead nowhere.
std::uint64_t Scanner::exactPointerHits(std::uint64_t p0, const std::uint32_t* value,
                                        const std::uint8_t* marks, std::uint32_t gates) const {
  const TargetSet::Dense dense = targets_.dense();
  std::uint64_t hits = 0;
  for (std::uint64_t left = packMarks(marks); left != 0; left &= left - 1) {
    const auto j = static_cast<unsigned>(__builtin_ctzll(left));
    const std::uint32_t v = value[j];
    std::uint64_t hit = 0;
    if ((gates & kGateAbs32) != 0) hit |= dense.contains(v - base_);
    if ((gates & kGateAbs24) != 0 && (v >> 24) != 0) hit |= dense.contains((v & 0xFFFFFF) - base_);
    if ((gates & kGateDisp32) != 0 && (v & 0xFF000001) == 0) {
      hit |= dense.contains(p0 + 2 * std::uint64_t{j} + v);
    }
    hits |= hit << j;
  }
  return hits;
}

// The offsets of the block at p0 where disp16 or an instruction's relative
// or short target lies in the set: a look at the scan table and the set
// only for the words whose raw bits allow such an instruction.
std::uint64_t Scanner::exactRelativeHits(std::uint64_t p0, const std::uint16_t* w,
                                         std::uint32_t gates) {
  const TargetSet::Dense dense = targets_.dense();
  moveWindow(p0, dense);
  const std::uint64_t* window = window_.data();
  constexpr std::uint64_t kRing = kWindowOffsets - 1;
  const auto bit = [window](std::uint64_t offset) {
    const std::uint64_t at = offset & kRing;
    return (window[at >> 6] >> (at & 63)) & 1;
  };
  std::uint64_t hits = 0;
  if (disp16_) {
    // p0 + 2j + w never leaves the window.
    std::uint8_t found[kBlockWords];
#pragma GCC unroll 8
    for (std::uint64_t j = 0; j < kBlockWords; ++j) {
      found[j] = static_cast<std::uint8_t>(bit(p0 + 2 * j + w[j]));
    }
    hits = packMarks(found);
  }
  std::uint8_t may[kBlockWords] = {};
  markInstructions(w, gates, may);
  std::uint64_t left = packMarks(may) & ~hits;  // a hit is visited whole anyway
  while (left != 0) {
    const auto j = static_cast<unsigned>(__builtin_ctzll(left));
    left &= left - 1;
    const std::uint64_t p = p0 + 2 * std::uint64_t{j};
    if ((w[j] & 0xF000) == 0x6000) {
      // Bcc, BRA and BSR, the most common by far, without the table: the
      // byte displacement, or the word after it; xxFF (a 68020 long
      // branch) leads to an odd place, which counts for none.
      const std::int64_t d8 = static_cast<std::int64_t>((w[j] & 0xFF) ^ 0x80) - 0x80;
      const std::int64_t disp = d8 != 0 ? d8 : static_cast<std::int16_t>(w[j + 1]);
      const auto target = static_cast<std::uint64_t>(static_cast<std::int64_t>(p + 2) + disp);
      hits |= ((target & 1) == 0 && target - windowBase_ < kWindowOffsets ? bit(target) : 0) << j;
      continue;
    }
    const unsigned bits = scan_[w[j]] & instructionMask_;
    if (bits == 0) continue;
    std::uint64_t any = 0;
    instructionTargets<false>(p, image_ + p, w[j], bits, size_ - p,
                              [&](std::uint64_t target, RefKind kind) {
                                if (kind == RefKind::AbsW) {
                                  any |= dense.contains(target);
                                } else if (target - windowBase_ < kWindowOffsets) {
                                  // Below 0 a target wraps far past the window,
                                  // and is in no set.
                                  any |= bit(target);
                                }
                              });
    hits |= any << j;
  }
  return hits;
}

// The window holds the set's bits for whole 64 Ki blocks around p0, so
// that every relative target of the block at p0 (from 32 KiB back to 64 KiB
// and a little on) falls in it. Block b lies at b mod 4: a lookup is one
// masked load from 32 KiB, and moving on copies one block's bits.
void Scanner::moveWindow(std::uint64_t p0, const TargetSet::Dense& dense) {
  constexpr unsigned kShift = TargetSet::Dense::kBlockOffsetBits;
  constexpr std::size_t kWords = TargetSet::Dense::kWords;
  const std::uint64_t first = (p0 >= 0x8000 ? p0 - 0x8000 : 0) >> kShift;
  if (first << kShift == windowBase_) return;
  window_.resize(kWindowOffsets / 64);
  const std::uint64_t had = windowBase_ >> kShift;
  for (std::uint64_t b = first; b < first + kWindowBlocks; ++b) {
    if (windowBase_ != kNoWindow && b >= had && b < had + kWindowBlocks) continue;
    std::memcpy(window_.data() + b % kWindowBlocks * kWords, dense.blockWords(b),
                kWords * sizeof(std::uint64_t));
  }
  windowBase_ = first << kShift;
}

// One bit per byte of `marks`, byte j to bit j.
std::uint64_t Scanner::packMarks(const std::uint8_t* marks) {
  std::uint64_t out = 0;
  for (unsigned k = 0; k < kBlockWords; k += 8) {
    std::uint64_t eight;
    std::memcpy(&eight, marks + k, sizeof eight);
    // Bytes of 0 or 1 gathered into the top byte, byte 0 as its lowest bit.
    out |= ((eight * 0x0102040810204080ull) >> 56) << k;
  }
  return out;
}

// Whether a target lies within the reach of a relative reference stored
// in the block at p0: reach 0 for those of at most about 64 KiB either
// way, reach 1 for disp32 (up to 16 MiB on). Blocks come in order, so
// `range`, the first range that may still be near, only moves forward.
bool Scanner::targetWithin(std::size_t& range, std::uint64_t p0, int reach) const {
  const std::vector<OffsetRange>& ranges = targets_.ranges();
  const std::uint64_t back = reach == 0 ? std::min(p0, kRelativeReach) : 0;
  const std::uint64_t from = p0 - back;
  const std::uint64_t to = p0 + kBlockBytes + (reach == 0 ? 2 * kRelativeReach : 0x1000000);
  while (range < ranges.size() && ranges[range].last < from) ++range;
  return range < ranges.size() && ranges[range].first <= to;
}

// The first range whose last offset is at or after `from`.
std::size_t Scanner::firstRangeFrom(std::uint64_t from) const {
  const std::vector<OffsetRange>& ranges = targets_.ranges();
  return static_cast<std::size_t>(
      std::partition_point(ranges.begin(), ranges.end(),
                           [from](const OffsetRange& r) { return r.last < from; }) -
      ranges.begin());
}

// Whether some target is an absolute short address: base + target, modulo
// 2^32, a sign-extended word (FFFF8000 to 7FFF, through 0).
bool Scanner::absoluteShortReachable() const {
  for (const OffsetRange& r : targets_.ranges()) {
    // The range's addresses moved up by 0x8000: the words are 0 to FFFF.
    const std::uint64_t first = static_cast<std::uint32_t>(r.first + base_ + 0x8000);
    if (first <= 0xFFFF || first + (r.last - r.first) > 0xFFFFFFFF) return true;
  }
  return false;
}

// Longs at any offset: abs32 and abs24.
void Scanner::pointers(std::uint64_t p, std::uint32_t value) {
  if (abs32_) test(value - base_, p, RefKind::Abs32);
  if (abs24_ && (value >> 24) != 0) {
    const std::uint32_t low = value & 0xFFFFFF;
    test(low - base_, p, RefKind::Abs24);
  }
}

// A displacement of the same parity as its target: an even one.
void Scanner::displacement32(std::uint64_t p, std::uint32_t value) {
  if (disp32_ && value <= 0xFFFFFF && (value & 1) == 0) test(p + value, p, RefKind::Disp32);
}

template <bool kChecked>
void Scanner::visitOdd(std::uint64_t p) {
  if (kChecked && size_ - p < 4) return;
  const std::uint32_t value = long32(image_ + p);
  pointers(p, value);
  displacement32(p, value);
}

template <bool kChecked>
void Scanner::visitEven(std::uint64_t p) {
  const std::uint8_t* at = image_ + p;
  const std::uint64_t left = size_ - p;
  if (kChecked && left < 2) return;
  const bool isLong = !kChecked || left >= 4;
  const std::uint32_t value = isLong ? long32(at) : word16(at) << 16;
  if (isLong) pointers(p, value);
  const std::uint32_t w = value >> 16;
  const unsigned bits = scan_[w] & instructionMask_;
  if (bits != 0) instruction<kChecked>(p, at, w, bits, left);
  if (disp16_) test(p + w, p, RefKind::Disp16);
  if (isLong) displacement32(p, value);
}

// Calls `lead(target, kind)` for every target the instruction whose first
// word `w` stands at p may lead to; `bits` are its scan table entry's bits
// of the kinds searched.
template <bool kChecked, typename Lead>
void Scanner::instructionTargets(std::uint64_t p, const std::uint8_t* at, std::uint32_t w,
                                 unsigned bits, std::uint64_t left, Lead&& lead) const {
  namespace sb = m68k::scan_bits;
  const auto have = [left](std::uint64_t n) { return !kChecked || n <= left; };
  for (int i = 0; i < 2; ++i) {
    const unsigned ext = sb::absWExt(bits, i);
    if (ext == 0 || !have(ext + 2u)) continue;
    const auto address = static_cast<std::uint32_t>(static_cast<std::int16_t>(word16(at + ext)));
    lead(std::uint64_t{static_cast<std::uint32_t>(address - base_)}, RefKind::AbsW);
  }
  const unsigned pcExt = sb::pcExt(bits);
  if (pcExt != 0 && have(pcExt + 2u)) {
    const std::uint32_t ext = word16(at + pcExt);
    const std::int64_t disp = (bits & sb::kPcIndexed) != 0 ? static_cast<std::int8_t>(ext & 0xFF)
                                                           : static_cast<std::int16_t>(ext);
    lead(static_cast<std::uint64_t>(static_cast<std::int64_t>(p + pcExt) + disp), RefKind::Pc);
  }
  if ((bits & sb::kBranch) != 0) {
    // The displacement: the first word's low byte, or the word after it.
    std::int64_t disp = 0;
    if ((bits & sb::kBranchWord) == 0) {
      disp = static_cast<std::int64_t>((w & 0xFF) ^ 0x80) - 0x80;  // the byte, sign-extended
    } else if (have(4)) {
      disp = static_cast<std::int16_t>(word16(at + 2));
    } else {
      return;
    }
    const auto target = static_cast<std::uint64_t>(static_cast<std::int64_t>(p + 2) + disp);
    if ((target & 1) == 0) lead(target, RefKind::Branch);  // no 68000 runs an odd one
  }
}

template <bool kChecked>
void Scanner::instruction(std::uint64_t p, const std::uint8_t* at, std::uint32_t w, unsigned bits,
                          std::uint64_t left) {
  instructionTargets<kChecked>(p, at, w, bits, left, [this, p](std::uint64_t target, RefKind kind) {
    test(target, p, kind);
  });
}

void Scanner::record(std::uint64_t target, std::uint64_t at, RefKind kind) {
  hits_.push_back({static_cast<std::uint32_t>(target), static_cast<std::uint32_t>(at), kind});
}

}  // namespace corvalis
