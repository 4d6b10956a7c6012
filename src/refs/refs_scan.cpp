// The reference search's one pass: at every candidate the target is computed
// from the raw words and looked up in the target set; only the instructions
// that hit are decoded.

#include <algorithm>
#include <cstring>
#include <functional>
#include <thread>
#include <utility>

#include "image/big_buffer.h"
#include "image/big_endian.h"
#include "m68k/decoder.h"
#include "m68k/opcodes.h"
#include "refs.h"
#include "target_set.h"

namespace corvalis {

namespace {

struct Hit {
  std::uint32_t target;
  std::uint32_t at;
  RefKind kind;
};

using Hits = BigVector<Hit>;

// The bytes a visit may read from its position on: a long, or an
// instruction's first four words.
constexpr std::uint64_t kReach = 8;

// The quick pass's block: 64 even offsets, one bit each.
constexpr std::uint64_t kBlockWords = 64;
constexpr std::uint64_t kBlockBytes = 2 * kBlockWords;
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

class Scanner {
 public:
  Scanner(std::span<const std::uint8_t> image, const RefsQuery& query, const TargetSet& targets)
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
        disp32_(kinds_.has(RefKind::Disp32)) {
    if (kinds_.has(RefKind::Pc)) instructionMask_ |= 0xF;
    if (kinds_.has(RefKind::AbsW)) instructionMask_ |= 0x3F0;
    if (kinds_.has(RefKind::Branch)) instructionMask_ |= m68k::scan_bits::kBranch;
    absoluteGates_ = (abs32_ ? kGateAbs32 : 0u) | (abs24_ ? kGateAbs24 : 0u) |
                     (kinds_.has(RefKind::AbsW) && absoluteShortReachable() ? kGateAbsW : 0u);
    relativeGates_ =
        (kinds_.has(RefKind::Pc) ? kGatePc : 0u) | (kinds_.has(RefKind::Branch) ? kGateBranch : 0u);
  }

  // Visits the offsets first to last, both inside the image, in order.
  void scan(std::uint64_t first, std::uint64_t last) {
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

  Hits& hits() { return hits_; }

 private:
  // A block of even offsets, all visited: a quick pass over its words marks
  // the offsets where some reference could lead into the target set, and
  // only those get the full visit. Relative references reach at most about
  // 64 KiB from where they are stored; a block with no target that near
  // skips them. The quick pass is plain arithmetic on whole arrays, which
  // the compiler turns into vector code.
  void block(std::uint64_t p0) {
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
        marks[j] |= value[j] >= base_ && value[j] - absLo <= span;
      }
    }
    if ((gates & kGateAbs24) != 0) {
      for (std::uint64_t j = 0; j < kBlockWords; ++j) {
        const std::uint32_t low = value[j] & 0xFFFFFF;
        marks[j] |= (value[j] >> 24) != 0 && low >= base_ && low - absLo <= span;
      }
    }
    if ((gates & kGateDisp32) != 0) {
      const auto at0 = static_cast<std::uint32_t>(p0);
      for (std::uint64_t j = 0; j < kBlockWords; ++j) {
        const auto at = static_cast<std::uint32_t>(at0 + 2 * j);
        marks[j] |= value[j] <= 0xFFFFFF && (value[j] & 1) == 0 && at + value[j] - lo <= span;
      }
    }
    if ((gates & kGateAbsW) != 0) {
      for (std::uint64_t j = 0; j < kBlockWords; ++j) marks[j] |= m68k::mayBeAbsoluteShort(w[j]);
    }
    if ((gates & kGatePc) != 0) {
      for (std::uint64_t j = 0; j < kBlockWords; ++j) marks[j] |= m68k::mayBePcRelative(w[j]);
    }
    if ((gates & kGateBranch) != 0) {
      for (std::uint64_t j = 0; j < kBlockWords; ++j) marks[j] |= m68k::mayBeBranch(w[j]);
    }
    std::uint64_t visit = packMarks(marks);
    if (near && disp16_) {
      for (std::uint64_t j = 0; j < kBlockWords; ++j) {
        visit |= std::uint64_t{targets_.contains(p0 + 2 * j + w[j])} << j;
      }
    }
    while (visit != 0) {
      const auto j = static_cast<unsigned>(__builtin_ctzll(visit));
      visit &= visit - 1;
      visitEven<false>(p0 + 2 * std::uint64_t{j});
    }
  }

