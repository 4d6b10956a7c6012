#pragma once

#include <cstdint>

#include "image/big_buffer.h"
#include "refs.h"

namespace corvalis {

// A raw hit of the scan: a reference of `kind` stored at `at` leading to
// `target`, before its instruction (if any) is decoded.
struct Hit {
  std::uint32_t target;
  std::uint32_t at;
  RefKind kind;
};

using Hits = BigVector<Hit>;

}  // namespace corvalis
