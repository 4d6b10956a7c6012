#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "refs/refs.h"

namespace corvalis {

// Bytes to write at an offset of the new image.
struct ByteEdit {
  std::uint64_t at = 0;
  std::uint8_t length = 0;
  std::array<std::uint8_t, 4> bytes{};
};

// The edits that make `ref`, standing at `newAt` in the new image, lead to
// `newTarget` instead of `ref.target`, with the instruction or value
// otherwise unchanged; or why it cannot (Russian): a displacement out of
// reach, an address that no longer fits, a short branch that would need
// to grow. `base` is the 68000 address of offset 0, as for the search.
std::variant<std::vector<ByteEdit>, std::string> rewriteReference(const Reference& ref,
                                                                  std::uint64_t newAt,
                                                                  std::uint64_t newTarget,
                                                                  std::uint32_t base);

// Whether a kind is measured from where it stands: moved together with its
// target, it needs no change.
bool isRelativeKind(RefKind kind);

}  // namespace corvalis
