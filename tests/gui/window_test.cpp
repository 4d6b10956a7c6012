// The window driven by real clicks and pointer moves, with the boxes, the
// file dialog and the browser answered by ScriptedDialogs.

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTest>
#include <memory>

#include "image/conversions.h"
#include "image/cp1251.h"
#include "image/texts.h"
#include "image/user_error.h"
#include "shown_window.h"

using corvalis::testing::ShownWindow;

namespace {

// A file that cannot be opened yields "(missing)", so a comparison with expected bytes fails with
// a readable text and a missing file is not mistaken for an empty one.
QByteArray readAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "(missing)";
  return file.readAll();
}

// QVERIFY and QCOMPARE return from the function they stand in, here this helper. A failed write
// marks the test as failed, but the calling test still runs on to its next line.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  QCOMPARE(file.write(bytes), bytes.size());
}

// "Указатели:" in Windows-1251.
const QByteArray kSavedHeader = QByteArray::fromHex("D3EAE0E7E0F2E5EBE83A");

}  // namespace

// Qt Test calls init before and cleanup after each test function, and for data-driven tests around
// each row. So every row starts with a new window, a new start folder and empty ScriptedDialogs
// records, and no test may rely on what another one left behind.
class WindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { window_ = std::make_unique<ShownWindow>(); }
  void cleanup() { window_.reset(); }

  void windowIsFixedAndCentred();
  void searchAndSaveThroughButtons();
  void listIsShownBeforeEachBoxOpens();
  void failureOfAnyKindIsShownInTheUsersWords();
  void errorsAreShownInErrorBoxAndWindowGoesOn_data();
  void errorsAreShownInErrorBoxAndWindowGoesOn();
  void linkUnderlineFollowsPointerInLabel1Style_data();
  void linkUnderlineFollowsPointerInLabel1Style();
  void aboutBoxAndLinks();

 private:
  // Null between cleanup and the next init. The tests take references to its form and dialogs,
  // which are valid until cleanup destroys the window.
  std::unique_ptr<ShownWindow> window_;
};

void WindowTest::windowIsFixedAndCentred() {
  corvalis::TForm1& form = window_->form;
  QCOMPARE(form.size(), QSize(538, 460));
  // Equal minimum and maximum sizes are what keep the user from resizing the window.
  QCOMPARE(form.minimumSize(), form.maximumSize());
  QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
  QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
  QCOMPARE(form.windowTitle(), QString(CORVALIS_PUBLISHER_NAME " Corvalis"));
  // Centres are whole pixels, so an even width or height has no exact middle. The horizontal and
  // vertical offsets are added together, and a sum of up to 2 is allowed for this rounding.
  const QPoint offCentre = form.geometry().center() - form.screen()->availableGeometry().center();
  QVERIFY(offCentre.manhattanLength() <= 2);
  QCOMPARE(form.ProgressBar1->maximum(), 100);
  QVERIFY(!form.ProgressBar1->isTextVisible());
}

void WindowTest::searchAndSaveThroughButtons() {
  corvalis::TForm1& form = window_->form;
  auto& dialogs = window_->dialogs;
  const QString startFolder = window_->startFolder.path();

  // Before any file is chosen, the list goes to the folder the program
  // started in.
  QTest::mouseClick(form.Button3, Qt::LeftButton);
  // The file holds Windows-1251 bytes while the label holds Unicode text, so the header is
  // compared as raw bytes. Even a list without results ends its header line with CR LF.
  QCOMPARE(readAll(startFolder + "/Point.txt"), kSavedHeader + "\r\n");
  QCOMPARE(dialogs.messages, QStringList{"Файл сохранён: Point.txt"});

  // Two BSR.W calls to 0x10: at 0x0C (displacement 2) and at 0 (0x0E).
  QTemporaryDir imageFolder;
  const QString image = imageFolder.filePath("calls.bin");
  QByteArray bytes(0x20, '\0');
  // A BSR.W displacement counts from the word after the opcode: 0x00 + 2 + 0x0E = 0x10, and 0x0C +
  // 2 + 0x02 = 0x10. The displacements differ, so a search that compared bytes and not computed
  // targets could not find both.
  bytes.replace(0x00, 4, QByteArray::fromHex("6100000E"));
  bytes.replace(0x0C, 4, QByteArray::fromHex("61000002"));
  writeFile(image, bytes);
  dialogs.nextFile = image;
  QTest::mouseClick(form.Button2, Qt::LeftButton);
  // The label shortens the path to its first 3 and last 15 characters. "calls.bin" takes 9 of
  // those 15, so the end of the folder's path shows as well.
  const QString shown = image.left(3) + "..." + image.right(15);
  QCOMPARE(form.Label2->text(), shown);
  // The label has to be refitted after its text changes, or a long path would be cut off.
  QCOMPARE(form.Label2->width(), form.Label2->sizeHint().width());

  // Measured while the list is just its header, to compare with the height once two results have
  // been added.
  const int oneLineHeight = form.Label1->height();
  form.Edit1->setFocus();
  // Selecting the old text makes the typed digits replace it. Typing, unlike setText, also sends
  // each key through the edit's key filter.
  form.Edit1->selectAll();
  QTest::keyClicks(form.Edit1, "10");
  // Drops the message of the first save, so that the comparison below sees the search's box alone.
  dialogs.messages.clear();
  QTest::mouseClick(form.Button1, Qt::LeftButton);
  QCOMPARE(dialogs.messages, QStringList{"Найдено указателей: 2"});
  // The results run from the highest address down: 0000000C stands before 00000000. The label
  // separates lines with a bare line feed and has none at the end.
  QCOMPARE(form.Label1->text(),
           QString("Указатели:\n$ 0000000C  (61 00 00 02)\n$ 00000000  (61 00 00 0E)"));
  QCOMPARE(form.ProgressBar1->value(), form.ProgressBar1->maximum());
  // The list grows down and to the right from its corner.
  QCOMPARE(form.Label1->pos(), QPoint(128, 16));
  QCOMPARE(form.Label1->size(), form.Label1->sizeHint());
  QCOMPARE(form.Label1->height(), 3 * oneLineHeight);

  QTest::mouseClick(form.Button3, Qt::LeftButton);
  // The list now goes to the folder of the chosen image. In the file each line ends with CR LF,
  // the last one included, unlike in the label.
  QCOMPARE(readAll(imageFolder.filePath("Point.txt")),
           kSavedHeader + "\r\n$ 0000000C  (61 00 00 02)\r\n$ 00000000  (61 00 00 0E)\r\n");
  QCOMPARE(dialogs.messages.last(), QString("Файл сохранён: Point.txt"));
  // The earlier file in the start folder is left alone.
  QCOMPARE(readAll(startFolder + "/Point.txt"), kSavedHeader + "\r\n");
  QVERIFY(dialogs.errors.isEmpty());
}

