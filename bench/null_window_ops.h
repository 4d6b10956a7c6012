#pragma once

#include <string>

#include "image/window_ops.h"

namespace corvalis::bench {

// A window that only keeps the list and the fields: what a run costs
// without any front end.
class NullWindowOps : public WindowOps {
 public:
  NullWindowOps(std::string address, std::string depth, std::string reach)
      : address_(std::move(address)), depth_(std::move(depth)), reach_(std::move(reach)) {}

  std::string resultList() override { return list_; }
  void setResultList(std::string_view text) override { list_.assign(text); }
  void appendToResultList(std::string_view text) override { list_.append(text); }
  void expectResultListGrowth(std::size_t bytes) override { list_.reserve(list_.size() + bytes); }
  void setFileCaption(std::string_view) override {}
  std::string addressText() override { return address_; }
  std::string depthText() override { return depth_; }
  void setDepthText(std::string_view text) override { depth_.assign(text); }
  std::string reachText() override { return reach_; }
  void setReachText(std::string_view text) override { reach_.assign(text); }
  void setProgressMax(int) override {}
  void setProgressPosition(int) override {}
  void showMessage(std::string_view) override {}
  std::optional<std::filesystem::path> chooseFile() override { return std::nullopt; }

 private:
  std::string list_;
  std::string address_;
  std::string depth_;
  std::string reach_;
};

}  // namespace corvalis::bench
