#pragma once

#include <cstdint>
#include <string>

#include "image/result_text.h"

// The text of one result line of each search, appended to `out`. Every line
// begins with its own LF.
namespace corvalis::result_lines {

// "$ PPPPPPPP  (" — the start shared by the pointer searches.
inline void positionStart(std::string& out, std::int32_t position) {
  out.append("\n$ ");
  appendHex(out, static_cast<std::uint32_t>(position), 8);
  out.append("  (");
}

inline void byteThenBlank(std::string& out, std::uint32_t byte) {
  appendHex(out, byte & 0xFF, 2);
  out.push_back(' ');
}

inline void lastByte(std::string& out, std::uint32_t byte) {
  appendHex(out, byte & 0xFF, 2);
  out.push_back(')');
}

// "(HH LL)"
inline void displacement16(std::string& out, std::int32_t position, std::uint32_t value) {
  positionStart(out, position);
  byteThenBlank(out, value >> 8);
  lastByte(out, value);
}

// "(00 HH MM LL)"
inline void displacement32(std::string& out, std::int32_t position, std::uint32_t value) {
  positionStart(out, position);
  out.append("00 ");
  byteThenBlank(out, value >> 16);
  byteThenBlank(out, value >> 8);
  lastByte(out, value);
}

// "(61 00 HH LL)"
inline void call(std::string& out, std::int32_t position, std::uint32_t displacement) {
  positionStart(out, position);
  out.append("61 00 ");
  byteThenBlank(out, displacement >> 8);
  lastByte(out, displacement);
}

// How a relative search writes the value it found.
enum class ValueStyle {
  Spaced16,  // (HH LL)
  Joined16,  // (HHLL)
  Spaced32,  // (00 B1 B2 B3)
};

// "$ BBBBBBBB  =>  $ EEEEEEEE  (...)"
inline void relative(std::string& out, std::int32_t base, std::int32_t entry, std::uint32_t value,
                     ValueStyle style) {
  out.append("\n$ ");
  appendHex(out, static_cast<std::uint32_t>(base), 8);
  out.append("  =>  $ ");
  appendHex(out, static_cast<std::uint32_t>(entry), 8);
  out.append("  (");
  switch (style) {
    case ValueStyle::Spaced16:
      byteThenBlank(out, value >> 8);
      break;
    case ValueStyle::Joined16:
      appendHex(out, (value >> 8) & 0xFF, 2);
      break;
    case ValueStyle::Spaced32:
      out.append("00 ");
      byteThenBlank(out, value >> 16);
      byteThenBlank(out, value >> 8);
      break;
  }
  lastByte(out, value);
}

}  // namespace corvalis::result_lines
