#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace corvalis {

// UTF-8 to Windows-1251. A character the code page lacks, or a byte that is
// not valid UTF-8, becomes '?', as the Windows conversion does. Throws
// TextConversionError when the system has no such conversion.
std::string utf8ToCp1251(std::string_view text);

class TextConversionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// While it lives, the conversion asks iconv for the code page `name`
// instead: tests name one iconv lacks to see the failure reported. Not for
// use while another thread converts.
class CodePageOverride {
 public:
  explicit CodePageOverride(const char* name);
  CodePageOverride(const CodePageOverride&) = delete;
  CodePageOverride& operator=(const CodePageOverride&) = delete;
  ~CodePageOverride();

 private:
  const char* previous_;
};

}  // namespace corvalis
