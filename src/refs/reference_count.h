#pragma once

#include <cstdint>

namespace corvalis {

// Counts the different targets of references passed in the search's order
// (by target): a new target is one that differs from the last. Counts of
// consecutive pieces join into the count of the whole, a target whose
// references run over a seam counted once.
class TargetCounter {
 public:
  void add(std::uint32_t target) {
    if (references_ == 0) first_ = target;
    if (references_ == 0 || target != last_) ++targets_;
    last_ = target;
    ++references_;
  }
  void join(const TargetCounter& next) {
    if (next.references_ == 0) return;
    if (references_ == 0) {
      *this = next;
      return;
    }
    targets_ += next.targets_ - (next.first_ == last_ ? 1 : 0);
    references_ += next.references_;
    last_ = next.last_;
  }
  std::uint64_t references() const { return references_; }
  std::uint64_t targets() const { return targets_; }

 private:
  std::uint64_t references_ = 0;
  std::uint64_t targets_ = 0;
  std::uint32_t first_ = 0;
  std::uint32_t last_ = 0;
};

}  // namespace corvalis
