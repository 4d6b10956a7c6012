#pragma once

#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>

#include "form_window_ops.h"
#include "image/search_state.h"
#include "search/searches.h"
#include "ui_tform1.h"

class QFileDialog;

namespace corvalis {

class UserDialogs;

// The main window. Its controls come from tform1.ui under the names the
// handlers use; the handlers only hand the work to the engine.
class TForm1 : public QWidget, public Ui::TForm1 {
  Q_OBJECT

 public:
  // `state` and `dialogs` outlive the window. "Point.txt" goes to
  // `startFolder` until an image is chosen.
  TForm1(SearchState& state, std::filesystem::path startFolder, UserDialogs& dialogs,
         QWidget* parent = nullptr);
  ~TForm1() override;

  QFileDialog* OpenDialog1 = nullptr;

  void Button1Click();
  void Edit1KeyPress(char16_t& Key);
  void Button2Click();
  void Button3Click();
  void FormCanResize(int& NewWidth, int& NewHeight, bool& Resize);
  void Button4Click();
  void Label4Click();
  void Label4MouseMove(Qt::KeyboardModifiers Shift, int X, int Y);
  void Label4MouseLeave();
  void Button5Click();
  void Button6Click();
  void Button7Click();
  void Edit2KeyPress(char16_t& Key);
  void Button8Click();
  void Button9Click();
  void Button10Click();
  void Edit3KeyPress(char16_t& Key);
  void Label10Click();
  void Label10MouseMove(Qt::KeyboardModifiers Shift, int X, int Y);
  void Label10MouseLeave();

  // A file dropped onto the window is chosen as Button2's dialog would.
  void fileDropped(const QString& path);

 private:
  void setUpWindow();
  void bindEvents();
  // Runs a handler's work; an error ends it and is shown in an error box.
  void guarded(const std::function<void()>& work);
  void search(SearchKind kind);
  void fieldKey(char16_t& key, bool accepted);
  void setLinkUnderline(QLabel& link, bool underline);
  void openPage(const std::string& address);
  void showPageNotice();
  // Label2 shows the chosen path shortened; its tooltip shows it whole.
  void showChosenPathTip();

  SearchState& state_;
  std::filesystem::path startFolder_;
  UserDialogs& dialogs_;
  std::unique_ptr<FormWindowOps> ops_;
  bool busy_ = false;   // a handler is running; drops and notices wait for it
  QString pageNotice_;  // a page no browser took, to be told
};

}  // namespace corvalis
