#pragma once

#include <QApplication>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <optional>

#include "image/search_state.h"
#include "ui/tform1.h"
#include "ui/user_dialogs.h"

namespace corvalis::testing {

// Answers for the user: records every box and page instead of showing it, and
// gives the file dialog a prepared answer.
class ScriptedDialogs : public UserDialogs {
 public:
  QStringList messages;
  QStringList errors;
  QStringList listAtBox;  // Label1's text as each box (message or error) opened
  QList<QUrl> openedPages;
  std::optional<QString> nextFile;

  void message(QWidget* owner, const QString& text) override {
    messages << text;
    recordList(owner);
  }
  void error(QWidget* owner, const QString& text) override {
    errors << text;
    recordList(owner);
  }
  std::optional<QString> chooseFile(QFileDialog& /*dialog*/) override { return nextFile; }
  void openUrl(const QUrl& address) override { openedPages << address; }

 private:
  void recordList(QWidget* owner) {
    if (const auto* form = qobject_cast<const TForm1*>(owner)) listAtBox << form->Label1->text();
  }
};

// The real window, shown and active, started in a fresh temporary folder.
struct ShownWindow {
  QTemporaryDir startFolder;
  SearchState state;
  ScriptedDialogs dialogs;
  TForm1 form{state, startFolder.path().toStdString(), dialogs};

  ShownWindow() {
    form.show();
    QApplication::setActiveWindow(&form);
    static_cast<void>(QTest::qWaitForWindowActive(&form));
  }
};

}  // namespace corvalis::testing
