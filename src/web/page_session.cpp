#include "page_session.h"

#include <new>

#include "image/saved_list.h"
#include "image/user_error.h"
#include "search/searches.h"

namespace corvalis::web {

namespace {

emscripten::val bytesFor(std::string_view text) {
  // A Uint8Array made from a view of the heap copies it, so the page's bytes
  // outlive the string.
  return emscripten::val::global("Uint8Array")
      .new_(emscripten::typed_memory_view(text.size(),
                                          reinterpret_cast<const unsigned char*>(text.data())));
}

}  // namespace

PageSession::PageSession(emscripten::val page) : page_(page), ops_(page) {}

void PageSession::chooseFile(const std::string& path) {
  ops_.offerFile(path);
  chooseImageFile(state_, ops_);
}

emscripten::val PageSession::run(const std::string& search, const std::string& address,
                                 const std::string& depth, const std::string& reach) {
  emscripten::val outcome = emscripten::val::object();
  outcome.set("completed", false);
  outcome.set("matches", 0);
  const auto kind = searchKindFromName(search);
  if (!kind) return outcome;
  ops_.setFields(address, depth, reach);
  try {
    const RunOutcome done = runSearch(*kind, state_, ops_);
    outcome.set("completed", done.completed);
    outcome.set("matches", done.matches);
  } catch (const UserError& error) {
    page_.call<void>("showError", errorBoxText(error.what()));
  } catch (const std::bad_alloc&) {
    page_.call<void>("showError", errorBoxText("Не хватает памяти"));
  }
  return outcome;
}

emscripten::val PageSession::listView() const {
  const std::string& list = ops_.list();
  return emscripten::val(emscripten::typed_memory_view(
      list.size(), reinterpret_cast<const unsigned char*>(list.data())));
}

emscripten::val PageSession::lineStartsView() {
  const std::string& list = ops_.list();
  lineStarts_.clear();
  lineStarts_.push_back(0);
  for (std::size_t at = list.find('\n'); at != std::string::npos; at = list.find('\n', at + 1)) {
    lineStarts_.push_back(static_cast<std::uint32_t>(at + 1));
  }
  lineStarts_.push_back(static_cast<std::uint32_t>(list.size() + 1));
  return emscripten::val(emscripten::typed_memory_view(lineStarts_.size(), lineStarts_.data()));
}

emscripten::val PageSession::savedList() const {
  try {
    return bytesFor(savedListBytes(ops_.list()));
  } catch (const std::bad_alloc&) {
    page_.call<void>("showError", errorBoxText("Не хватает памяти"));
    return emscripten::val::null();
  }
}

}  // namespace corvalis::web
