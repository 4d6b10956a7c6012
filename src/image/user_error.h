#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace corvalis {

// An error the user can cause (a field that does not convert, a file that
// cannot be written). It ends the handler and is shown in an error box.
class UserError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The text of the error box: a full stop is added unless the message already
// ends in a character whose code is 46 ('.') or less.
std::string errorBoxText(std::string_view message);

// The error box's text for the exception being handled, whatever it is: the
// one place that turns an exception into words for the user. Every front end
// calls it from its catch-all. Called with no exception in flight it gives
// the text of an unexpected error.
std::string userMessageForCurrentException();

}  // namespace corvalis
