#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "image/big_buffer.h"
#include "image/window_ops.h"

namespace corvalis {

// The window as the command line plays it: the fields come from the
// arguments, every message becomes a line on stderr, the list is kept for
// stdout, and progress shows on stderr when it is a terminal and the run
// takes more than a moment.
class CliWindowOps : public WindowOps {
 public:
  CliWindowOps(std::string address, std::string depth, std::string reach, std::FILE* messages);

  std::string resultList() override { return std::string(list_); }
  std::string_view list() const { return list_; }
  void setResultList(std::string_view text) override { list_.assign(text); }
  void appendToResultList(std::string_view text) override { list_.append(text); }
  void expectResultListGrowth(std::size_t bytes) override { list_.reserve(list_.size() + bytes); }
  void setFileCaption(std::string_view) override {}
  std::string addressText() override { return address_; }
  std::string depthText() override { return depth_; }
  void setDepthText(std::string_view text) override { depth_.assign(text); }
  std::string reachText() override { return reach_; }
  void setReachText(std::string_view text) override { reach_.assign(text); }
  void setProgressMax(int max) override { max_ = max; }
  void setProgressPosition(int position) override;
  void showMessage(std::string_view text) override;
  std::optional<std::filesystem::path> chooseFile() override { return std::nullopt; }

  // Prints a line on stderr, clearing the progress first.
  void printLine(std::string_view text);
  // Removes the progress from the terminal.
  void clearProgress();

 private:
  // A list of a million lines is tens of MiB: kept in huge pages.
  std::basic_string<char, std::char_traits<char>, BigBufferAllocator<char>> list_;
  std::string address_;
  std::string depth_;
  std::string reach_;
  std::FILE* messages_;
  bool terminal_;
  bool progressShown_ = false;
  int max_ = 100;
  std::chrono::steady_clock::time_point started_;
};

}  // namespace corvalis
