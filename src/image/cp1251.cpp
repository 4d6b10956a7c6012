#include "cp1251.h"

#include <iconv.h>

#include <cerrno>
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
  iconv_t get() const { return handle_; }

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
  std::string out(text.size(), '\0');  // never longer than the UTF-8 text
  // iconv's interface is not const-correct; it does not write the input.
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  while (inLeft > 0) {
    if (::iconv(converter.get(), &in, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1)) {
      break;
    }
    if (errno != EILSEQ && errno != EINVAL) throw TextConversionError("iconv failed");
    // Skip the character iconv cannot take and put the default character.
    std::size_t skip = utf8SequenceLength(static_cast<unsigned char>(*in));
    std::size_t taken = 1;
    while (taken < skip && taken < inLeft &&
           (static_cast<unsigned char>(in[taken]) & 0xC0) == 0x80) {
      ++taken;
    }
    in += taken;
    inLeft -= taken;
    *outPtr++ = '?';
    --outLeft;
  }
  out.resize(out.size() - outLeft);
  return out;
}

CodePageOverride::CodePageOverride(const char* name) : previous_(codePage) {
  codePage = name;
}

CodePageOverride::~CodePageOverride() {
  codePage = previous_;
}

}  // namespace corvalis
