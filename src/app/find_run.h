#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "image/program_facts.h"

namespace corvalis {

// What corvalis-find was asked, as parsed from its arguments.
struct FindArguments {
  std::string search{};
  std::string file{};
  std::string address{};
  std::string depth{kStartDepthText};
  std::string reach{kStartReachText};
  std::optional<std::string> save{};
};

inline constexpr int kExitFound = 0;
inline constexpr int kExitNothingFound = 1;
inline constexpr int kExitRefusedOrFailed = 2;

// One search as the window would run it: the list on `out`, every message
// on `messages`. Returns the exit code. Whatever goes wrong ends as one
// message line and kExitRefusedOrFailed, never as an escaping exception.
int runFind(const FindArguments& args, std::FILE* out, std::FILE* messages);

}  // namespace corvalis