// ScriptedDialogs notes the list's text in listAtBox whenever a box opens, so the order of
// updating the label and opening the box can be checked afterwards. The four clicks open five
// boxes: count, odd-address warning, nothing found, error and save.
void WindowTest::listIsShownBeforeEachBoxOpens() {
  corvalis::TForm1& form = window_->form;
  auto& dialogs = window_->dialogs;

  QTemporaryDir imageFolder;
  const QString image = imageFolder.filePath("calls.bin");
  QByteArray bytes(0x20, '\0');
  bytes.replace(0x00, 4, QByteArray::fromHex("6100000E"));  // BSR.W to 0x10
  writeFile(image, bytes);
  dialogs.nextFile = image;
  QTest::mouseClick(form.Button2, Qt::LeftButton);

  // Each box must show the list as the run has it then: with its lines at
  // the count, reset at a warning in the middle of the next run and at an
  // error, unchanged at a save.
  const QString header = "Указатели:";
  form.Edit1->setText("10");
  QTest::mouseClick(form.Button1, Qt::LeftButton);
  // 0x11 is odd, so this run opens two boxes. The warning does not stop it, and it goes on to
  // report that nothing was found.
  form.Edit1->setText("11");
  QTest::mouseClick(form.Button1, Qt::LeftButton);
  form.Edit1->setText("zz");
  QTest::mouseClick(form.Button1, Qt::LeftButton);
  QTest::mouseClick(form.Button3, Qt::LeftButton);

  QCOMPARE(dialogs.messages, (QStringList{"Найдено указателей: 1", "Не чётный указатель!",
                                          "Указателей не найдено!", "Файл сохранён: Point.txt"}));
  QCOMPARE(dialogs.errors.size(), 1);
  // One entry per box, in the order they opened. Only the first has a result line: the second run
  // emptied the list before its warning, and nothing was added after that.
  QCOMPARE(dialogs.listAtBox,
           (QStringList{header + "\n$ 00000000  (61 00 00 0E)", header, header, header, header}));
}

void WindowTest::failureOfAnyKindIsShownInTheUsersWords() {
  corvalis::TForm1& form = window_->form;
  auto& dialogs = window_->dialogs;
  {
    // Not an error the user caused: the system lacks the conversion.
    const corvalis::CodePageOverride missing("NO-SUCH-CODE-PAGE");
    // The click must happen inside this block, while the override is alive, because saving is what
    // converts the list to the code page.
    QTest::mouseClick(form.Button3, Qt::LeftButton);
  }
  QCOMPARE(
      dialogs.errors,
      QStringList{QString::fromStdString(corvalis::errorBoxText(corvalis::texts::kCannotEncode))});
  QVERIFY(dialogs.messages.isEmpty());
}

void WindowTest::errorsAreShownInErrorBoxAndWindowGoesOn_data() {
  QTest::addColumn<QString>("address");
  QTest::addColumn<bool>("blockSave");
  QTest::addColumn<QString>("expectedError");

  QTest::newRow("address that does not convert")
      << "zz" << false
      << QString::fromStdString(corvalis::errorBoxText(corvalis::invalidIntegerMessage("0xzz")));
  // The expected text stays empty because this row does not use it. The test checks parts of the
  // system's message instead.
  QTest::newRow("Point.txt that is a folder") << "FF" << true << QString();
}

