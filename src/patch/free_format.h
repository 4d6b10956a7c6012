#pragma once

#include <string>
#include <vector>

#include "free_space.h"
#include "refs/refs_format.h"

namespace corvalis {

// Free runs in text, JSON lines or CSV: start, end (inclusive), length and
// byte; integers in JSON lines, hexadecimal in text and CSV.
std::string formatFreeRuns(const std::vector<FreeRun>& runs, RefsFormat format);

}  // namespace corvalis
