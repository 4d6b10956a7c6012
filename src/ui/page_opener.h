#pragma once

#include <QUrl>
#include <functional>

class QObject;

namespace corvalis {

// Hands `page` to the desktop's opener. When the opener says, now or later,
// that no browser took the page, `notOpened` runs on the event loop, unless
// `context` is gone by then.
void openPage(const QUrl& page, QObject* context, std::function<void()> notOpened);

}  // namespace corvalis
