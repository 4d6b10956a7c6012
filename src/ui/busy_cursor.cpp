/*
 * Runs a job on a worker thread while a local event loop keeps the caller waiting, then joins,
 * undoes the cursor and rethrows the job's exception.
 */
#include "busy_cursor.h"

#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMetaObject>
#include <QTimer>
#include <exception>
#include <thread>

namespace corvalis {

void runShowingBusyCursor(const std::function<void()>& work) {
  QEventLoop loop;
  std::exception_ptr failure;
  bool cursorShown = false;
  QTimer delay;
  delay.setSingleShot(true);
  QObject::connect(&delay, &QTimer::timeout, [&] {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    cursorShown = true;
  });
  delay.start(kBusyCursorDelayMs);
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    // Queued, so the quit waits as an event for the loop's own thread; a direct quit from work
    // that ends before exec starts would be lost and the loop would never return.
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  // Paints and timers only, so no click starts another run meanwhile.
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  worker.join();
  delay.stop();
  if (cursorShown) QGuiApplication::restoreOverrideCursor();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace corvalis
