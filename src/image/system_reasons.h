#pragma once

#include <string>

namespace corvalis {

// The reason the system gave (an errno value), in the user's words, for a
// file that could not be opened or read.
std::string readFailureReason(int error);

// The same for a file that could not be written.
std::string writeFailureReason(int error);

}  // namespace corvalis
