// The input fields as the keyboard reaches them: key strokes replayed into
// the real fields of the real window.

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTestEventList>
#include <memory>
#include <utility>

#include "shown_window.h"

using corvalis::testing::ShownWindow;

namespace {

// A key stroke carrying any text, as a keyboard layout of another script
// delivers it; QTestEventList itself only types ASCII.
class ForeignKeyClick : public QTestEvent {
 public:
  ForeignKeyClick(Qt::Key key, QString text) : key_(key), text_(std::move(text)) {}
  void simulate(QWidget* w) override {
    // QTest::Click delivers a press and a release, and text_ travels with them as given instead of
    // being derived from the key code.
    QTest::sendKeyEvent(QTest::Click, w, key_, text_, Qt::NoModifier);
  }
  // Copying a QTestEventList clones its events, and these lists are copied into the data table, so
  // the clone has to carry both the key and the text.
  QTestEvent* clone() const override { return new ForeignKeyClick(*this); }

 private:
  Qt::Key key_;
  QString text_;
};

}  // namespace

// Drives a real window through key events and checks the field text, clipboard, focus and recorded
// messages that result. The _data slots build the rows; the slot of the same name runs once per
// row.
class FieldKeysTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls this before every test function and every data row, so text, focus and recorded
  // messages start afresh each time.
  void init() { window_ = std::make_unique<ShownWindow>(); }
  void cleanup() { window_.reset(); }

  void keyStrokesAreFiltered_data();
  void keyStrokesAreFiltered();
  void contextMenuPasteIsNotFiltered();
  void enterMovesToButton1AndSecondEnterSearches_data();
  void enterMovesToButton1AndSecondEnterSearches();
  void tabVisitsControlsInDesignOrder();

 private:
  // The name must be the object name of a line edit in the form: findChild returns null otherwise,
  // and callers use the result directly.
  QLineEdit* field(const QString& name) { return window_->form.findChild<QLineEdit*>(name); }

  std::unique_ptr<ShownWindow> window_;
};

void FieldKeysTest::keyStrokesAreFiltered_data() {
  QTest::addColumn<QString>("fieldName");
  QTest::addColumn<QString>("startText");
  QTest::addColumn<QTestEventList>("keys");
  QTest::addColumn<QString>("expected");

  auto typed = [](const QString& text) {
    QTestEventList keys;
    keys.addKeyClicks(text);
    return keys;
  };
  QTest::newRow("Edit1 keeps hex digits in both cases") << "Edit1"
                                                        << "" << typed("1a2B") << "1a2B";
  QTest::newRow("Edit3 keeps hex digits in both cases") << "Edit3"
                                                        << "" << typed("1a2B") << "1a2B";
  QTest::newRow("Edit2 keeps decimal digits only") << "Edit2"
                                                   << "" << typed("1a2B") << "12";
  // Strokes are judged one by one, so the x is lost while the digits around it stay: 0, x, 1, 0
  // leaves "010".
  QTest::newRow("Edit1 drops the x of 0x") << "Edit1"
                                           << "" << typed("0x10") << "010";
  QTest::newRow("Edit2 drops the minus sign") << "Edit2"
                                              << "" << typed("-5") << "5";
  // Twenty digits, a value past the signed 64-bit range, must stay as typed.
  QTest::newRow("any number of digits")
      << "Edit2"
      << "" << typed("12345678901234567890") << "12345678901234567890";

  // The closing 7 shows that the field still takes input after the dropped strokes.
  QTestEventList others = typed(" gG");
  // The list takes ownership of the appended event and deletes it.
  others.append(new ForeignKeyClick(static_cast<Qt::Key>(0x424), "\u0444"));
  others.addKeyClick(Qt::Key_Escape);
  others.addKeyClicks("7");
  QTest::newRow("blank, letters past F, Cyrillic and Escape are dropped") << "Edit1"
                                                                          << "" << others << "7";

  // Each start text has two characters and the cursor begins at its end, so two Backspaces empty
  // it: "FF", "F", "".
  for (const auto& [name, text] : {std::pair{"Edit1", "FF"}, {"Edit2", "40"}, {"Edit3", "18"}}) {
    QTestEventList erase;
    erase.addKeyClick(Qt::Key_Backspace);
    erase.addKeyClick(Qt::Key_Backspace);
    QTest::newRow(qPrintable(QString("Backspace empties %1").arg(name)))
        << name << text << erase << "";
  }

  // Traced with | as the cursor: |ABCD, Delete |BCD, Right B|CD, 9 gives B9|CD, End B9CD|, Left
  // B9C|D, Delete B9C|.
  QTestEventList moves;
  moves.addKeyClick(Qt::Key_Home);
  moves.addKeyClick(Qt::Key_Delete);
  moves.addKeyClick(Qt::Key_Right);
  moves.addKeyClicks("9");
  moves.addKeyClick(Qt::Key_End);
  moves.addKeyClick(Qt::Key_Left);
  moves.addKeyClick(Qt::Key_Delete);
  QTest::newRow("Home, End, arrows and Delete edit") << "Edit1"
                                                     << "ABCD" << moves << "B9C";

  // The clipboard holds "7", a digit Edit1 accepts when typed, so a working paste would show as
  // "17".
  QTestEventList paste;
  paste.addKeyClick(Qt::Key_V, Qt::ControlModifier);
  QTest::newRow("Ctrl+V pastes nothing") << "Edit1"
                                         << "1" << paste << "1";

  // Shift+Home selects the whole text first; without a selection Ctrl+X would have nothing to cut
  // and the row would prove nothing.
  QTestEventList cut;
  cut.addKeyClick(Qt::Key_Home, Qt::ShiftModifier);
  cut.addKeyClick(Qt::Key_X, Qt::ControlModifier);
  QTest::newRow("Ctrl+X cuts nothing") << "Edit3"
                                       << "12" << cut << "12";

  // Copying never changes the text, so this row rests on the clipboard check at the end of the
  // test.
  QTestEventList copy;
  copy.addKeyClick(Qt::Key_Home, Qt::ShiftModifier);
  copy.addKeyClick(Qt::Key_C, Qt::ControlModifier);
  QTest::newRow("Ctrl+C copies nothing") << "Edit2"
                                         << "12" << copy << "12";

  QTestEventList undo = typed("5");
  undo.addKeyClick(Qt::Key_Z, Qt::ControlModifier);
  QTest::newRow("Ctrl+Z undoes nothing") << "Edit1"
                                         << "" << undo << "5";
}

