// Shows the real window with an image chosen and the subroutine-call search
// run on it, for screenshots. The file dialog and the boxes are answered by
// ScriptedDialogs, so nothing waits for a user; the messages go to stderr.
//   corvalis_window_demo IMAGE [ADDRESS]

#include <QApplication>
#include <QTemporaryDir>
#include <QTextStream>

#include "shown_window.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  if (argc < 2) {
    QTextStream(stderr) << "usage: corvalis_window_demo IMAGE [ADDRESS]\n";
    return 2;
  }
  const QTemporaryDir startFolder;
  corvalis::SearchState state;
  corvalis::testing::ScriptedDialogs dialogs;
  corvalis::TForm1 form(state, startFolder.path().toStdString(), dialogs);
  form.show();

  dialogs.nextFile = QString::fromLocal8Bit(argv[1]);
  form.Button2->click();
  form.Edit1->setText(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString("FF"));
  form.Button1->click();
  QTextStream err(stderr);
  for (const QString& text : dialogs.messages + dialogs.errors) err << text << "\n";
  err.flush();
  form.Edit1->setFocus();
  form.Edit1->selectAll();
  return QApplication::exec();
}
