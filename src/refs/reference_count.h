#pragma once

#include <cstdint>

namespace corvalis {

// Counts the different targets of references passed in the search's order
// (by target): a new target is one that differs from the last.
class TargetCounter {
 public:
  void add(std::uint32_t target) {
    if (references_ == 0 || target != last_) ++targets_;
    last_ = target;
    ++references_;
  }
  std::uint64_t references() const { return references_; }
  std::uint64_t targets() const { return targets_; }

 private:
  std::uint64_t references_ = 0;
  std::uint64_t targets_ = 0;
  std::uint32_t last_ = 0;
};

}  // namespace corvalis
