#include "evidence_options.h"

namespace corvalis {

std::variant<Evidence, std::string> Evidence::fromOptions(const EvidenceOptions& options,
                                                          std::span<const std::uint8_t> /*image*/,
                                                          std::uint32_t /*base*/) {
  if (options.given()) {
    return std::string(
        "Параметры --entry, --entries и --map пока не поддерживаются: "
        "анализ кода ещё не подключён");
  }
  return Evidence();
}

void Evidence::mark(std::vector<Reference>& /*refs*/) const {}

}  // namespace corvalis