// Each row takes one of two routes to an error box, a save that cannot open its file or an address
// that does not convert, and then checks that the window still answers a click.
void WindowTest::errorsAreShownInErrorBoxAndWindowGoesOn() {
  QFETCH(QString, address);
  QFETCH(bool, blockSave);
  QFETCH(QString, expectedError);
  corvalis::TForm1& form = window_->form;
  auto& dialogs = window_->dialogs;

  QTemporaryDir imageFolder;
  const QString image = imageFolder.filePath("image.bin");
  writeFile(image, QByteArray(0x200, '\x11'));
  dialogs.nextFile = image;
  QTest::mouseClick(form.Button2, Qt::LeftButton);

  if (blockSave) {
    // A folder already bearing the name Point.txt makes opening the file for writing fail.
    QVERIFY(QDir(imageFolder.path()).mkdir("Point.txt"));
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    QCOMPARE(dialogs.errors.size(), 1);
    // The rest of the wording is left open; the message must name the full path and end with a
    // full stop.
    QVERIFY(dialogs.errors.front().contains(imageFolder.filePath("Point.txt")));
    QVERIFY(dialogs.errors.front().endsWith('.'));
  } else {
    form.Edit1->setText(address);  // as pasted: the key filter never saw it
    // The error box must also work for a run started from Button5; the other searches here start
    // from Button1.
    QTest::mouseClick(form.Button5, Qt::LeftButton);
    QCOMPARE(dialogs.errors, QStringList{expectedError});
    // The run had already emptied the list when the address failed.
    QCOMPARE(form.Label1->text(), QString("Указатели:"));
  }
  QVERIFY(dialogs.messages.isEmpty());

  // The window carries on.
  QTest::mouseClick(form.Button4, Qt::LeftButton);
  QCOMPARE(dialogs.messages.size(), 1);
}

// Each link has a font size of its own, 11 or 16 pixels, which must survive the style changes.
void WindowTest::linkUnderlineFollowsPointerInLabel1Style_data() {
  QTest::addColumn<QString>("linkName");
  QTest::addColumn<int>("pixelSize");
  QTest::newRow("Label4") << "Label4" << 11;
  QTest::newRow("Label10") << "Label10" << 16;
}

void WindowTest::linkUnderlineFollowsPointerInLabel1Style() {
  QFETCH(QString, linkName);
  QFETCH(int, pixelSize);
  corvalis::TForm1& form = window_->form;
  auto* link = form.findChild<QLabel*>(linkName);
  QCOMPARE(link->palette().color(QPalette::WindowText), QColor(Qt::blue));
  QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
  QVERIFY(!link->font().underline());

  // The style is taken from Label1, never from the link itself.
  QFont italic = form.Label1->font();
  // Italic serves as a marker: it is set on Label1 alone, so a link that turns italic can only
  // have taken its style from there.
  italic.setItalic(true);
  form.Label1->setFont(italic);

  QTest::mouseMove(link, link->rect().center());
  QVERIFY(link->font().underline());
  QVERIFY(link->font().italic());
  // A move within the link must leave the underline on, not toggle it.
  QTest::mouseMove(link, link->rect().center() + QPoint(1, 0));
  QVERIFY(link->font().underline());

  // This point lies outside the link, so the pointer leaves it. The underline goes, but italic
  // stays, since the style is again read from Label1.
  QTest::mouseMove(&form, QPoint(250, 250));
  QVERIFY(!link->font().underline());
  QVERIFY(link->font().italic());
  // Only the style comes from Label1; size and colour remain the link's own.
  QCOMPARE(link->font().pixelSize(), pixelSize);
  QCOMPARE(link->palette().color(QPalette::WindowText), QColor(Qt::blue));
}

void WindowTest::aboutBoxAndLinks() {
  corvalis::TForm1& form = window_->form;
  auto& dialogs = window_->dialogs;
  const QString site = CORVALIS_PUBLISHER_SITE;

  QTest::mouseClick(form.Button4, Qt::LeftButton);
  QCOMPARE(dialogs.messages, QStringList{QString(CORVALIS_PUBLISHER_NAME) +
                                         " Corvalis версия 1.0 \n\nНаш сайт: " + site +
                                         " \nНаш Форум: " + site + "/forum"});
  QCOMPARE(form.Label4->text(), QString(CORVALIS_PUBLISHER_NAME));

  QTest::mouseClick(form.Label4, Qt::LeftButton);
  QTest::mouseClick(form.Label10, Qt::LeftButton);
  // The pages must be opened in the order of the clicks, one for each link.
  QCOMPARE(dialogs.openedPages,
           (QList<QUrl>{QUrl(CORVALIS_PUBLISHER_LINK),
                        QUrl(site + "/forum/index.php?/topic/"
                                    "353-instruktciiu-po-primeneniiu-corvalis/?p=3512")}));
  // Neither the about box nor the links may touch the list.
  QCOMPARE(form.Label1->text(), QString("Указатели:"));
}

QTEST_MAIN(WindowTest)
#include "window_test.moc"
