#include "user_error.h"

#include <exception>
#include <new>

#include "cp1251.h"
#include "texts.h"

namespace corvalis {

std::string errorBoxText(std::string_view message) {
  std::string text(message);
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') {
    text.push_back('.');
  }
  return text;
}

std::string userMessageForCurrentException() {
  if (!std::current_exception()) return errorBoxText(texts::kUnexpectedError);
  try {
    throw;
  } catch (const UserError& error) {
    return errorBoxText(error.what());
  } catch (const std::bad_alloc&) {
    return errorBoxText(texts::kOutOfMemory);
  } catch (const std::length_error&) {
    // A container asked for more than it can ever hold: memory again.
    return errorBoxText(texts::kOutOfMemory);
  } catch (const TextConversionError&) {
    return errorBoxText(texts::kCannotEncode);
  } catch (const std::exception& error) {
    // Not one of ours: its own words are kept for a bug report.
    return errorBoxText(texts::fill(texts::kUnexpectedErrorWithDetail, {error.what()}));
  } catch (...) {
    return errorBoxText(texts::kUnexpectedError);
  }
}

}  // namespace corvalis
