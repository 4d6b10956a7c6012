/*
 * Keeps one page's state between calls: the chosen file, the layout asked for, the last reference
 * table and the last writable repoint plan. Searches run on the chosen file's state, while refs
 * and repoint reopen the file through the layout on each call. Failures are turned into text for
 * the page, mostly through its showError, and the call then returns null or an outcome marked
 * incomplete. Large texts go out in two ways: the functions named View, apart from refsView,
 * return windows onto this module's memory, and saved or exported bytes are copied.
 */
#include "page_session.h"

#include <algorithm>
#include <new>
#include <variant>

#include "image/rom_file.h"
#include "image/saved_list.h"
#include "image/texts.h"
#include "image/user_error.h"
#include "layouts/layout_encode.h"
#include "m68k/analysis.h"
#include "page_layout.h"
#include "patch/layout_output.h"
#include "refs/analysis_input.h"
#include "refs/comma_list.h"
#include "refs/layout_refs.h"
#include "refs/refs_evidence.h"
#include "refs/refs_format.h"
#include "refs/refs_options.h"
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

// The kinds named in a comma-separated list; unknown names are left out, as
// the page only sends its own.
RefKinds kindsFrom(std::string_view names) {
  RefKinds kinds;
  for (const std::string_view name : splitOnCommas(names)) {
    if (const auto kind = refKindFromName(name)) kinds = kinds.with(*kind);
  }
  return kinds;
}

}  // namespace

// Both members refer to the same script object, since copying a val copies the handle.
PageSession::PageSession(emscripten::val page) : page_(page), ops_(page) {}

// The path is offered first so that chooseImageFile can get it from ops_ as it would from a file
// dialog. Any kept plan is dropped afterwards, because it was made for the earlier file.
void PageSession::chooseFile(const std::string& path) {
  ops_.offerFile(path);
  chooseImageFile(state_, ops_);
  repoint_.reset();
  repointSource_.reset();
}

// Remembers the choice for later refs and repoint calls, even if opening fails or no file is
// chosen yet. The image opened here serves only to report the layout and is released on return.
// All three answers start as empty strings, so the page can read each one without checking that it
// exists.
emscripten::val PageSession::setLayout(const std::string& asked, const std::string& oddPath) {
  layoutAsked_ = asked;
  oddPath_ = oddPath;
  emscripten::val said = emscripten::val::object();
  said.set("line", std::string());
  said.set("note", std::string());
  said.set("error", std::string());
  if (state_.RomFileName.empty()) return said;
  try {
    auto opened = openPageImage(state_.RomFileName, oddPath_, layoutAsked_);
    if (auto* error = std::get_if<std::string>(&opened)) {
      said.set("error", *error);
    } else {
      const PageImage& image = *std::get<std::unique_ptr<PageImage>>(opened);
      said.set("line", layoutLine(image.layout()));
      said.set("note", image.chosen.note);
    }
  } catch (...) {
    said.set("error", userMessageForCurrentException());
  }
  return said;
}

// An unknown search name gives the untouched outcome, not completed and with 0 matches, and no
// error box. An exception leaves the same outcome but is shown.
emscripten::val PageSession::run(const std::string& search, const std::string& address,
                                 const std::string& depth, const std::string& reach) {
  emscripten::val outcome = emscripten::val::object();
  outcome.set("completed", false);
  outcome.set("matches", 0);
  const auto kind = searchKindFromName(search);
  if (!kind) return outcome;
  // The fields must be in place before the search starts, as it is given only the state and ops_.
  ops_.setFields(address, depth, reach);
  try {
    const RunOutcome done = runSearch(*kind, state_, ops_);
    outcome.set("completed", done.completed);
    outcome.set("matches", done.matches);
  } catch (...) {
    page_.call<void>("showError", userMessageForCurrentException());
  }
  return outcome;
}

// A window onto the list's own bytes, not a copy. The page must use or copy it before the list
// changes or the module's memory grows, either of which can leave it pointing at nothing useful.
emscripten::val PageSession::listView() const {
  const std::string& list = ops_.list();
  return emscripten::val(emscripten::typed_memory_view(
      list.size(), reinterpret_cast<const unsigned char*>(list.data())));
}

// Offsets of the line starts, closed by one extra entry, so that line i runs from start[i] up to
// start[i+1] - 1, leaving out its newline. "ab\ncd" gives 0, 3, 6: bytes 0 to 2 and 3 to 5. An
// empty list gives 0, 1, which is one empty line. The vector is a member so that the view has
// storage after the return, but each call rebuilds it and makes earlier views stale.
emscripten::val PageSession::lineStartsView() {
  const std::string& list = ops_.list();
  lineStarts_.clear();
  lineStarts_.push_back(0);
  for (std::size_t at = list.find('\n'); at != std::string::npos; at = list.find('\n', at + 1)) {
    lineStarts_.push_back(static_cast<std::uint32_t>(at + 1));
  }
  // One past the end, as if a final newline followed, so the last line needs no special case.
  lineStarts_.push_back(static_cast<std::uint32_t>(list.size() + 1));
  return emscripten::val(emscripten::typed_memory_view(lineStarts_.size(), lineStarts_.data()));
}

