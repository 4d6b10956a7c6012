// Measures how long the window takes to show a long result list: a 32-bit
// displacement search that finds LINES matches (default 100 000), clicked on
// the real window, then the window painted once with the list. Not a test: it
// prints the times.
//   QT_QPA_PLATFORM=offscreen corvalis_gui_list_timing [LINES]

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>
#include <QTest>
#include <cstdio>
#include <cstdlib>

#include "shown_window.h"

namespace {

// An image whose every fourth position from the target down holds the 32-bit
// displacement to the target.
QByteArray imageWithMatches(int lines) {
  const int target = 4 * lines;
  QByteArray bytes(target, '\0');
  for (int k = 1; k <= lines; ++k) {
    const int v = 4 * k;
    const int p = target - v;
    bytes[p + 1] = static_cast<char>(v >> 16);
    bytes[p + 2] = static_cast<char>(v >> 8);
    bytes[p + 3] = static_cast<char>(v);
  }
  return bytes;
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  const int lines = argc > 1 ? std::atoi(argv[1]) : 100000;

  corvalis::testing::ShownWindow window;
  QFile image(window.startFolder.filePath("long.bin"));
  if (!image.open(QIODevice::WriteOnly) || image.write(imageWithMatches(lines)) < 0) return 1;
  image.close();
  window.dialogs.nextFile = image.fileName();
  window.form.Button2->click();
  window.form.Edit1->setText(QString::number(4 * lines, 16));

  QElapsedTimer clock;
  clock.start();
  window.form.Button6->click();
  const qint64 runMs = clock.elapsed();
  clock.restart();
  const QPixmap picture = window.form.grab();
  const qint64 paintMs = clock.elapsed();

  std::printf("%s\n", qPrintable(window.dialogs.messages.join(" | ")));
  std::printf("list of %zu lines, %zu bytes; Label1 %d x %d px\n", window.form.Label1->lineCount(),
              window.form.Label1->list().size(), window.form.Label1->width(),
              window.form.Label1->height());
  std::printf("search click to count message: %lld ms; painting the window: %lld ms\n",
              static_cast<long long>(runMs), static_cast<long long>(paintMs));
  return picture.isNull() ? 1 : 0;
}
