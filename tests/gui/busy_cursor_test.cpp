// The busy cursor while the window waits for slow work (a save to a slow
// disk): shown only once the work has taken half a second, gone as it ends.

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "ui/busy_cursor.h"

using corvalis::kBusyCursorDelayMs;
using corvalis::runShowingBusyCursor;

namespace {

// The override cursor's shape every 50 ms while `work` runs, and after.
struct Watched {
  std::vector<std::pair<qint64, bool>> busyAt;  // {ms since start, busy}
  bool busyAfter = false;
};

Watched watch(const std::function<void()>& work) {
  Watched seen;
  QElapsedTimer clock;
  clock.start();
  QTimer sampler;
  QObject::connect(&sampler, &QTimer::timeout, [&] {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    seen.busyAt.emplace_back(clock.elapsed(), cursor && cursor->shape() == Qt::WaitCursor);
  });
  sampler.start(50);
  runShowingBusyCursor(work);
  sampler.stop();
  seen.busyAfter = QGuiApplication::overrideCursor() != nullptr;
  return seen;
}

void sleepMs(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

class BusyCursorTest : public QObject {
  Q_OBJECT

 private slots:
  void slowWorkShowsTheCursorAfterHalfASecond() {
    const Watched seen = watch([] { sleepMs(1200); });
    bool shown = false;
    for (const auto& [ms, busy] : seen.busyAt) {
      // A little slack either side of the delay for the timers' own lateness.
      if (ms < kBusyCursorDelayMs - 20) QVERIFY2(!busy, qPrintable(QString::number(ms)));
      if (ms > kBusyCursorDelayMs + 200 && ms < 1100)
        QVERIFY2(busy, qPrintable(QString::number(ms)));
      shown = shown || busy;
    }
    QVERIFY(shown);
    QVERIFY(!seen.busyAfter);
  }

  void quickWorkNeverShowsIt() {
    const Watched seen = watch([] { sleepMs(150); });
    for (const auto& [ms, busy] : seen.busyAt) QVERIFY(!busy);
    QVERIFY(!seen.busyAfter);
  }

  void aFailureComesBackAndTheCursorGoes() {
    bool caught = false;
    try {
      runShowingBusyCursor([] {
        sleepMs(700);
        throw std::runtime_error("disk full");
      });
    } catch (const std::runtime_error& e) {
      caught = QString(e.what()) == "disk full";
    }
    QVERIFY(caught);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
  }
};

QTEST_MAIN(BusyCursorTest)
#include "busy_cursor_test.moc"
