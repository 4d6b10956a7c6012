#include "user_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>
#include <utility>

#include "page_opener.h"

namespace corvalis {

namespace {

void showBox(QWidget* owner, const QString& text, QMessageBox::Icon icon) {
  QMessageBox box(icon, QStringLiteral("Corvalis"), text, QMessageBox::Ok, owner);
  // File names and field texts reach these boxes: never read them as markup.
  box.setTextFormat(Qt::PlainText);
  // Addresses, paths and counts are worth copying.
  box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  box.exec();
}

}  // namespace

void UserDialogs::message(QWidget* owner, const QString& text) {
  showBox(owner, text, QMessageBox::NoIcon);
}

void UserDialogs::error(QWidget* owner, const QString& text) {
  showBox(owner, text, QMessageBox::Critical);
}

std::optional<QString> UserDialogs::chooseFile(QFileDialog& dialog) {
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  return files.front();
}

void UserDialogs::openUrl(QWidget* owner, const QUrl& address, std::function<void()> notOpened) {
  openPage(address, owner, std::move(notOpened));
}

}  // namespace corvalis
