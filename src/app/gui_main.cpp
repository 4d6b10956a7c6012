// The window, `corvalis`: one window over the search engine.

#include <QApplication>
#include <QIcon>
#include <filesystem>
#include <system_error>

#include "image/search_state.h"
#include "image/user_error.h"
#include "ui/qt_russian.h"
#include "ui/tform1.h"
#include "ui/user_dialogs.h"

int main(int argc, char* argv[]) {
  // Must exist before any widget, icon or dialog is made.
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("corvalis"));
  QGuiApplication::setDesktopFileName(QStringLiteral("corvalis"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/corvalis/corvalis.png")));
  corvalis::installRussianQtTexts(application);

  // Lives outside the try block so that the handler can still show a message once the form is
  // gone.
  corvalis::UserDialogs dialogs;
  try {
    // "Point.txt" goes here until an image is chosen.
    std::error_code ignored;
    // If the working folder cannot be read, this overload gives an empty path instead of throwing.
    const std::filesystem::path startFolder = std::filesystem::current_path(ignored);
    corvalis::SearchState state;
    // `state` and `dialogs` are declared earlier and so outlive the form.
    corvalis::TForm1 form(state, startFolder, dialogs);
    form.show();
    QApplication::exec();
  } catch (...) {
    dialogs.error(nullptr, QString::fromStdString(corvalis::userMessageForCurrentException()));
  }
  return 0;
}
