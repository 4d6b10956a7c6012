#pragma once

#include <string>
#include <string_view>

#include "big_buffer.h"
#include "window_ops.h"

namespace corvalis {

// A window without widgets: the result list and the three fields kept as
// text, for the front ends that have no screen (the command line, the
// benchmarks). There is no file to choose and no caption to show; what
// becomes of messages and progress is the subclass's business.
class TextWindowOps : public WindowOps {
 public:
  TextWindowOps(std::string address, std::string depth, std::string reach)
      : address_(std::move(address)), depth_(std::move(depth)), reach_(std::move(reach)) {}

  std::string_view list() const { return list_; }

  std::string resultList() override { return std::string(list_); }
  void setResultList(std::string_view text) override { list_.assign(text); }
  void appendToResultList(std::string_view text) override { list_.append(text); }
  void expectResultListGrowth(std::size_t bytes) override { list_.reserve(list_.size() + bytes); }
  void setFileCaption(std::string_view) override {}
  std::string addressText() override { return address_; }
  std::string depthText() override { return depth_; }
  void setDepthText(std::string_view text) override { depth_.assign(text); }
  std::string reachText() override { return reach_; }
  void setReachText(std::string_view text) override { reach_.assign(text); }
  std::optional<std::filesystem::path> chooseFile() override { return std::nullopt; }

 private:
  // A list of a million lines is tens of MiB: kept in huge pages.
  std::basic_string<char, std::char_traits<char>, BigBufferAllocator<char>> list_;
  std::string address_;
  std::string depth_;
  std::string reach_;
};

}  // namespace corvalis
