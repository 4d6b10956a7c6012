#pragma once

class QCoreApplication;

namespace corvalis {

// Puts Qt's own texts (the file dialog, the fields' context menu, the boxes'
// buttons) into Russian like the rest of the window, for as long as
// `application` lives. Returns false where Qt's Russian catalogue is not
// installed; those texts then stay in English.
bool installRussianQtTexts(QCoreApplication& application);

}  // namespace corvalis
