#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "find_process.h"
#include "image/search_state.h"
#include "recording_window_ops.h"
#include "search/searches.h"
#include "temp_dir.h"
#include "test_files.h"

namespace robustness {

namespace fs = std::filesystem;

inline constexpr const auto& kAllKinds = corvalis::kAllSearchKinds;

inline const std::string kHeader = "Указатели:";
inline const std::string kNothingFound = "Указателей не найдено!";

using corvalis::testing::makeSparseFile;
using corvalis::testing::readFile;
using corvalis::testing::TempDir;
using corvalis::testing::writeFile;

// What a search run left in the window, and the error that ended it, if any.
struct WindowRun {
  corvalis::testing::RecordingWindowOps ops;
  corvalis::SearchState state;
  corvalis::RunOutcome outcome;
  std::optional<std::string> error;  // UserError's text
};

struct Fields {
  std::string address = "0";
  std::string depth = "40";
  std::string reach = "18";
};

// Names parameterised cases after their `name`.
template <typename Case>
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

// One run of `kind` on `image` (empty: no file chosen) through the engine,
// the list holding a stale line beforehand so that a reset shows.
WindowRun runInWindow(corvalis::SearchKind kind, const fs::path& image, const Fields& fields);

using CliRun = corvalis::testing::FindRun;

// Runs the built corvalis-find with `args`; its stdout and stderr go through
// files in `scratch`.
inline CliRun runFind(const std::vector<std::string>& args, const fs::path& scratch) {
  return corvalis::testing::runCorvalisFind(args, scratch);
}

// The last line of a text that ends in LF, without the LF.
std::string lastLine(const std::string& text);

// Files in `folder` whose names start with `stem` followed by a dot: what an
// interrupted save would leave behind.
std::vector<std::string> leftoversOf(const fs::path& folder, const std::string& stem);

}  // namespace robustness
