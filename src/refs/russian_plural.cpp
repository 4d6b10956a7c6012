/*
 * Picks the word from the last two digits, testing 11 to 14 before the last digit alone: 111 gives
 * `many`, 121 `one`.
 */
#include "russian_plural.h"

namespace corvalis {

std::string_view russianPlural(std::uint64_t n, std::string_view one, std::string_view few,
                               std::string_view many) {
  const std::uint64_t tens = n % 100;
  const std::uint64_t units = n % 10;
  if (tens >= 11 && tens <= 14) return many;
  if (units == 1) return one;
  if (units >= 2 && units <= 4) return few;
  return many;
}

}  // namespace corvalis
