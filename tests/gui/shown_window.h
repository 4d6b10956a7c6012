#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <optional>
#include <utility>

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
  // Tells the window that no browser took the last page, when called.
  std::function<void()> pageNotOpened;
  std::function<void()> whileMessageShows;
  std::optional<QString> nextFile;
  // When set, the real dialog runs instead, and this is typed into its file
  // name field followed by Return.
  std::optional<QString> typedIntoDialog;
  QStringList dialogFolders;  // the folder the dialog was in, each time

  void message(QWidget* owner, const QString& text) override {
    messages << text;
    recordList(owner);
    if (whileMessageShows) whileMessageShows();
  }
  void error(QWidget* owner, const QString& text) override {
    errors << text;
    recordList(owner);
  }
  std::optional<QString> chooseFile(QFileDialog& dialog) override {
    dialogFolders << dialog.directory().absolutePath();
    if (!typedIntoDialog) return nextFile;
    QTimer::singleShot(0, &dialog, [&dialog, typed = *typedIntoDialog] {
      // Typed at a person's pace: the dialog's file list fills in meanwhile.
      auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      QTest::keyClicks(name, typed, Qt::NoModifier, 20);
      QTest::keyClick(name, Qt::Key_Return);
    });
    // Should the dialog refuse the path, the test fails instead of waiting.
    QTimer::singleShot(10000, &dialog, &QDialog::reject);
    return UserDialogs::chooseFile(dialog);
  }
  void openUrl(QWidget* /*owner*/, const QUrl& address, std::function<void()> notOpened) override {
    openedPages << address;
    pageNotOpened = std::move(notOpened);
  }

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
