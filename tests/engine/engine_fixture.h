#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "image/search_state.h"
#include "image/user_error.h"
#include "recording_window_ops.h"
#include "search/searches.h"
#include "temp_dir.h"
#include "test_files.h"

namespace engine_test {

inline const std::string kHeader = "Указатели:";
inline const std::string kNothingFound = "Указателей не найдено!";
inline const std::string kDepthClamped = "Большой разброс!";
inline const std::string kOddTarget = "Не чётный указатель!";

inline std::string found(int count) {
  return "Найдено указателей: " + std::to_string(count);
}

// The result list as the window shows it: the header, then each line (each
// line brings its own leading LF).
inline std::string listOf(const std::vector<std::string>& lines) {
  std::string text = kHeader;
  for (const auto& line : lines) text += line;
  return text;
}

using corvalis::testing::readFile;
using corvalis::testing::TempDir;
using corvalis::testing::writeFile;

// Bytes placed into an otherwise uniform image.
struct Patch {
  std::size_t at;
  std::vector<std::uint8_t> bytes;
};

struct Image {
  std::size_t size = 0;
  std::uint8_t fill = 0;
  std::vector<Patch> patches{};

  std::string bytes() const {
    std::string out(size, static_cast<char>(fill));
    for (const auto& patch : patches) {
      for (std::size_t i = 0; i < patch.bytes.size(); ++i) {
        out.at(patch.at + i) = static_cast<char>(patch.bytes[i]);
      }
    }
    return out;
  }
};

// One search run and everything it must leave behind. Lines are given whole,
// each with its leading LF; messages in the order they are shown.
struct SearchCase {
  std::string name{};
  corvalis::SearchKind kind{};
  Image image{};
  std::string address{};
  std::vector<std::string> lines{};
  std::vector<std::string> messages{};
  std::optional<int> max{};  // ProgressBar1's Max after the run; unchecked when empty
  int position = 0;          // ProgressBar1's final Position
  std::string depth = "40";
  std::string reach = "18";
  std::optional<std::string> depthAfter{};  // Edit2 after the run, when it must change
  std::optional<std::string> reachAfter{};  // Edit3 after the run, when it must change
  bool userError = false;                   // the run ends with UserError
};

inline std::ostream& operator<<(std::ostream& out, const SearchCase& c) {
  return out << c.name;
}

inline std::string caseName(const ::testing::TestParamInfo<SearchCase>& info) {
  return info.param.name;
}

// An image file on disk, chosen as the search state's file, and the window.
class EngineTest : public ::testing::Test {
 protected:
  std::filesystem::path useImage(const std::string& bytes, const std::string& name = "rom.bin") {
    const auto path = dir_.path() / name;
    writeFile(path, bytes);
    state_.RomFileName = path;
    return path;
  }

  corvalis::RunOutcome run(corvalis::SearchKind kind) {
    return corvalis::runSearch(kind, state_, ops_);
  }

  TempDir dir_;
  corvalis::SearchState state_;
  corvalis::testing::RecordingWindowOps ops_;
};

class SearchTable : public EngineTest, public ::testing::WithParamInterface<SearchCase> {
 protected:
  void runCase(const SearchCase& c) {
    const std::string bytes = c.image.bytes();
    const auto path = useImage(bytes);
    ops_.address = c.address;
    ops_.depth = c.depth;
    ops_.reach = c.reach;
    // Left over from an earlier run.
    ops_.list = listOf({"\n$ 0000DEAD  (DE AD)"});
    ops_.progressMax = 0x7777;
    ops_.progressPosition = 7;

    if (c.userError) {
      EXPECT_THROW(run(c.kind), corvalis::UserError);
    } else {
      const corvalis::RunOutcome outcome = run(c.kind);
      EXPECT_TRUE(outcome.completed);
      EXPECT_EQ(outcome.matches, static_cast<std::int32_t>(c.lines.size()));
    }
    EXPECT_EQ(ops_.list, listOf(c.lines));
    EXPECT_EQ(ops_.messages, c.messages);
    if (!c.userError) {
      if (c.max) {
        EXPECT_EQ(ops_.progressMax, *c.max);
      }
      EXPECT_EQ(ops_.progressPosition, c.position);
    }
    EXPECT_EQ(ops_.depth, c.depthAfter.value_or(c.depth));
    EXPECT_EQ(ops_.reach, c.reachAfter.value_or(c.reach));
    EXPECT_TRUE(readFile(path) == bytes) << "the image file was changed";
  }
};

}  // namespace engine_test
