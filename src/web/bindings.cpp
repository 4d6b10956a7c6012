// The engine as the page's worker sees it: one session object.

#include <emscripten/bind.h>

#include "page_session.h"

// The quoted names are what the page's script calls, so renaming one here breaks its callers at
// run time, while a C++ member can be renamed freely as long as its string stays.
EMSCRIPTEN_BINDINGS(corvalis) {
  using corvalis::web::PageSession;
  using corvalis::web::RepointFields;
  // Passed by value: embind builds a fresh RepointFields from a plain script object on each call.
  // The object must carry every field registered here, since a missing one raises a TypeError
  // before repoint starts.
  emscripten::value_object<RepointFields>("RepointFields")
      .field("block", &RepointFields::block)
      .field("dest", &RepointFields::dest)
      .field("copy", &RepointFields::copy)
      .field("kinds", &RepointFields::kinds)
      .field("base", &RepointFields::base)
      .field("where", &RepointFields::where)
      .field("skipUnsure", &RepointFields::skipUnsure)
      .field("force", &RepointFields::force)
      .field("fill", &RepointFields::fill);
  // Passed by handle: the C++ object lives until the script calls delete() on it. The
  // constructor's argument is the page's own object, on which the session calls showError.
  emscripten::class_<PageSession>("PageSession")
      .constructor<emscripten::val>()
      .function("chooseFile", &PageSession::chooseFile)
      .function("run", &PageSession::run)
      .function("listView", &PageSession::listView)
      .function("lineStartsView", &PageSession::lineStartsView)
      .function("listVersion", &PageSession::listVersion)
      .function("restoreList", &PageSession::restoreList)
      .function("savedList", &PageSession::savedList)
      .function("refs", &PageSession::refs)
      .function("refsView", &PageSession::refsView)
      .function("refsTextView", &PageSession::refsTextView)
      .function("refsStartsView", &PageSession::refsStartsView)
      .function("refsShown", &PageSession::refsShown)
      .function("refsTotal", &PageSession::refsTotal)
      .function("refsExport", &PageSession::refsExport)
      .function("refsFileAt", &PageSession::refsFileAt)
      .function("setLayout", &PageSession::setLayout)
      .function("repoint", &PageSession::repoint)
      .function("repointDownload", &PageSession::repointDownload);
}
