#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "layouts/layout.h"
#include "m68k/code_map.h"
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
  // The code analysis of `image` (which must outlive the evidence) from the
  // options' seeds or map, or the message (Russian) refusing them.
  // A layout's own entry point seeds the analysis beside the options', and
  // its relocations make its unrelocated longs unsure.
  static std::variant<Evidence, std::string> fromOptions(const EvidenceOptions& options,
                                                         std::span<const std::uint8_t> image,
                                                         std::uint32_t base,
                                                         const Layout* layout = nullptr);

  // Sets `where` and `sure` of every reference.
  void mark(std::vector<Reference>& refs) const;
  const m68k::CodeMap& map() const { return *map_; }

 private:
  std::span<const std::uint8_t> image_;
  std::shared_ptr<const m68k::CodeMap> map_;
  bool relocated_ = false;
};

}  // namespace corvalis