  // One bit per byte of `marks`, byte j to bit j.
  static std::uint64_t packMarks(const std::uint8_t* marks) {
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
  bool targetWithin(std::size_t& range, std::uint64_t p0, int reach) const {
    const std::vector<OffsetRange>& ranges = targets_.ranges();
    const std::uint64_t back = reach == 0 ? std::min(p0, kRelativeReach) : 0;
    const std::uint64_t from = p0 - back;
    const std::uint64_t to = p0 + kBlockBytes + (reach == 0 ? 2 * kRelativeReach : 0x1000000);
    while (range < ranges.size() && ranges[range].last < from) ++range;
    return range < ranges.size() && ranges[range].first <= to;
  }

  // The first range whose last offset is at or after `from`.
  std::size_t firstRangeFrom(std::uint64_t from) const {
    const std::vector<OffsetRange>& ranges = targets_.ranges();
    return static_cast<std::size_t>(
        std::partition_point(ranges.begin(), ranges.end(),
                             [from](const OffsetRange& r) { return r.last < from; }) -
        ranges.begin());
  }

  // Whether some target is an absolute short address: a sign-extended word
  // at or above base.
  bool absoluteShortReachable() const {
    const auto reaches = [this](std::uint64_t a, std::uint64_t z) {  // addresses a to z
      a = std::max<std::uint64_t>(a, base_);
      if (a > z) return false;
      for (const OffsetRange& r : targets_.ranges()) {
        if (r.first <= z - base_ && r.last >= a - base_) return true;
      }
      return false;
    };
    return reaches(0, 0x7FFF) || reaches(0xFFFF8000, 0xFFFFFFFF);
  }

  // Longs at any offset: abs32 and abs24.
  void pointers(std::uint64_t p, std::uint32_t value) {
    if (abs32_ && value >= base_) test(value - base_, p, RefKind::Abs32);
    if (abs24_ && (value >> 24) != 0) {
      const std::uint32_t low = value & 0xFFFFFF;
      if (low >= base_) test(low - base_, p, RefKind::Abs24);
    }
  }

  // A displacement of the same parity as its target: an even one.
  void displacement32(std::uint64_t p, std::uint32_t value) {
    if (disp32_ && value <= 0xFFFFFF && (value & 1) == 0) test(p + value, p, RefKind::Disp32);
  }

  template <bool kChecked>
  void visitOdd(std::uint64_t p) {
    if (kChecked && size_ - p < 4) return;
    const std::uint32_t value = long32(image_ + p);
    pointers(p, value);
    displacement32(p, value);
  }

  template <bool kChecked>
  void visitEven(std::uint64_t p) {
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

  template <bool kChecked>
  void instruction(std::uint64_t p, const std::uint8_t* at, std::uint32_t w, unsigned bits,
                   std::uint64_t left) {
    namespace sb = m68k::scan_bits;
    const auto have = [left](std::uint64_t n) { return !kChecked || n <= left; };
    for (int i = 0; i < 2; ++i) {
      const unsigned ext = sb::absWExt(bits, i);
      if (ext == 0 || !have(ext + 2u)) continue;
      const auto address = static_cast<std::uint32_t>(static_cast<std::int16_t>(word16(at + ext)));
      if (address >= base_) test(address - base_, p, RefKind::AbsW);
    }
    const unsigned pcExt = sb::pcExt(bits);
    if (pcExt != 0 && have(pcExt + 2u)) {
      const std::uint32_t ext = word16(at + pcExt);
      const std::int64_t disp = (bits & sb::kPcIndexed) != 0 ? static_cast<std::int8_t>(ext & 0xFF)
                                                             : static_cast<std::int16_t>(ext);
      test(static_cast<std::uint64_t>(static_cast<std::int64_t>(p + pcExt) + disp), p, RefKind::Pc);
    }
    if ((bits & sb::kBranch) != 0) {
      // Bcc/BRA/BSR with an 8-bit displacement, or a word one after it
      // (8-bit 00), or DBcc's word.
      const std::uint32_t d8 = w & 0xFF;
      std::int64_t disp = 0;
      if ((w >> 12) == 6 && d8 != 0) {
        disp = static_cast<std::int64_t>(d8 ^ 0x80) - 0x80;  // the byte, sign-extended
      } else if (have(4)) {
        disp = static_cast<std::int16_t>(word16(at + 2));
      } else {
        return;
      }
      const auto target = static_cast<std::uint64_t>(static_cast<std::int64_t>(p + 2) + disp);
      if ((target & 1) == 0) test(target, p, RefKind::Branch);  // no 68000 runs an odd one
    }
  }

  // Most targets fall outside the set's span: that test stays inline.
  [[gnu::always_inline]] void test(std::uint64_t target, std::uint64_t at, RefKind kind) {
    if (target - lo_ > span_) [[likely]]
      return;
    if (targets_.contains(target)) record(target, at, kind);
  }

  [[gnu::noinline]] void record(std::uint64_t target, std::uint64_t at, RefKind kind) {
    hits_.push_back({static_cast<std::uint32_t>(target), static_cast<std::uint32_t>(at), kind});
  }

  const std::uint8_t* image_;
  std::uint64_t size_;
  const TargetSet& targets_;
  const std::uint16_t* scan_;
  std::uint64_t lo_;  // the set's lowest offset and its distance to the highest
  std::uint64_t span_;
  RefKinds kinds_;
  std::uint32_t base_;
  bool oddData_;
  bool abs32_;
  bool abs24_;
  bool disp16_;
  bool disp32_;
  unsigned instructionMask_ = 0;
  std::uint32_t absoluteGates_ = 0;  // the quick tests that count in every block
  std::uint32_t relativeGates_ = 0;  // and those that count near a target only
  std::size_t nearRange_ = 0;        // see targetWithin
  std::size_t disp32Range_ = 0;
  Hits hits_;
};

// The searched offsets: `within` merged and cut to the image.
std::vector<OffsetRange> searchedRanges(const RefsQuery& query, std::size_t size) {
  if (size == 0) return {};
  const auto last = static_cast<std::uint32_t>(size - 1);
  if (query.within.empty()) return {{0, last}};
  std::vector<OffsetRange> out;
  for (const OffsetRange& r : mergeRanges(query.within)) {
    if (r.first > last) break;
    out.push_back({r.first, std::min(r.last, last)});
  }
  return out;
}

// Hits come in order of offset, then kind: a stable sort by target leaves
// them in the order they are listed. Least significant digit first, 16 bits
// of the distance from the lowest target a pass, so one or two passes.
void sortByTarget(Hits& hits) {
  if (std::is_sorted(hits.begin(), hits.end(),
                     [](const Hit& a, const Hit& b) { return a.target < b.target; })) {
    return;
  }
  std::uint32_t lowest = ~0u;
  std::uint32_t highest = 0;
  for (const Hit& hit : hits) {
    lowest = std::min(lowest, hit.target);
    highest = std::max(highest, hit.target);
  }
  Hits other(hits.size());
  std::vector<std::size_t> starts(std::size_t{1} << 16);
  for (unsigned shift = 0; shift < 32 && ((highest - lowest) >> shift) != 0; shift += 16) {
    std::fill(starts.begin(), starts.end(), 0);
    const auto digit = [lowest, shift](const Hit& hit) {
      return ((hit.target - lowest) >> shift) & 0xFFFF;
    };
    for (const Hit& hit : hits) ++starts[digit(hit)];
    std::size_t sum = 0;
    for (std::size_t& start : starts) sum += std::exchange(start, sum);
    for (const Hit& hit : hits) other[starts[digit(hit)]++] = hit;
    hits.swap(other);
  }
}

// `ranges` cut after their first `count` offsets: the part before, or
// the part after. Unused where the scan has one thread (WebAssembly).
[[maybe_unused]] std::vector<OffsetRange> cutRanges(const std::vector<OffsetRange>& ranges,
                                                    std::uint64_t count, bool after) {
  std::vector<OffsetRange> out;
  for (const OffsetRange& r : ranges) {
    const std::uint64_t width = std::uint64_t{r.last} - r.first + 1;
    if (count >= width) {
      if (!after) out.push_back(r);
    } else if (count == 0) {
      if (after) out.push_back(r);
    } else {
      const auto cut = static_cast<std::uint32_t>(r.first + count);
      out.push_back(after ? OffsetRange{cut, r.last} : OffsetRange{r.first, cut - 1});
    }
    count -= std::min(count, width);
  }
  return out;
}

// Scans `ranges` in pieces of 1 MiB, adding each piece's size to `done`.
void scanRanges(Scanner& scanner, const std::vector<OffsetRange>& ranges,
                std::atomic<std::uint64_t>& done, const std::function<void()>& afterPiece) {
  constexpr std::uint64_t kPiece = std::uint64_t{1} << 20;
  for (const OffsetRange& r : ranges) {
    for (std::uint64_t first = r.first; first <= r.last; first += kPiece) {
      const std::uint64_t last = std::min<std::uint64_t>(r.last, first + kPiece - 1);
      scanner.scan(first, last);
      done += last - first + 1;
      if (afterPiece) afterPiece();
    }
  }
}

// The hits in `ranges`, in order of offset, then kind. A large search
// runs on two threads, each over one half of the offsets; the second
// half's hits follow the first's, so the result is the same as on one.
Hits scanAll(std::span<const std::uint8_t> image, const RefsQuery& query, const TargetSet& targets,
             const std::vector<OffsetRange>& ranges, std::uint64_t total,
             const RefsProgress& progress) {
  std::atomic<std::uint64_t> done = 0;
  const auto report = [&] {
    if (progress) progress(done.load(), total);
  };
  Scanner first(image, query, targets);
#ifndef __EMSCRIPTEN__
  constexpr std::uint64_t kWorthASecondThread = std::uint64_t{8} << 20;
  if (total >= kWorthASecondThread && std::thread::hardware_concurrency() >= 2) {
    const std::uint64_t half = total / 2 & ~std::uint64_t{kBlockBytes - 1};
    Scanner second(image, query, targets);
    std::thread other(
        [&] { scanRanges(second, cutRanges(ranges, half, true), done, std::function<void()>()); });
    scanRanges(first, cutRanges(ranges, half, false), done, report);
    other.join();
    Hits& hits = first.hits();
    hits.insert(hits.end(), second.hits().begin(), second.hits().end());
    return std::move(hits);
  }
#endif
  scanRanges(first, ranges, done, report);
  return std::move(first.hits());
}

}  // namespace

void forEachReference(std::span<const std::uint8_t> image, const RefsQuery& query,
                      const std::function<void(const Reference&)>& sink,
                      const RefsProgress& progress) {
  const TargetSet targets(query.targets);
  const std::vector<OffsetRange> ranges = searchedRanges(query, image.size());
  std::uint64_t total = 0;
  for (const OffsetRange& r : ranges) total += std::uint64_t{r.last} - r.first + 1;

  Hits hits;
  if (!targets.empty() && !query.kinds.empty()) {
    hits = scanAll(image, query, targets, ranges, total, progress);
  }
  if (progress) progress(total, total);

  // An instruction with two (xxx).W operands to one target is listed once.
  sortByTarget(hits);
  hits.erase(std::unique(hits.begin(), hits.end(),
                         [](const Hit& a, const Hit& b) {
                           return a.target == b.target && a.at == b.at && a.kind == b.kind;
                         }),
             hits.end());

  // One Reference, refilled: its text keeps its buffer from line to line.
  Reference ref;
  m68k::Decoder decoder;
  for (const Hit& hit : hits) {
    ref.at = hit.at;
    ref.kind = hit.kind;
    ref.target = hit.target;
    if (hit.kind != RefKind::AbsW && hit.kind != RefKind::Pc && hit.kind != RefKind::Branch) {
      ref.length = hit.kind == RefKind::Disp16 ? 2 : 4;
      ref.insn.clear();
    } else {
      auto insn = decoder.decode(image.subspan(hit.at), hit.at);
      if (!insn) continue;
      ref.length = insn->length;
      ref.insn = std::move(insn->text);
    }
    std::copy_n(image.begin() + hit.at, ref.length, ref.bytes.begin());
    sink(ref);
  }
}

std::vector<Reference> findReferences(std::span<const std::uint8_t> image, const RefsQuery& query,
                                      const RefsProgress& progress) {
  std::vector<Reference> refs;
  forEachReference(
      image, query, [&refs](const Reference& ref) { refs.push_back(ref); }, progress);
  return refs;
}

std::uint64_t countTargets(const std::vector<Reference>& refs) {
  std::uint64_t n = 0;
  for (std::size_t i = 0; i < refs.size(); ++i) {
    if (i == 0 || refs[i].target != refs[i - 1].target) ++n;
  }
  return n;
}

}  // namespace corvalis
