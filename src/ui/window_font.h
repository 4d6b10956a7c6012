#pragma once

#include <QFont>

namespace corvalis {

// The window's typeface (Tahoma, or a plain sans-serif where it is missing)
// at a height in pixels, as the design gives it.
QFont windowFont(int pixelHeight);

}  // namespace corvalis
