#pragma once

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class QFileDialog;
class QWidget;

namespace corvalis {

// The modal boxes, the file dialog and the browser: everything the window
// hands over to the desktop. Tests replace it to answer without a user.
class UserDialogs {
 public:
  virtual ~UserDialogs() = default;

  // A box with the text and one OK button; returns once it is closed. Its
  // text can be selected and copied.
  virtual void message(QWidget* owner, const QString& text);
  // The same with the error icon.
  virtual void error(QWidget* owner, const QString& text);
  // Runs the dialog; the confirmed file's full path, or nothing on cancel.
  virtual std::optional<QString> chooseFile(QFileDialog& dialog);
  // Hands a web page to the default browser. Should none take it,
  // `notOpened` runs later on the event loop, while `owner` lives.
  virtual void openUrl(QWidget* owner, const QUrl& address, std::function<void()> notOpened);
};

}  // namespace corvalis
