#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "image/text_window_ops.h"

namespace corvalis {

// The window as the command line plays it: the fields come from the
// arguments, every message becomes a line on stderr, the list is kept for
// stdout, and progress shows on stderr when it is a terminal and the run
// takes more than a moment.
class CliWindowOps : public TextWindowOps {
 public:
  CliWindowOps(std::string address, std::string depth, std::string reach, std::FILE* messages);

  void setProgressMax(int max) override { max_ = max; }
  void setProgressPosition(int position) override;
  void showMessage(std::string_view text) override;

  // Prints a line on stderr, clearing the progress first.
  void printLine(std::string_view text);
  // Removes the progress from the terminal.
  void clearProgress();

 private:
  std::FILE* messages_;
  bool terminal_;
  bool progressShown_ = false;
  int max_ = 100;
  std::chrono::steady_clock::time_point started_;
};

}  // namespace corvalis
