#include "open_dialog.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QEvent>
#include <QFileDialog>
#include <QTimer>

namespace corvalis {

namespace {

// Keeps the completion lists of a dialog hidden while the dialog is.
class CompletionCloser : public QObject {
 public:
  explicit CompletionCloser(QFileDialog* dialog) : QObject(dialog), dialog_(dialog) {
    connect(dialog, &QDialog::finished, this, &CompletionCloser::hideLists);
    for (QCompleter* completer : dialog->findChildren<QCompleter*>()) {
      completer->popup()->installEventFilter(this);
    }
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The list may come back after the dialog closed (its model fills in
    // later); it is put away on the next turn of the event loop.
    if (event->type() == QEvent::Show && !dialog_->isVisible()) {
      QTimer::singleShot(0, this, &CompletionCloser::hideLists);
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  void hideLists() {
    if (dialog_->isVisible()) return;
    for (QCompleter* completer : dialog_->findChildren<QCompleter*>()) {
      completer->popup()->hide();
    }
  }

  QFileDialog* dialog_;
};

}  // namespace

QFileDialog* makeOpenDialog(QWidget* parent) {
  auto* dialog = new QFileDialog(parent);
  dialog->setObjectName(QStringLiteral("OpenDialog1"));
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  new CompletionCloser(dialog);
  return dialog;
}

}  // namespace corvalis
