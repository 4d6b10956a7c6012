#pragma once

#include <QElapsedTimer>
#include <string>

#include "image/window_ops.h"

class QFileDialog;
class QLabel;
class QLineEdit;
class QProgressBar;
class QWidget;

namespace corvalis {

class ResultListLabel;
class UserDialogs;

// The controls the engine works on.
struct FormControls {
  QWidget* window = nullptr;
  ResultListLabel* resultList = nullptr;  // Label1
  QLabel* fileCaption = nullptr;          // Label2
  QLineEdit* address = nullptr;           // Edit1
  QLineEdit* depth = nullptr;             // Edit2
  QLineEdit* reach = nullptr;             // Edit3
  QProgressBar* progress = nullptr;       // ProgressBar1
  QFileDialog* fileDialog = nullptr;      // OpenDialog1
};

// The window operations on the real window. Label1 holds the result list;
// its changes are shown only when the user can see them (before a message,
// as the bar moves, at the end of a handler), not at every appended line: a
// run may append millions of them.
class FormWindowOps final : public WindowOps {
 public:
  FormWindowOps(const FormControls& controls, UserDialogs& dialogs);

  std::string resultList() override;
  void setResultList(std::string_view text) override;
  void appendToResultList(std::string_view text) override;
  void expectResultListGrowth(std::size_t bytes) override;
  void setFileCaption(std::string_view text) override;
  std::string addressText() override;
  std::string depthText() override;
  void setDepthText(std::string_view text) override;
  std::string reachText() override;
  void setReachText(std::string_view text) override;
  void setProgressMax(int max) override;
  void setProgressPosition(int position) override;
  void stillWorking() override;
  void showMessage(std::string_view text) override;
  void showError(std::string_view text) override;
  std::optional<std::filesystem::path> chooseFile() override;

  // Puts the list into Label1 if it changed since it was last shown.
  void showResultList();

 private:
  FormControls controls_;
  UserDialogs& dialogs_;
  bool listShown_ = true;
  QElapsedTimer sinceListShown_;
  int progressMax_ = 100;
};

}  // namespace corvalis
