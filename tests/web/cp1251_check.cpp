// The engine's UTF-8 to Windows-1251 converter as compiled for the page,
// whose C library (musl) marks a missing character differently from glibc:
// "Point.txt" must come out the same in the browser as on the desktop.
// Run by node; prints "N passed, N failed".

#include <cstdio>
#include <string>
#include <vector>

#include "image/saved_list.h"

namespace {

struct Case {
  const char* name;
  std::string list;
  std::string saved;
};

std::string cyrillicAlphabet() {
  std::string text;
  for (char32_t c = U'А'; c <= U'я'; ++c) {
    text.push_back(static_cast<char>(0xC0 | (c >> 6)));
    text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return text;
}

std::string cp1251Alphabet() {
  std::string bytes;
  for (int b = 0xC0; b <= 0xFF; ++b) bytes.push_back(static_cast<char>(b));
  return bytes;
}

}  // namespace

int main() {
  const std::vector<Case> cases = {
      {"header", "Указатели:", "\xD3\xEA\xE0\xE7\xE0\xF2\xE5\xEB\xE8\x3A\r\n"},
      {"lines", "Указатели:\n$ 00000F00  (01 00)",
       "\xD3\xEA\xE0\xE7\xE0\xF2\xE5\xEB\xE8\x3A\r\n$ 00000F00  (01 00)\r\n"},
      {"alphabet", cyrillicAlphabet(), cp1251Alphabet() + "\r\n"},
      {"yo and euro", "Ёё€", "\xA8\xB8\x88\r\n"},
      {"missing characters", "→中😀x", "???x\r\n"},
      {"broken UTF-8",
       "a\xFF"
       "b\xD0",
       "a?b?\r\n"},
  };
  int passed = 0;
  int failed = 0;
  for (const Case& c : cases) {
    if (corvalis::savedListBytes(c.list) == c.saved) {
      ++passed;
    } else {
      ++failed;
      std::printf("failed: %s\n", c.name);
    }
  }
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
