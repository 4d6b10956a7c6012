#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <vector>

#include "refs/refs.h"

namespace corvalis::testing {

// A reference as the naive search states it.
struct NaiveRef {
  std::uint32_t target;
  std::uint32_t at;
  RefKind kind;
  bool operator==(const NaiveRef&) const = default;
};

// For test failures: "pc at 3A to 38".
void PrintTo(const NaiveRef& ref, std::ostream* out);

// The references to `query.targets`, target by target: every offset of
// every range as given, each tried against every searched position by the
// definition of each kind. Instructions are read by Capstone with every
// operand's details, padded past the image's end so that one needing more
// bytes than are left shows it. A disp16 or disp32 value that is the
// displacement word of a pc or branch reference listed to the same target
// is that reference, and listed once, as it. Slow on purpose: small images
// only.
std::vector<NaiveRef> naiveReferences(std::span<const std::uint8_t> image, const RefsQuery& query);

}  // namespace corvalis::testing
