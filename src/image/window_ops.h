#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvalis {

// Everything the engine does to the window goes through this class, named
// after the controls it touches. The Qt window, the command line and the
// tests each supply their own. All texts are UTF-8.
class WindowOps {
 public:
  virtual ~WindowOps() = default;

  // Label1: the result list.
  virtual std::string resultList() = 0;
  virtual void setResultList(std::string_view text) = 0;
  // Adds text to the end of the list.
  virtual void appendToResultList(std::string_view text) = 0;
  // Says that about `bytes` more are about to be appended, so a long list
  // can be made room for once.
  virtual void expectResultListGrowth(std::size_t bytes) { static_cast<void>(bytes); }

  // Label2: the chosen file's name as shown.
  virtual void setFileCaption(std::string_view text) = 0;

  // Edit1, Edit2, Edit3.
  virtual std::string addressText() = 0;
  virtual std::string depthText() = 0;
  virtual void setDepthText(std::string_view text) = 0;
  virtual std::string reachText() = 0;
  virtual void setReachText(std::string_view text) = 0;

  // ProgressBar1. The engine keeps 0 <= position <= max and max >= 0.
  virtual void setProgressMax(int max) = 0;
  virtual void setProgressPosition(int position) = 0;

  // Called now and then while a large image loads, so the window can
  // repaint meanwhile.
  virtual void stillWorking() {}

  // A modal message with one OK button; returns once it is closed.
  virtual void showMessage(std::string_view text) = 0;
  // The same for an error the user should fix; a window marks it as one.
  virtual void showError(std::string_view text) { showMessage(text); }

  // OpenDialog1: the full path the user confirmed, or nothing on cancel.
  virtual std::optional<std::filesystem::path> chooseFile() = 0;
};

}  // namespace corvalis
