// The names of the reference kinds, as every front end and output writes them.

#include <array>

#include "refs.h"

namespace corvalis {

namespace {

constexpr std::array<std::string_view, kRefKindCount> kNames = {"abs32",  "abs24",  "absw",  "pc",
                                                                "branch", "disp16", "disp32"};

}  // namespace

std::string_view refKindName(RefKind kind) {
  return kNames[static_cast<std::size_t>(kind)];
}

std::optional<RefKind> refKindFromName(std::string_view name) {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == name) return static_cast<RefKind>(i);
  }
  return std::nullopt;
}

}  // namespace corvalis
