#include "cp1251.h"

#include <iconv.h>

#include <stdexcept>

namespace corvalis {

namespace {

const char* codePage = "CP1251";

class Converter {
 public:
  Converter() : handle_(::iconv_open(codePage, "UTF-8")) {
    if (handle_ == reinterpret_cast<iconv_t>(-1)) {
      throw TextConversionError(std::string("iconv cannot convert UTF-8 to ") + codePage);
    }
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  ~Converter() { ::iconv_close(handle_); }

  // One UTF-8 character to its byte, or '?' when the code page lacks it or
  // the bytes are not valid UTF-8. glibc refuses such a character; musl
  // (under WebAssembly) puts '*' and counts it as irreversible: both are
  // taken as a miss.
  char convert(std::string_view character) const {
    // iconv's interface is not const-correct; it does not write the input.
    char* in = const_cast<char*>(character.data());
    std::size_t inLeft = character.size();
    char out = '?';
    char* outPtr = &out;
    std::size_t outLeft = 1;
    const std::size_t result = ::iconv(handle_, &in, &inLeft, &outPtr, &outLeft);
    if (result != 0 || inLeft != 0 || outLeft != 0) {
      ::iconv(handle_, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
      return '?';
    }
    return out;
  }

 private:
  iconv_t handle_;
};

std::size_t utf8SequenceLength(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

std::string utf8ToCp1251(std::string_view text) {
  Converter converter;
  std::string out;
  out.reserve(text.size());  // never longer than the UTF-8 text
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      // ASCII is the same in both, and it is nearly all a result list holds.
      out.push_back(text[i++]);
      continue;
    }
    const std::size_t length = utf8SequenceLength(lead);
    std::size_t taken = 1;
    while (taken < length && i + taken < text.size() &&
           (static_cast<unsigned char>(text[i + taken]) & 0xC0) == 0x80) {
      ++taken;
    }
    out.push_back(converter.convert(text.substr(i, taken)));
    i += taken;
  }
  return out;
}

CodePageOverride::CodePageOverride(const char* name) : previous_(codePage) {
  codePage = name;
}

CodePageOverride::~CodePageOverride() {
  codePage = previous_;
}

}  // namespace corvalis