void FieldKeysTest::keyStrokesAreFiltered() {
  QFETCH(QString, fieldName);
  QFETCH(QString, startText);
  QFETCH(QTestEventList, keys);
  QFETCH(QString, expected);

  QGuiApplication::clipboard()->setText("7");
  QLineEdit* edit = field(fieldName);
  edit->setFocus();
  // setText comes after setFocus because it clears any selection, puts the cursor at the end and
  // empties the undo history; the rows count on that starting state.
  edit->setText(startText);
  keys.simulate(edit);

  QCOMPARE(edit->text(), expected);
  // Copying and cutting are dropped too: the clipboard keeps what it had.
  QCOMPARE(QGuiApplication::clipboard()->text(), QString("7"));
}

void FieldKeysTest::contextMenuPasteIsNotFiltered() {
  QGuiApplication::clipboard()->setText("x-1");
  QLineEdit* edit = field("Edit2");
  edit->setText("");
  // The caller owns this menu. It is created after the clipboard is filled because the state of
  // its Paste entry is settled at creation.
  std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
  QAction* paste = nullptr;
  for (QAction* action : menu->actions()) {
    // Matched by prefix, since the entry's text can go on with a shortcut hint after the label.
    if (action->text().startsWith("&Paste")) paste = action;
  }
  QVERIFY(paste != nullptr);
  paste->trigger();
  QCOMPARE(edit->text(), QString("x-1"));
}

void FieldKeysTest::enterMovesToButton1AndSecondEnterSearches_data() {
  QTest::addColumn<QString>("fieldName");
  QTest::addColumn<int>("enterKey");
  QTest::newRow("Edit1, Return") << "Edit1" << int(Qt::Key_Return);
  QTest::newRow("Edit2, Return") << "Edit2" << int(Qt::Key_Return);
  QTest::newRow("Edit3, keypad Enter") << "Edit3" << int(Qt::Key_Enter);
}

void FieldKeysTest::enterMovesToButton1AndSecondEnterSearches() {
  QFETCH(QString, fieldName);
  QFETCH(int, enterKey);
  const auto key = static_cast<Qt::Key>(enterKey);
  QLineEdit* edit = field(fieldName);
  edit->setFocus();
  const QString before = edit->text();

  QTest::keyClick(edit, key);
  QCOMPARE(edit->text(), before);
  QCOMPARE(QApplication::focusWidget(), window_->form.Button1);
  // The first Enter must move the focus without starting the search.
  QVERIFY(window_->dialogs.messages.isEmpty());

  // Button1 runs the subroutine-call search, which finds no file chosen.
  QTest::keyClick(QApplication::focusWidget(), key);
  QCOMPARE(window_->dialogs.messages, QStringList{"Файл не выбран!"});
}

void FieldKeysTest::tabVisitsControlsInDesignOrder() {
  // At start the focus is in Edit1 with its text selected.
  QCOMPARE(QApplication::focusWidget(), window_->form.Edit1);
  QCOMPARE(window_->form.Edit1->selectedText(), QString("FF"));

  // Thirteen stops from Edit1 back to Edit1, one full round of the tab chain.
  const QStringList order{"Button1",  "Button2", "Button3", "Button4", "Button5",
                          "Button6",  "Button7", "Edit2",   "Button8", "Button9",
                          "Button10", "Edit3",   "Edit1"};
  QStringList visited;
  for (qsizetype i = 0; i < order.size(); ++i) {
    // Tab goes to whichever widget has the focus now, so each step starts where the last one
    // ended.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    visited << QApplication::focusWidget()->objectName();
  }
  QCOMPARE(visited, order);
  // A field reached from the keyboard has its text selected.
  QCOMPARE(window_->form.Edit1->selectedText(), QString("FF"));
  // Edit1 follows Edit3 in the order, so one step back must land there.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
  QCOMPARE(QApplication::focusWidget(), window_->form.Edit3);
  QCOMPARE(window_->form.Edit3->selectedText(), QString("18"));
}

QTEST_MAIN(FieldKeysTest)
#include "field_keys_test.moc"
