#include "page_opener.h"

#include <QDesktopServices>
#include <QFile>
#include <QStandardPaths>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace corvalis {

#ifdef Q_OS_UNIX

namespace {

// xdg-open is quick to fail (no browser, or one that will not start) and may
// take its time to succeed, as long as the browser it starts runs. Its
// outcome is read without waiting for it, and never by killing it.
constexpr int kQuickPollMs = 100;
constexpr int kQuickPolls = 100;
constexpr int kSlowPollMs = 2000;

void watchOpener(pid_t opener, QObject* context, std::function<void()> notOpened) {
  auto* poll = new QTimer(context);
  poll->setInterval(kQuickPollMs);
  QObject::connect(poll, &QTimer::timeout, poll,
                   [poll, opener, notOpened = std::move(notOpened), polls = 0]() mutable {
                     int status = 0;
                     const pid_t done = ::waitpid(opener, &status, WNOHANG);
                     if (done == 0) {
                       if (++polls == kQuickPolls) poll->setInterval(kSlowPollMs);
                       return;
                     }
                     poll->deleteLater();
                     poll->stop();
                     if (done < 0) return;
                     if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) notOpened();
                   });
  poll->start();
}

}  // namespace

void openPage(const QUrl& page, QObject* context, std::function<void()> notOpened) {
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (opener.isEmpty()) {
    if (!QDesktopServices::openUrl(page)) QTimer::singleShot(0, context, std::move(notOpened));
    return;
  }
  QByteArray program = QFile::encodeName(opener);
  QByteArray address = page.toEncoded();
  char* argv[] = {program.data(), address.data(), nullptr};
  pid_t pid = 0;
  if (::posix_spawn(&pid, program.constData(), nullptr, nullptr, argv, ::environ) != 0) {
    QTimer::singleShot(0, context, std::move(notOpened));
    return;
  }
  watchOpener(pid, context, std::move(notOpened));
}

#else

void openPage(const QUrl& page, QObject* context, std::function<void()> notOpened) {
  if (!QDesktopServices::openUrl(page)) QTimer::singleShot(0, context, std::move(notOpened));
}

#endif

}  // namespace corvalis
