#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "refs.h"
#include "scan_hits.h"
#include "target_set.h"

namespace corvalis {

// The reference search's one pass: at every candidate the target is computed
// from the raw words and looked up in the target set. Hits are recorded in
// order of offset, then kind; nothing is decoded here.
class Scanner {
 public:
  // The quick pass's block: 64 even offsets, one bit each.
  static constexpr std::uint64_t kBlockWords = 64;
  static constexpr std::uint64_t kBlockBytes = 2 * kBlockWords;

  Scanner(std::span<const std::uint8_t> image, const RefsQuery& query, const TargetSet& targets);

  // Visits the offsets first to last, both inside the image, in order;
  // successive calls go on where the last one stopped or further on.
  void scan(std::uint64_t first, std::uint64_t last);

  Hits& hits() { return hits_; }

 private:
  void block(std::uint64_t p0);
  static std::uint64_t packMarks(const std::uint8_t* marks);
  static void markInstructions(const std::uint16_t* w, std::uint32_t gates, std::uint8_t* marks);
  bool targetWithin(std::size_t& range, std::uint64_t p0, int reach) const;
  std::size_t firstRangeFrom(std::uint64_t from) const;
  bool absoluteShortReachable() const;
  void pointers(std::uint64_t p, std::uint32_t value);
  void displacement32(std::uint64_t p, std::uint32_t value);
  template <bool kChecked>
  void visitOdd(std::uint64_t p);
  template <bool kChecked>
  void visitEven(std::uint64_t p);
  std::uint64_t exactRelativeHits(std::uint64_t p0, const std::uint16_t* w, std::uint32_t gates);
  std::uint64_t exactPointerHits(std::uint64_t p0, const std::uint32_t* value,
                                 const std::uint8_t* marks, std::uint32_t gates) const;
  void moveWindow(std::uint64_t p0, const TargetSet::Dense& dense);
  template <bool kChecked, typename Lead>
  void instructionTargets(std::uint64_t p, const std::uint8_t* at, std::uint32_t w, unsigned bits,
                          std::uint64_t left, Lead&& lead) const;
  template <bool kChecked>
  void instruction(std::uint64_t p, const std::uint8_t* at, std::uint32_t w, unsigned bits,
                   std::uint64_t left);
  // Most targets fall outside the set's span: that test stays inline.
  [[gnu::always_inline]] void test(std::uint64_t target, std::uint64_t at, RefKind kind) {
    if (target - lo_ > span_) [[likely]]
      return;
    if (targets_.contains(target)) record(target, at, kind);
  }
  [[gnu::noinline]] void record(std::uint64_t target, std::uint64_t at, RefKind kind);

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
  bool dense_;  // the set's branch-free lookup can be used
  unsigned instructionMask_ = 0;
  std::uint32_t absoluteGates_ = 0;  // the quick tests that count in every block
  std::uint32_t relativeGates_ = 0;  // and those that count near a target only
  std::size_t nearRange_ = 0;        // see targetWithin
  std::size_t disp32Range_ = 0;
  // The set's bits for the offsets from windowBase_ on, where the relative
  // references of the block being scanned lead.
  static constexpr std::uint64_t kWindowBlocks = 4;
  static constexpr std::uint64_t kWindowOffsets = kWindowBlocks << 16;
  static constexpr std::uint64_t kNoWindow = 1;
  std::vector<std::uint64_t> window_;
  std::uint64_t windowBase_ = kNoWindow;
  Hits hits_;
};

}  // namespace corvalis
