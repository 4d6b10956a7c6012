#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "refs/refs.h"

namespace corvalis {

// A stretch of one byte value: start and end inclusive.
struct FreeRun {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::uint8_t byte = 0;
  std::uint64_t length() const { return std::uint64_t{end} - start + 1; }
  bool operator==(const FreeRun&) const = default;
};

struct FreeOptions {
  std::vector<std::uint8_t> fills = {0x00, 0xFF};
  std::uint64_t min = 0x100;
  std::vector<OffsetRange> within;  // empty: the whole image
};

// How far before a run a referenced place makes the run give up its first
// bytes to the object there.
inline constexpr std::uint32_t kFreeLookBack = 0x100;
// The alignment a run's start is then moved up to.
inline constexpr std::uint32_t kFreeStartAlign = 0x10;

// The runs of one of `options.fills` at least `options.min` bytes long,
// inside `options.within`, in order.
std::vector<FreeRun> fillRuns(std::span<const std::uint8_t> image, const FreeOptions& options);

// The targets whose references decide what of `runs` is free: each run with
// the kFreeLookBack bytes before it.
std::vector<OffsetRange> freeSearchTargets(const std::vector<FreeRun>& runs);

// Whether a reference says nothing about the runs: a self-relative value
// standing in the run it leads into (every 00 00 word leads to itself), or
// a value inside reached code that is no operand.
bool ignoredForFreeSpace(const Reference& ref, const std::vector<FreeRun>& runs);

// The free part of each run, given the references into freeSearchTargets:
// - a referenced place in a run ends its free part just before it, for the
//   object there has no known size;
// - a referenced place in the kFreeLookBack bytes before a run makes it
//   start at the next multiple of kFreeStartAlign after its first byte, so
//   that the object's terminator and padding stay with it;
// - what is left must still be at least `min` bytes long.
std::vector<FreeRun> cutFreeRuns(const std::vector<FreeRun>& runs,
                                 const std::vector<Reference>& refs, std::uint64_t min);

}  // namespace corvalis
