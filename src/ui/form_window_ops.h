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

// The window operations on the real window. The result list is kept as text
// here and put into Label1 only when the user can see it change (before a
// message, as the bar moves, at the end of a handler), not at every appended
// line: a run may append 100 000 of them.
class FormWindowOps final : public WindowOps {
 public:
  FormWindowOps(const FormControls& controls, UserDialogs& dialogs);

  std::string resultList() override;
  void setResultList(std::string_view text) override;
  void appendToResultList(std::string_view text) override;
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
  std::string list_;
  bool listShown_ = true;
  QElapsedTimer sinceListShown_;
  int progressMax_ = 100;
};

}  // namespace corvalis
