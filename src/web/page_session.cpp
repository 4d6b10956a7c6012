#include "page_session.h"

#include <algorithm>
#include <new>
#include <variant>

#include "image/rom_file.h"
#include "image/saved_list.h"
#include "image/texts.h"
#include "image/user_error.h"
#include "m68k/analysis.h"
#include "refs/analysis_input.h"
#include "refs/comma_list.h"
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
  } catch (...) {
    page_.call<void>("showError", userMessageForCurrentException());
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
  } catch (...) {
    page_.call<void>("showError", userMessageForCurrentException());
    return emscripten::val::null();
  }
}

emscripten::val PageSession::refs(const std::string& targets, const std::string& kinds,
                                  const std::string& base, const std::string& within,
                                  const std::string& align) {
  emscripten::val outcome = emscripten::val::object();
  outcome.set("completed", false);
  outcome.set("matches", 0);
  const auto refuse = [&](std::string_view text) {
    page_.call<void>("showError", std::string(text));
    return outcome;
  };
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

    auto loaded = loadRomFile(state_.RomFileName);
    if (auto* error = std::get_if<std::string>(&loaded)) return refuse(*error);
    const auto image = std::get<RomImage>(loaded).bytes();
    // Where each reference stands, as on the command line with no entry
    // points: from the vector table, or a linear sweep.
    m68k::AnalysisOptions analysis;
    analysis.base = std::get<RefsQuery>(query).base;
    const m68k::CodeMap map = m68k::analyseCode(image, analysis);
    ops_.showMessage(analysisSummary(map, false));
    std::vector<Reference> found = runReferenceSearch(image, std::get<RefsQuery>(query), ops_);
    const RefEvidence evidence(image, map);
    for (Reference& ref : found) evidence.judge(ref);
    outcome.set("matches", static_cast<double>(found.size()));
    table_.reset(std::move(found));
    outcome.set("completed", true);
  } catch (...) {
    table_.reset({});
    page_.call<void>("showError", userMessageForCurrentException());
  }
  return outcome;
}

std::string PageSession::refsView(int column, bool descending, const std::string& kinds,
                                  const std::string& targets, const std::string& where,
                                  bool sureOnly) {
  try {
    RefFilter filter;
    filter.sureOnly = sureOnly;
    // No box ticked shows nothing, as with the kinds.
    if (where.empty()) {
      filter.where = 0;
    } else if (auto parsed = parseWhereList(where); parsed.index() == 0) {
      filter.where = std::get<unsigned>(parsed);
    }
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

}  // namespace corvalis::web
