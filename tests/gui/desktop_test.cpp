// What the window hands to the desktop and takes from it: Qt's own texts,
// the real file dialog, dropped files, the boxes, tooltips and links.

#include <QDialogButtonBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <memory>

#include "shown_window.h"
#include "ui/qt_russian.h"

using corvalis::testing::ShownWindow;

namespace {

// A failed QVERIFY or QCOMPARE returns only from this helper: the test is marked as failed, but
// its caller goes on.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  QCOMPARE(file.write(bytes), bytes.size());
}

bool isRussian(const QString& text) {
  static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
  // One Cyrillic letter is enough, so mixed texts pass and a text left wholly in English does not.
  return text.contains(cyrillic);
}

// The top-level widgets on screen besides `window`.
QStringList otherShownWindows(const QWidget& window) {
  // A completion list is a top-level widget of its own, so one left open would appear here by its
  // class name.
  QStringList shown;
  for (const QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget != &window && widget->isVisible()) {
      shown << QString::fromLatin1(widget->metaObject()->className());
    }
  }
  return shown;
}

// Drags `urls` over `target` and drops them there, as a file manager would.
bool dropUrls(QWidget* target, const QList<QUrl>& urls) {
  // The events only point to this data. sendEvent returns after the event is handled, so the local
  // object outlives both uses.
  QMimeData data;
  data.setUrls(urls);
  const QPointF at = QPointF(target->rect().center());
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data,
                        Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  // Qt sends a drop only to a target that accepted the drag, and this keeps to that rule. The drop
  // then carries the action settled on entry.
  if (!enter.isAccepted()) return false;
  QDropEvent drop(at, enter.dropAction(), &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  return drop.isAccepted();
}

// What a tooltip shows of its text.
QString shownTip(const QString& tip) {
  QTextDocument shown;
  // The tip is read as HTML, so a path comes back unchanged only if its markup characters were
  // escaped.
  shown.setHtml(tip);
  return shown.toPlainText();
}

}  // namespace

// Every test function, and every data row of one, runs between init() and cleanup() and so has a
// fresh window. The Russian texts are installed once, before the first window is built.
class DesktopTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY(corvalis::installRussianQtTexts(*qApp)); }
  void init() { window_ = std::make_unique<ShownWindow>(); }
  void cleanup() { window_.reset(); }

  void qtTextsAreRussian();
  void typedPathLeavesNoListBehindAndNextDialogOpensInItsFolder();
  void droppedFileIsChosenAsTheDialogWouldChooseIt_data();
  void droppedFileIsChosenAsTheDialogWouldChooseIt();
  void dropsOtherThanOneFileAreRefused_data();
  void dropsOtherThanOneFileAreRefused();
  void imageThatCannotBeOpenedIsAnErrorBox();
  void boxTextsCanBeSelected();
  void pageWithoutBrowserShowsItsAddress_data();
  void pageWithoutBrowserShowsItsAddress();

 private:
  std::unique_ptr<ShownWindow> window_;
};

void DesktopTest::qtTextsAreRussian() {
  QFileDialog* dialog = window_->form.OpenDialog1;
  auto* buttons = dialog->findChild<QDialogButtonBox*>();
  QVERIFY(buttons != nullptr);
  QMessageBox box(QMessageBox::NoIcon, "Corvalis", "", QMessageBox::Ok | QMessageBox::Cancel);
  // The caller owns the menu that createStandardContextMenu() returns.
  std::unique_ptr<QMenu> menu(window_->form.Edit1->createStandardContextMenu());

  // lookInLabel and fileNameLabel are the object names in Qt's own file dialog; a native dialog
  // would have no such children to find.
  const QStringList texts{
      buttons->button(QDialogButtonBox::Open)->text(),
      buttons->button(QDialogButtonBox::Cancel)->text(),
      dialog->findChild<QLabel*>("lookInLabel")->text(),
      dialog->findChild<QLabel*>("fileNameLabel")->text(),
      box.button(QMessageBox::Cancel)->text(),
      menu->actions().front()->text(),
  };
  for (const QString& text : texts) QVERIFY2(isRussian(text), qPrintable(text));
}

