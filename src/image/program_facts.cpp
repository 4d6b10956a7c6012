/*
 * Returns CORVALIS_VERSION, which the build has to define.
 */
#include "program_facts.h"

namespace corvalis {

std::string_view programVersion() {
  return CORVALIS_VERSION;
}

}  // namespace corvalis