emscripten::val PageSession::savedList() const {
  try {
    return bytesFor(savedListBytes(ops_.list()));
  } catch (...) {
    page_.call<void>("showError", userMessageForCurrentException());
    return emscripten::val::null();
  }
}

// Runs in strict order: check the options, open the image, analyse its code, then collect and
// judge the references. The page should go by `completed`, which is set last; `matches` may
// already hold a number if a late step throws.
emscripten::val PageSession::refs(const std::string& targets, const std::string& kinds,
                                  const std::string& base, const std::string& within,
                                  const std::string& align) {
  emscripten::val outcome = emscripten::val::object();
  outcome.set("completed", false);
  outcome.set("matches", 0);
  // Shows the text and hands back the outcome still marked incomplete, so a check can refuse in
  // one return statement.
  const auto refuse = [&](std::string_view text) {
    page_.call<void>("showError", std::string(text));
    return outcome;
  };
  // Emptied before any check, so a refused or failed search does not leave the previous rows
  // looking like its result.
  table_.reset({});
  if (state_.RomFileName.empty()) {
    ops_.showMessage(texts::kNoFileChosen);
    return outcome;
  }
  try {
    RefsOptions options;
    auto listed = parseOffsetList(targets);
    if (auto* error = std::get_if<std::string>(&listed)) return refuse("Цели, " + *error);
    options.targets = std::get<std::vector<OffsetRange>>(std::move(listed));
    options.kinds = kinds;  // empty when every box was cleared: refused
    options.base = base;
    if (!within.empty()) options.within.push_back(within);
    options.align = align;
    auto query = refsQueryFromOptions(options);
    if (auto* error = std::get_if<std::string>(&query)) return refuse(*error);

    // Through the layout, as corvalis-find refs --layout reads the file.
    auto opened = openPageImage(state_.RomFileName, oddPath_, layoutAsked_);
    if (auto* error = std::get_if<std::string>(&opened)) return refuse(*error);
    // `opened` keeps ownership until the try block ends. The layout, the evidence and the
    // reference source all work on this image, so it must not be released or moved out earlier.
    const PageImage& image = *std::get<std::unique_ptr<PageImage>>(opened);
    const Layout& layout = image.layout();
    // Where each reference stands, as on the command line with no entry
    // points given: from the vector table or the executable's entry, or a
    // linear sweep.
    m68k::AnalysisOptions analysis;
    // The base is read here because the query is moved away further down.
    analysis.base = std::get<RefsQuery>(query).base;
    if (layout.entry()) analysis.entries.push_back(analysis.base + *layout.entry());
    const m68k::CodeMap map = m68k::analyseCode(layout.image(), analysis);
    ops_.showMessage(analysisSummary(map, false));
    const RefEvidence evidence(layout.image(), map, layout.relocates());
    const LayoutRefsQuery asked{std::get<RefsQuery>(std::move(query)), false};
    // Gathered aside and given to the table only once the source has run to its end, so an error
    // midway cannot leave a partial table.
    std::vector<Reference> found;
    runReferenceSource(
        judgedReferenceSource(layoutReferenceSource(layout, image.names, asked), evidence, {}),
        ops_, [&](const Reference& ref) { found.push_back(ref); });
    // Counted before the vector is moved into the table. The double reaches the script as an
    // ordinary number.
    outcome.set("matches", static_cast<double>(found.size()));
    table_.reset(std::move(found));
    table_.setColumns(refsColumnsFor(image.layout()));
    outcome.set("completed", true);
  } catch (...) {
    table_.reset({});
    page_.call<void>("showError", userMessageForCurrentException());
  }
  return outcome;
}

// Returns setView's text on success and the error's text on failure, without calling showError.
// The rows themselves are fetched separately through refsTextView and refsStartsView, and the page
// should take fresh views after this call.
std::string PageSession::refsView(int column, bool descending, const std::string& kinds,
                                  const std::string& targets, const std::string& where,
                                  bool sureOnly) {
  try {
    RefFilter filter;
    filter.sureOnly = sureOnly;
    // No box ticked shows nothing, as with the kinds.
    if (where.empty()) {
      // A list that is given but does not parse leaves the filter's default in place.
      filter.where = 0;
    } else if (auto parsed = parseWhereList(where); parsed.index() == 0) {
      filter.where = std::get<unsigned>(parsed);
    }
    // The clamp keeps a number from the page within the columns before the cast: -1 becomes 0 and
    // 9 becomes 5.
    return table_.setView(static_cast<RefsTable::Column>(std::clamp(column, 0, 5)), descending,
                          kindsFrom(kinds), targets, filter);
  } catch (...) {
    return userMessageForCurrentException();
  }
}