void DesktopTest::typedPathLeavesNoListBehindAndNextDialogOpensInItsFolder() {
  corvalis::TForm1& form = window_->form;
  auto& dialogs = window_->dialogs;
  QTemporaryDir imageFolder;
  const QString image = imageFolder.filePath("typed.bin");
  writeFile(image, QByteArray(16, '\0'));
  // A second file beside it, so the completion list has choices to offer.
  writeFile(imageFolder.filePath("typed2.bin"), QByteArray(16, '\0'));

  dialogs.typedIntoDialog = image;
  QTest::mouseClick(form.Button2, Qt::LeftButton);
  // The label shows the first three characters, dots and the last fifteen: "/tmp/roms/typed.bin"
  // becomes "/tm.../roms/typed.bin".
  QCOMPARE(form.Label2->text(), image.left(3) + "..." + image.right(15));
  // Nothing was chosen before this dialog, so it opened in the start folder.
  QCOMPARE(dialogs.dialogFolders, QStringList{QDir(window_->startFolder.path()).absolutePath()});

  // Give a completion list that comes late the time to come.
  QTest::qWait(300);
  QCOMPARE(otherShownWindows(form), QStringList{});

  // With neither a typed path nor a next file, the dialogs that follow end without a choice.
  dialogs.typedIntoDialog.reset();
  dialogs.nextFile.reset();
  QTest::mouseClick(form.Button2, Qt::LeftButton);
  // The folder is noted for each dialog opened, so last() is the newest. This one shows that the
  // choice moved the folder; the next shows that cancelling did not move it back.
  QCOMPARE(dialogs.dialogFolders.last(), QDir(imageFolder.path()).absolutePath());
  // Cancelled: the choice and its folder stay.
  QTest::mouseClick(form.Button2, Qt::LeftButton);
  QCOMPARE(dialogs.dialogFolders.last(), QDir(imageFolder.path()).absolutePath());
}

void DesktopTest::droppedFileIsChosenAsTheDialogWouldChooseIt_data() {
  // The name of the child widget to drop on; empty means the window itself.
  QTest::addColumn<QString>("target");
  QTest::newRow("onto the window") << "";
  QTest::newRow("onto Label1") << "Label1";
  QTest::newRow("onto an input field") << "Edit1";
}

void DesktopTest::droppedFileIsChosenAsTheDialogWouldChooseIt() {
  QFETCH(QString, target);
  corvalis::TForm1& form = window_->form;
  auto& dialogs = window_->dialogs;
  QTemporaryDir imageFolder;
  // A name that reads as markup must show as written.
  const QString image = imageFolder.filePath("<b>x<b> образ.bin");
  writeFile(image, QByteArray::fromHex("00000000"));

  QWidget* over = target.isEmpty() ? &form : form.findChild<QWidget*>(target);
  QVERIFY(dropUrls(over, {QUrl::fromLocalFile(image)}));
  QCOMPARE(form.Label2->text(), image.left(3) + "..." + image.right(15));
  QCOMPARE(shownTip(form.Label2->toolTip()), image);
  // A line edit would by itself take dropped URLs as text. The unchanged FF shows that the drop
  // chose a file instead of typing into the field.
  QCOMPARE(form.Edit1->text(), QString("FF"));

  // The search reads the dropped file, the list is saved beside it and the
  // dialog opens in its folder.
  form.Edit1->setText("4");
  QTest::mouseClick(form.Button5, Qt::LeftButton);
  // "Nothing found" rather than "no file chosen" shows that the search had the dropped file to
  // read.
  QCOMPARE(dialogs.messages, QStringList{"Указателей не найдено!"});
  QTest::mouseClick(form.Button3, Qt::LeftButton);
  QVERIFY(QFile::exists(imageFolder.filePath("Point.txt")));
  QTest::mouseClick(form.Button2, Qt::LeftButton);
  QCOMPARE(dialogs.dialogFolders, QStringList{QDir(imageFolder.path()).absolutePath()});
  QVERIFY(dialogs.errors.isEmpty());
}

void DesktopTest::dropsOtherThanOneFileAreRefused_data() {
  QTest::addColumn<QStringList>("names");  // under a fresh folder; "." is the folder
  QTest::addColumn<bool>("webPage");
  QTest::newRow("a folder") << QStringList{"."} << false;
  QTest::newRow("two files") << QStringList{"a.bin", "b.bin"} << false;
  QTest::newRow("a missing file") << QStringList{"missing.bin"} << false;
  QTest::newRow("a web page") << QStringList{} << true;
}

