#pragma once

#include <QFont>

namespace corvalis {

// A link's font with the style (bold, italic, strike-out) of `styleSource`
// and the underline on or off; face, size and everything else stay the link's.
QFont linkFont(const QFont& link, const QFont& styleSource, bool underline);

}  // namespace corvalis
