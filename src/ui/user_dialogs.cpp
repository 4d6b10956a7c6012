#include "user_dialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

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

bool UserDialogs::openUrl(const QUrl& address) {
  return QDesktopServices::openUrl(address);
}

}  // namespace corvalis
