#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace corvalis::testing {

// What corvalis-find printed and how it exited.
struct FindRun {
  std::string out;
  std::string err;
  int code = -1;  // -1: killed by a signal or not started
};

// Runs the built corvalis-find with `args` and no standard input; its stdout
// and stderr go through files in `scratch`, removed afterwards.
FindRun runCorvalisFind(const std::vector<std::string>& args, const std::filesystem::path& scratch);

}  // namespace corvalis::testing
