#pragma once

// The product's searches against the literal, pass-by-pass ones: lines,
// messages, fields, bar, outcome and errors. The literal searches share the
// product's PrepareSearch, its conversions (StrToInt, IntToHex, IntToStr) and
// its texts, so a fault in loading the image, in reading a field or in a
// message shows on both sides alike and passes here: the engine's table tests
// (tests/engine) are the only guard of those.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "image/search_state.h"
#include "recording_window_ops.h"
#include "search/searches.h"
#include "temp_dir.h"

namespace corvalis::differential {

inline constexpr const auto& kAllKinds = kAllSearchKinds;

// An image written to a file of its own for the length of a test: the
// searches load their image from the chosen file.
class ImageFile {
 public:
  explicit ImageFile(const std::vector<std::uint8_t>& bytes);
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::int64_t size() const { return size_; }

 private:
  testing::TempDir dir_;
  std::filesystem::path path_;
  std::int64_t size_;
};

// The three input fields as the user left them before pressing a button.
struct Fields {
  std::string address;
  std::string depth = "40";
  std::string reach = "18";
};

inline constexpr const char* kDepthTexts[] = {"", "0", "1", "2", "7", "40", "-5", "2147483647"};
inline constexpr const char* kReachTexts[] = {"",   "0",    "1",        "18",
                                              "21", "FFFF", "7FFFFFFF", "80000000"};

// Two windows and two search states side by side: one for the product, one
// for the literal searches. They live across runs, so what a run leaves in
// the fields is what the next one reads.
class RunPair {
 public:
  RunPair(const std::filesystem::path& image, const Fields& fields);

  // Runs `kind` once through each and reports every difference as a test
  // failure. Returns whether the two runs agreed.
  bool run(SearchKind kind, const std::string& label);

  testing::RecordingWindowOps productOps;
  testing::RecordingWindowOps literalOps;
  SearchState productState;
  SearchState literalState;
};

// One run of `kind` on fresh windows with these fields. `image` empty means
// no file chosen.
bool expectSameRun(SearchKind kind, const std::filesystem::path& image, const Fields& fields,
                   const std::string& label);

// Counts disagreements across a loop of cases and stops the test once
// enough have been reported to show the fault.
class MismatchBudget {
 public:
  // False once the budget is spent: the loop should stop.
  bool record(bool same);

 private:
  int mismatches_ = 0;
};

std::string hexText(std::int64_t value);

}  // namespace corvalis::differential
