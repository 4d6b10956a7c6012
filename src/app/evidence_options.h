#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "refs/refs.h"

namespace corvalis {

// --entry, --entries and --map as typed: where the code starts, for the
// analysis that tells code from data.
struct EvidenceOptions {
  std::vector<std::string> entries;
  std::optional<std::string> entriesFile;
  std::optional<std::string> map;
  bool given() const { return !entries.empty() || entriesFile || map; }
};

// What the analysis knows of one image: it marks each reference found
// there with where it stands and whether it is sure.
class Evidence {
 public:
  // The evidence the options ask for, or the message (Russian) refusing
  // them. This is the one place the analysis is plugged in; until it is,
  // giving any of the options is refused.
  static std::variant<Evidence, std::string> fromOptions(const EvidenceOptions& options,
                                                         std::span<const std::uint8_t> image,
                                                         std::uint32_t base);

  // Sets `where` and `sure` of every reference; without the analysis they
  // stay as the search left them.
  void mark(std::vector<Reference>& refs) const;
};

}  // namespace corvalis
