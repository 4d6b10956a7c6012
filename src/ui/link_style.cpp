/*
 * Copies the link's font and overwrites just its style attributes, so neither argument is changed.
 */
#include "link_style.h"

namespace corvalis {

QFont linkFont(const QFont& link, const QFont& styleSource, bool underline) {
  QFont font = link;
  font.setBold(styleSource.bold());
  font.setItalic(styleSource.italic());
  font.setStrikeOut(styleSource.strikeOut());
  font.setUnderline(underline);
  return font;
}

}  // namespace corvalis
