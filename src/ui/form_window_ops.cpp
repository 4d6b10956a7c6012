#include "form_window_ops.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <algorithm>

#include "image/user_error.h"
#include "result_list_label.h"
#include "user_dialogs.h"

namespace corvalis {

namespace {

QString toQt(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// While a run moves the bar, the list is shown at most this often.
constexpr qint64 kListRefreshMs = 250;

}  // namespace

FormWindowOps::FormWindowOps(const FormControls& controls, UserDialogs& dialogs)
    : controls_(controls), dialogs_(dialogs), progressMax_(controls.progress->maximum()) {
  sinceListShown_.start();
}

std::string FormWindowOps::resultList() {
  return std::string(controls_.resultList->list());
}

void FormWindowOps::setResultList(std::string_view text) {
  controls_.resultList->setList(text);
  listShown_ = false;
}

void FormWindowOps::appendToResultList(std::string_view text) {
  controls_.resultList->appendToList(text);
  listShown_ = false;
}

void FormWindowOps::expectResultListGrowth(std::size_t bytes) {
  controls_.resultList->reserveList(bytes);
}

void FormWindowOps::showResultList() {
  if (listShown_) return;
  controls_.resultList->showList();
  listShown_ = true;
  sinceListShown_.restart();
}

void FormWindowOps::setFileCaption(std::string_view text) {
  controls_.fileCaption->setText(toQt(text));
  controls_.fileCaption->adjustSize();
}

std::string FormWindowOps::addressText() {
  return controls_.address->text().toStdString();
}

std::string FormWindowOps::depthText() {
  return controls_.depth->text().toStdString();
}

void FormWindowOps::setDepthText(std::string_view text) {
  controls_.depth->setText(toQt(text));
}

std::string FormWindowOps::reachText() {
  return controls_.reach->text().toStdString();
}

void FormWindowOps::setReachText(std::string_view text) {
  controls_.reach->setText(toQt(text));
}

void FormWindowOps::setProgressMax(int max) {
  progressMax_ = std::max(max, 0);
  // A range of 0 to 0 would turn the bar into a busy indicator; 0 to 1 shows
  // the same empty bar.
  controls_.progress->setRange(0, std::max(progressMax_, 1));
}

void FormWindowOps::setProgressPosition(int position) {
  if (!listShown_ && sinceListShown_.elapsed() >= kListRefreshMs) showResultList();
  // The bar repaints itself at once when the move shows, so it moves while
  // the run holds the event loop.
  controls_.progress->setValue(std::clamp(position, 0, progressMax_));
}

void FormWindowOps::stillWorking() {
  // Paint and timer events only: no click may start another run meanwhile.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void FormWindowOps::showMessage(std::string_view text) {
  showResultList();
  dialogs_.message(controls_.window, toQt(text));
}

void FormWindowOps::showError(std::string_view text) {
  showResultList();
  // Worded like the other error boxes, whose texts end in a full stop.
  dialogs_.error(controls_.window, toQt(errorBoxText(text)));
}

std::optional<std::filesystem::path> FormWindowOps::chooseFile() {
  showResultList();
  const auto chosen = dialogs_.chooseFile(*controls_.fileDialog);
  if (!chosen || chosen->isEmpty()) return std::nullopt;
  return std::filesystem::path(QFile::encodeName(*chosen).toStdString());
}

}  // namespace corvalis
