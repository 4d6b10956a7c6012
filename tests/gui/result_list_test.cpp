// Reading the result list in the window: its look while it fits, scrolling
// once it does not, selecting and copying lines; and the line index under it.

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QMenu>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "shown_window.h"
#include "ui/line_index.h"
#include "ui/result_list_label.h"

using corvalis::LineIndex;
using corvalis::ResultListLabel;
using corvalis::testing::ShownWindow;

namespace {

// An image in which the 32-bit displacement search on `4 * lines` finds
// `lines` matches, one every 4 bytes below the target.
QByteArray imageWithMatches(int lines) {
  const int target = 4 * lines;
  QByteArray bytes(target, '\0');
  for (int k = 1; k <= lines; ++k) {
    const int at = target - 4 * k;
    bytes[at + 2] = static_cast<char>((4 * k) >> 8);
    bytes[at + 3] = static_cast<char>(4 * k);
  }
  return bytes;
}

void wheel(QWidget* widget, int notches) {
  const QPointF at = QPointF(widget->rect().center());
  QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget, &event);
}

void leftButtonMove(QWidget* widget, QPoint to) {
  QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(widget->mapToGlobal(to)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &move);
}

// The point in the middle of row `row` of the list as shown.
QPoint rowPoint(const ResultListLabel& list, int row) {
  const int pitch = list.height() / static_cast<int>(std::min<std::size_t>(list.lineCount(), 32));
  return {10, row * pitch + pitch / 2};
}

}  // namespace

class ResultListTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { window_ = std::make_unique<ShownWindow>(); }
  void cleanup() { window_.reset(); }

  void lineIndexFindsEveryLine_data();
  void lineIndexFindsEveryLine();
  void listLooksLikeALabelWhileItFitsAndScrollsOnceItDoesNot_data();
  void listLooksLikeALabelWhileItFitsAndScrollsOnceItDoesNot();
  void wheelAndKeysScrollALongList_data();
  void wheelAndKeysScrollALongList();
  void selectedLinesAndWholeListAreCopied();
  void contextMenuCopiesSelectionOrAll();
  void draggingPastTheEdgeSelectsOnward();
  void clickingTheLastLineSelectsIt_data();
  void clickingTheLastLineSelectsIt();

 private:
  ResultListLabel& list() { return *window_->form.Label1; }
  // Runs the 32-bit displacement search on an image with `lines` matches.
  void searchWithMatches(int lines);

  std::unique_ptr<ShownWindow> window_;
  QTemporaryDir imageFolder_;
};

void ResultListTest::searchWithMatches(int lines) {
  const QString image = imageFolder_.filePath("matches.bin");
  QFile file(image);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(imageWithMatches(lines));
  file.close();
  window_->dialogs.nextFile = image;
  QTest::mouseClick(window_->form.Button2, Qt::LeftButton);
  window_->form.Edit1->setText(QString::number(4 * lines, 16));
  QTest::mouseClick(window_->form.Button6, Qt::LeftButton);
  QCOMPARE(window_->dialogs.messages.last(), QString("Найдено указателей: %1").arg(lines));
}

void ResultListTest::lineIndexFindsEveryLine_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("piece");  // the text is appended in pieces of this many bytes

  QTest::newRow("empty") << "" << 1;
  QTest::newRow("one line") << "Указатели:" << 3;
  QTest::newRow("ends in LF") << "a\n" << 1;
  QTest::newRow("only LFs") << "\n\n\n" << 2;
  // Lines of varying length across several kept starts, appended in pieces
  // that end inside lines and on their LFs.
  QStringList many;
  for (int i = 0; i < 200; ++i) many << QString(i % 7, QChar('a' + i % 26));
  QTest::newRow("200 lines, whole") << many.join('\n') << 100000;
  QTest::newRow("200 lines, in pieces") << many.join('\n') << 5;
}

void ResultListTest::lineIndexFindsEveryLine() {
  QFETCH(QString, text);
  QFETCH(int, piece);
  const std::string whole = text.toStdString();
  std::string growing;
  LineIndex index;
  for (std::size_t at = 0; at < whole.size(); at += static_cast<std::size_t>(piece)) {
    growing.append(whole.substr(at, static_cast<std::size_t>(piece)));
    index.extend(growing);
  }

  const QStringList expected = text.split('\n');
  QCOMPARE(index.lineCount(), static_cast<std::size_t>(expected.size()));
  for (qsizetype i = 0; i < expected.size(); ++i) {
    const auto line = static_cast<std::size_t>(i);
    QCOMPARE(QString::fromStdString(std::string(index.line(whole, line))), expected[i]);
    // A run of lines ends where its last line does.
    const std::size_t first = line / 2;
    QCOMPARE(QString::fromStdString(std::string(index.lines(whole, first, line))),
             expected.mid(static_cast<qsizetype>(first), i - static_cast<qsizetype>(first) + 1)
                 .join('\n'));
  }
  index.clear();
  QCOMPARE(index.lineCount(), std::size_t{1});
}

