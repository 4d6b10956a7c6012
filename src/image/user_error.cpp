#include "user_error.h"

namespace corvalis {

std::string errorBoxText(std::string_view message) {
  std::string text(message);
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') {
    text.push_back('.');
  }
  return text;
}

}  // namespace corvalis
