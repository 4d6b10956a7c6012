#pragma once

#include <emscripten/val.h>

#include <optional>
#include <string>

#include "image/window_ops.h"

namespace corvalis::web {

// The window as the web page plays it. The result list and the three fields
// live here, in the worker, for the length of a run; every change the page
// must show (messages, the bar, a field the run rewrites, the file's
// caption) goes to the page object's methods of the same names at once.
class PageWindowOps : public WindowOps {
 public:
  explicit PageWindowOps(emscripten::val page);

  // The field texts a run starts with: the page sends them with the button.
  void setFields(std::string address, std::string depth, std::string reach);
  // The path the next chooseFile() returns, as the page picked it.
  void offerFile(std::string path) { offered_ = std::move(path); }
  const std::string& list() const { return list_; }
  // Counts every change to the list, so the page is sent only a new one.
  unsigned listVersion() const { return listVersion_; }

  std::string resultList() override { return list_; }
  void setResultList(std::string_view text) override;
  void appendToResultList(std::string_view text) override;
  void expectResultListGrowth(std::size_t bytes) override { list_.reserve(list_.size() + bytes); }
  void setFileCaption(std::string_view text) override;
  std::string addressText() override { return address_; }
  std::string depthText() override { return depth_; }
  void setDepthText(std::string_view text) override;
  std::string reachText() override { return reach_; }
  void setReachText(std::string_view text) override;
  void setProgressMax(int max) override;
  void setProgressPosition(int position) override;
  void showMessage(std::string_view text) override;
  std::optional<std::filesystem::path> chooseFile() override;

 private:
  emscripten::val page_;
  std::string list_;
  unsigned listVersion_ = 0;
  std::string address_;
  std::string depth_;
  std::string reach_;
  std::optional<std::string> offered_;
};

}  // namespace corvalis::web