void ResultListTest::listLooksLikeALabelWhileItFitsAndScrollsOnceItDoesNot_data() {
  QTest::addColumn<int>("matches");
  QTest::addColumn<bool>("scrolls");
  // The area holds 32 lines: the header and 31 matches.
  QTest::newRow("31 matches fit") << 31 << false;
  QTest::newRow("32 matches do not") << 32 << true;
}

void ResultListTest::listLooksLikeALabelWhileItFitsAndScrollsOnceItDoesNot() {
  QFETCH(int, matches);
  QFETCH(bool, scrolls);
  corvalis::TForm1& form = window_->form;
  const int pitch = list().height();  // the header alone
  searchWithMatches(matches);

  QCOMPARE(list().pos(), QPoint(128, 16));
  if (scrolls) {
    // Down to the bar and across to the window's edge, a whole number of lines.
    QCOMPARE(list().height(), 32 * pitch);
    QCOMPARE(list().geometry().bottom(), form.ProgressBar1->y() - 1);
    QCOMPARE(list().geometry().right(), form.width() - 1);
    // A thin bar at the top, clear of every line's text and left of the
    // search buttons' panels, which the window lays over the list's area.
    const QRect bar = list().scrollIndicator();
    QCOMPARE(bar.top(), 0);
    QVERIFY(bar.height() < list().height());
    const QFontMetricsF metrics(list().font());
    for (const QString& line : list().text().split('\n')) {
      QVERIFY(metrics.horizontalAdvance(line) < bar.left() - 1);
    }
    QVERIFY(list().mapTo(&form, bar.topRight()).x() < form.Shape1->x());
    const QImage shot = list().grab().toImage();
    QCOMPARE(shot.pixelColor(bar.center()).rgb(),
             list().palette().color(QPalette::Inactive, QPalette::Dark).rgb());
  } else {
    QVERIFY(list().scrollIndicator().isEmpty());
    QCOMPARE(list().height(), (matches + 1) * pitch);
    // As wide as its widest line.
    const QFontMetricsF metrics(list().font());
    qreal widest = 0;
    for (const QString& line : list().text().split('\n')) {
      widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    QCOMPARE(list().width(), static_cast<int>(std::ceil(widest)));
    // Nothing to scroll.
    wheel(&list(), -1);
    QCOMPARE(list().firstShownLine(), std::size_t{0});
  }
}

void ResultListTest::wheelAndKeysScrollALongList_data() {
  QTest::addColumn<QTestEventList>("keys");
  QTest::addColumn<int>("wheelNotches");  // towards the end; after the keys
  QTest::addColumn<int>("firstShown");

  // 1001 lines, 32 shown: the last page starts at line 969.
  auto keys = [](std::initializer_list<Qt::Key> strokes) {
    QTestEventList list;
    for (Qt::Key key : strokes) list.addKeyClick(key);
    return list;
  };
  QTest::newRow("wheel, three lines a notch") << keys({}) << 2 << 6;
  QTest::newRow("wheel back stops at the top") << keys({}) << -1 << 0;
  QTest::newRow("Down, Down, Up") << keys({Qt::Key_Down, Qt::Key_Down, Qt::Key_Up}) << 0 << 1;
  QTest::newRow("Page Down twice") << keys({Qt::Key_PageDown, Qt::Key_PageDown}) << 0 << 64;
  QTest::newRow("End, then down past it") << keys({Qt::Key_End, Qt::Key_Down}) << 3 << 969;
  QTest::newRow("End, Page Up, Home")
      << keys({Qt::Key_End, Qt::Key_PageUp, Qt::Key_Home}) << 0 << 0;
}

void ResultListTest::wheelAndKeysScrollALongList() {
  QFETCH(QTestEventList, keys);
  QFETCH(int, wheelNotches);
  QFETCH(int, firstShown);
  searchWithMatches(1000);

  // The keys go to the list once it has been clicked; the click selects.
  QTest::mouseClick(&list(), Qt::LeftButton, Qt::NoModifier, rowPoint(list(), 0));
  QCOMPARE(QApplication::focusWidget(), &list());
  keys.simulate(&list());
  wheel(&list(), -wheelNotches);
  QCOMPARE(list().firstShownLine(), static_cast<std::size_t>(firstShown));
  // The bar follows: at the top for the first page, at the bottom for the last.
  const QRect bar = list().scrollIndicator();
  if (firstShown == 0) QCOMPARE(bar.top(), 0);
  if (firstShown == 969) QCOMPARE(bar.bottom(), list().height() - 1);
  if (firstShown >= 64 && firstShown < 969) {
    QVERIFY(bar.top() > 0 && bar.bottom() < list().height() - 1);
  }
  // Scrolling leaves the selection alone.
  QCOMPARE(list().selectedText(), QString("Указатели:"));

  // The next run starts at its top with nothing selected.
  searchWithMatches(1000);
  QCOMPARE(list().firstShownLine(), std::size_t{0});
  QCOMPARE(list().selectedText(), QString());
}

void ResultListTest::selectedLinesAndWholeListAreCopied() {
  searchWithMatches(1000);
  const QStringList lines = list().text().split('\n');
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText("before");

  // Nothing selected: Ctrl+C leaves the clipboard alone.
  list().setFocus();
  QTest::keyClick(&list(), Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(clipboard->text(), QString("before"));

  QTest::mouseClick(&list(), Qt::LeftButton, Qt::NoModifier, rowPoint(list(), 3));
  QTest::mouseClick(&list(), Qt::LeftButton, Qt::ShiftModifier, rowPoint(list(), 1));
  QTest::keyClick(&list(), Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(clipboard->text(), lines.mid(1, 3).join('\n'));

  // Shift with the keys moves the selection's end, past the page if need be;
  // the line first clicked stays its other end.
  QTest::keyClick(&list(), Qt::Key_End, Qt::ShiftModifier);
  QTest::keyClick(&list(), Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(clipboard->text(), lines.mid(3).join('\n'));
  QCOMPARE(list().firstShownLine(), std::size_t{969});

  QTest::keyClick(&list(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(&list(), Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(clipboard->text(), list().text());
}

void ResultListTest::contextMenuCopiesSelectionOrAll() {
  searchWithMatches(40);
  const QStringList lines = list().text().split('\n');
  QClipboard* clipboard = QGuiApplication::clipboard();

  // Opens the menu on `row` and picks the entry `pick`, noting which
  // entries it offered.
  auto pickFromMenu = [&](int row, int pick) {
    QStringList offered;
    QTimer::singleShot(0, [&offered, pick] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      QVERIFY(menu != nullptr);
      for (const QAction* action : menu->actions()) {
        offered << action->text() + (action->isEnabled() ? "" : " (off)");
      }
      menu->actions().at(pick)->trigger();
      menu->close();
    });
    const QPoint at = rowPoint(list(), row);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, list().mapToGlobal(at));
    QTest::mousePress(&list(), Qt::RightButton, Qt::NoModifier, at);
    QApplication::sendEvent(&list(), &event);
    QTest::mouseRelease(&list(), Qt::RightButton, Qt::NoModifier, at);
    return offered;
  };

  QCOMPARE(pickFromMenu(5, 0), (QStringList{"Копировать", "Копировать всё"}));
  // The menu copies the line it was opened on.
  QCOMPARE(clipboard->text(), lines[5]);
  QTest::mouseClick(&list(), Qt::LeftButton, Qt::NoModifier, rowPoint(list(), 2));
  QTest::mouseClick(&list(), Qt::LeftButton, Qt::ShiftModifier, rowPoint(list(), 6));
  // Within the selection it copies the selection.
  pickFromMenu(4, 0);
  QCOMPARE(clipboard->text(), lines.mid(2, 5).join('\n'));
  pickFromMenu(4, 1);
  QCOMPARE(clipboard->text(), list().text());
  QCOMPARE(list().text().toUtf8(),
           QByteArray(list().list().data(), static_cast<qsizetype>(list().list().size())));
}

void ResultListTest::draggingPastTheEdgeSelectsOnward() {
  searchWithMatches(1000);
  QTest::mousePress(&list(), Qt::LeftButton, Qt::NoModifier, rowPoint(list(), 30));
  leftButtonMove(&list(), QPoint(10, list().height() + 5));
  // The list keeps scrolling while the pointer stays below it.
  QTRY_VERIFY(list().firstShownLine() >= 3);
  QTest::mouseRelease(&list(), Qt::LeftButton, Qt::NoModifier, QPoint(10, list().height() + 5));
  const std::size_t stopped = list().firstShownLine();
  QTest::qWait(200);
  QCOMPARE(list().firstShownLine(), stopped);
  const QStringList selected = list().selectedText().split('\n');
  QCOMPARE(selected.front(), list().text().split('\n')[30]);
  QCOMPARE(static_cast<std::size_t>(selected.size()), stopped + 32 - 30);
}

void ResultListTest::clickingTheLastLineSelectsIt_data() {
  QTest::addColumn<int>("matches");
  QTest::newRow("a list that fits") << 5;
  QTest::newRow("a list that scrolls, shown to its end") << 1000;
}

void ResultListTest::clickingTheLastLineSelectsIt() {
  QFETCH(int, matches);
  searchWithMatches(matches);
  const QStringList lines = list().text().split('\n');
  QTest::mouseClick(&list(), Qt::LeftButton, Qt::NoModifier, rowPoint(list(), 0));
  QTest::keyClick(&list(), Qt::Key_End);
  const int rows = static_cast<int>(std::min<std::size_t>(list().lineCount(), 32));
  // The middle of the last row, then its lowest pixel.
  QTest::mouseClick(&list(), Qt::LeftButton, Qt::NoModifier, rowPoint(list(), rows - 1));
  QCOMPARE(list().selectedText(), lines.last());
  QTest::mouseClick(&list(), Qt::LeftButton, Qt::NoModifier, rowPoint(list(), 0));
  QTest::mouseClick(&list(), Qt::LeftButton, Qt::NoModifier, QPoint(10, list().height() - 1));
  QCOMPARE(list().selectedText(), lines.last());
}

QTEST_MAIN(ResultListTest)
#include "result_list_test.moc"
