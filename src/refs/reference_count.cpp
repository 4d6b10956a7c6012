// How many references a run found, to how many targets, and its last message.

#include "reference_count.h"

#include <string>

#include "refs.h"
#include "russian_plural.h"

namespace corvalis {

std::uint64_t countTargets(const std::vector<Reference>& refs) {
  TargetCounter counter;
  for (const Reference& ref : refs) counter.add(ref.target);
  return counter.targets();
}

std::string referenceCountMessage(std::uint64_t references, std::uint64_t targets) {
  std::string text = std::to_string(references);
  text.append(" ").append(russianPlural(references, "ссылка", "ссылки", "ссылок"));
  text.append(" на ").append(std::to_string(targets)).append(" ");
  text.append(russianPlural(targets, "адрес", "адреса", "адресов"));
  return text;
}

}  // namespace corvalis