emscripten::val PageSession::refsTextView() const {
  const std::string& text = table_.text();
  return emscripten::val(emscripten::typed_memory_view(
      text.size(), reinterpret_cast<const unsigned char*>(text.data())));
}

emscripten::val PageSession::refsStartsView() const {
  const auto& starts = table_.lineStarts();
  return emscripten::val(emscripten::typed_memory_view(starts.size(), starts.data()));
}

// An unknown format gives null quietly; a failure while exporting gives null after an error
// message.
emscripten::val PageSession::refsExport(const std::string& format) const {
  const auto chosen = refsFormatFromName(format);
  if (!chosen) return emscripten::val::null();
  try {
    return bytesFor(table_.exported(*chosen));
  } catch (...) {
    page_.call<void>("showError", userMessageForCurrentException());
    return emscripten::val::null();
  }
}

// Both halves of the kept plan are cleared first, so after any failure repointDownload has nothing
// to offer. A plan that refuses to be written is still returned with its text and verdict; null
// means that no plan was made.
emscripten::val PageSession::repoint(const RepointFields& fields) {
  repoint_.reset();
  repointSource_.reset();
  if (state_.RomFileName.empty()) {
    ops_.showMessage(texts::kNoFileChosen);
    return emscripten::val::null();
  }
  try {
    // Through the layout, as corvalis-find repoint --layout reads the file:
    // the downloads are then in that layout too.
    auto opened = openPageImage(state_.RomFileName, oddPath_, layoutAsked_);
    if (auto* error = std::get_if<std::string>(&opened)) {
      page_.call<void>("showError", *error);
      return emscripten::val::null();
    }
    // Only the pointer moves, so the image keeps its address and the layout's views into it stay
    // valid, here and after the later move into the session.
    auto source = std::get<std::unique_ptr<PageImage>>(std::move(opened));
    auto planned = planPageRepoint(source->layout(), fields);
    if (auto* error = std::get_if<std::string>(&planned)) {
      page_.call<void>("showError", *error);
      return emscripten::val::null();
    }
    PageRepoint& plan = std::get<PageRepoint>(planned);
    const bool writable = isEncodable(source->layout().kind());
    std::string warnings;
    // One warning to a line, each ended by a newline.
    for (const std::string& warning : plan.plan.warnings) warnings += warning + "\n";
    if (!writable) {
      warnings += layoutNotWritable(source->layout().kind()) + "\n";
    }
    emscripten::val out = emscripten::val::object();
    out.set("text", plan.text);
    out.set("verdict", plan.verdict);
    out.set("refused", !plan.plan.refusal.empty());
    out.set("writable", writable);
    out.set("warnings", warnings);
    // Only a plan that may be written is kept: a refused one offers nothing.
    if (plan.plan.refusal.empty() && writable) {
      // Moved only after `out` has taken its copies, since `plan` is emptied here. The source is
      // kept with it so that downloads use the bytes and layout the plan was made for, even if
      // setLayout is called in between.
      repoint_ = std::move(plan);
      repointSource_ = std::move(source);
    }
    return out;
  } catch (...) {
    page_.call<void>("showError", userMessageForCurrentException());
    return emscripten::val::null();
  }
}

emscripten::val PageSession::repointDownload(const std::string& what) const {
  if (!repoint_ || !repointSource_) return emscripten::val::null();
  try {
    std::vector<std::span<const std::uint8_t>> inputs{repointSource_->file.bytes()};
    // The inputs must match the names in number and order: the main file first, the second only
    // for a pair.
    if (repointSource_->names.size() > 1) inputs.push_back(repointSource_->odd.bytes());
    auto files = pageDownloads(repointSource_->layout(), inputs, repointSource_->names,
                               repoint_->plan, what);
    if (auto* error = std::get_if<std::string>(&files)) {
      page_.call<void>("showError", *error);
      return emscripten::val::null();
    }
    emscripten::val out = emscripten::val::array();
    for (const PageFile& file : std::get<std::vector<PageFile>>(files)) {
      emscripten::val each = emscripten::val::object();
      each.set("name", file.name);
      // Copied, because `files` is gone once this function returns.
      each.set("bytes", bytesFor(file.bytes));
      out.call<void>("push", each);
    }
    return out;
  } catch (...) {
    page_.call<void>("showError", userMessageForCurrentException());
    return emscripten::val::null();
  }
}

}  // namespace corvalis::web
