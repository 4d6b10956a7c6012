#pragma once

#include <optional>
#include <string>

class QKeyEvent;

namespace corvalis {

inline constexpr char16_t kBackspaceKey = 8;
inline constexpr char16_t kEnterKey = 13;

// The characters a key stroke types, as a Windows edit field receives them:
// Backspace 8, Enter 13, Escape 27, Ctrl+letter its control code (Ctrl+C 3,
// Ctrl+V 22, ...), else the key's text. Nothing for keys that only move or
// edit (arrows, Home, End, Delete, Tab, function and modifier keys).
std::optional<std::u16string> typedCharacters(const QKeyEvent& event);

// What the address and upward-reach fields accept: hexadecimal digits in
// either case and Backspace.
bool isHexFieldKey(char16_t key);

// What the depth field accepts: decimal digits and Backspace.
bool isDecimalFieldKey(char16_t key);

}  // namespace corvalis