void DesktopTest::dropsOtherThanOneFileAreRefused() {
  QFETCH(QStringList, names);
  QFETCH(bool, webPage);
  corvalis::TForm1& form = window_->form;
  QTemporaryDir folder;
  // Both files exist in every row, so the two-file drop is refused for its count and not for a
  // missing file.
  writeFile(folder.filePath("a.bin"), "a");
  writeFile(folder.filePath("b.bin"), "b");
  QList<QUrl> urls;
  for (const QString& name : names) urls << QUrl::fromLocalFile(folder.filePath(name));
  if (webPage) urls << QUrl("https://example.org/rom.bin");

  // False covers a refusal on entry as well as one at the drop.
  QVERIFY(!dropUrls(&form, urls));
  QCOMPARE(form.Label2->text(), QString("Файл не выбран"));
  QCOMPARE(form.Label2->toolTip(), QString());
  QVERIFY(window_->state.RomFileName.empty());
}

void DesktopTest::imageThatCannotBeOpenedIsAnErrorBox() {
  corvalis::TForm1& form = window_->form;
  auto& dialogs = window_->dialogs;
  QTemporaryDir imageFolder;
  // The folder exists but the file is never created. Choosing it goes through, and the failure
  // comes only when the search opens it.
  const QString image = imageFolder.filePath("gone.bin");
  dialogs.nextFile = image;
  QTest::mouseClick(form.Button2, Qt::LeftButton);
  QTest::mouseClick(form.Button5, Qt::LeftButton);
  QCOMPARE(dialogs.errors.size(), 1);
  QVERIFY(dialogs.errors.front().contains("«" + image + "»"));
  QVERIFY(dialogs.messages.isEmpty());
}

void DesktopTest::boxTextsCanBeSelected() {
  // The boxes the program really shows, closed once looked at.
  corvalis::UserDialogs real;
  QString selected;
  // error() does not return until its box is closed, so the check is queued beforehand and runs in
  // the box's own event loop.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    QVERIFY(box != nullptr);
    auto* text = box->findChild<QLabel*>("qt_msgbox_label");
    // A label that does not allow selection would give back an empty text; here the first three
    // characters, "htt", are expected.
    text->setSelection(0, 3);
    selected = text->selectedText();
    // Closes the box; without this error() would never return and the test would hang.
    box->accept();
  });
  real.error(&window_->form, "https://x");
  QCOMPARE(selected, QString("htt"));
}

void DesktopTest::pageWithoutBrowserShowsItsAddress_data() {
  QTest::addColumn<QString>("link");
  QTest::addColumn<QString>("address");
  QTest::newRow("Label4") << "Label4" << CORVALIS_PUBLISHER_LINK;
  // The site macro must expand to a string literal, because it is joined to the path by placing
  // the two side by side.
  QTest::newRow("Label10") << "Label10"
                           << CORVALIS_PUBLISHER_SITE
      "/forum/index.php?/topic/353-instruktciiu-po-primeneniiu-corvalis/?p=3512";
}

void DesktopTest::pageWithoutBrowserShowsItsAddress() {
  QFETCH(QString, link);
  QFETCH(QString, address);
  corvalis::TForm1& form = window_->form;
  auto& dialogs = window_->dialogs;
  QTest::mouseClick(form.findChild<QLabel*>(link), Qt::LeftButton);
  // The click only asks for the page to be opened, so no error is due yet. Word of a failure comes
  // separately, through pageNotOpened().
  QCOMPARE(dialogs.openedPages, QList<QUrl>{QUrl(address)});
  QVERIFY(dialogs.errors.isEmpty());

  dialogs.pageNotOpened();
  QCOMPARE(dialogs.errors.size(), 1);
  // The address stands alone on the last line, ready to be copied.
  QCOMPARE(dialogs.errors.front().split('\n').last(), address);
  QVERIFY(isRussian(dialogs.errors.front()));

  // Word that comes while a run shows a box waits for the run to end.
  QTest::mouseClick(form.findChild<QLabel*>(link), Qt::LeftButton);
  // No count can be -1, so the check below also fails if the box never showed and the hook never
  // ran.
  qsizetype errorsDuringRun = -1;
  dialogs.whileMessageShows = [&] {
    dialogs.pageNotOpened();
    errorsDuringRun = dialogs.errors.size();
  };
  // No file is chosen, so this run shows a message box, and the hook reports the failed page while
  // that box is open. The count is still 1 there and reaches 2 once the run is over.
  QTest::mouseClick(form.Button5, Qt::LeftButton);
  QCOMPARE(dialogs.messages, QStringList{"Файл не выбран!"});
  QCOMPARE(errorsDuringRun, 1);
  QCOMPARE(dialogs.errors.size(), 2);
}

QTEST_MAIN(DesktopTest)
#include "desktop_test.moc"
