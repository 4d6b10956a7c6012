/*
 * Translates key strokes into typed characters and tests characters for the number fields; keys
 * with fixed results are settled first, then Ctrl with a letter, then the event's own text.
 */
#include "field_keys.h"

#include <QKeyEvent>

namespace corvalis {

std::optional<std::u16string> typedCharacters(const QKeyEvent& event) {
  const int key = event.key();
  switch (key) {
    case Qt::Key_Backspace:
      // Ctrl+Backspace types DEL (127), like on Windows.
      if (event.modifiers() & Qt::ControlModifier) return std::u16string(1, u'\x7f');
      return std::u16string(1, kBackspaceKey);
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return std::u16string(1, kEnterKey);
    case Qt::Key_Escape:
      return std::u16string(1, u'\x1b');
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete:
      // Their text may hold a control character, yet they type nothing.
      return std::nullopt;
    default:
      break;
  }
  if ((event.modifiers() & Qt::ControlModifier) && key >= Qt::Key_A && key <= Qt::Key_Z) {
    return std::u16string(1, static_cast<char16_t>(key - Qt::Key_A + 1));
  }
  const QString text = event.text();
  // With Ctrl held, a key that is not a letter types nothing, even if the event carries text.
  if (text.isEmpty() || (event.modifiers() & Qt::ControlModifier)) return std::nullopt;
  return text.toStdU16String();
}

// Enter and the Ctrl+letter codes fail here, except Ctrl+H, whose code 8 equals Backspace.
bool isHexFieldKey(char16_t key) {
  return (key >= u'0' && key <= u'9') || (key >= u'A' && key <= u'F') ||
         (key >= u'a' && key <= u'f') || key == kBackspaceKey;
}

bool isDecimalFieldKey(char16_t key) {
  return (key >= u'0' && key <= u'9') || key == kBackspaceKey;
}

}  // namespace corvalis
