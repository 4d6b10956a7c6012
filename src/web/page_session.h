#pragma once

#include <emscripten/val.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "image/search_state.h"
#include "page_layout.h"
#include "page_repoint.h"
#include "page_window_ops.h"
#include "refs_table.h"

namespace corvalis::web {

// What the worker keeps between the page's requests: the search state and
// the window, as one window keeps them for its whole life.
class PageSession {
 public:
  explicit PageSession(emscripten::val page);

  // Button2, with the file the page has mounted at `path`.
  void chooseFile(const std::string& path);

  // One run of the search the command line calls `search` (disp16, ...),
  // with the fields as the page holds them. An error the user caused goes
  // to the page's showError as the error box's text. Returns
  // {completed, matches}.
  emscripten::val run(const std::string& search, const std::string& address,
                      const std::string& depth, const std::string& reach);

  // The result list as UTF-8 bytes: a view of the engine's memory, valid
  // until the engine runs again, which the worker copies at once.
  emscripten::val listView() const;
  // Where each line of the list starts, and one past its end plus one, as
  // if a LF followed: the page's list view indexes lines by it. A view too,
  // valid as long as listView()'s.
  emscripten::val lineStartsView();
  unsigned listVersion() const { return ops_.listVersion(); }
  // Puts back the list a worker that was stopped had shown, so saving it
  // from a fresh worker writes what the page shows.
  void restoreList(const std::string& text) { ops_.setResultList(text); }

  // The layout the references search reads the file with: "auto", "raw",
  // "smd"... and the second file of a pair (its path, or ""). Opens the
  // file(s) at once to say what was chosen: {line, note, error} as
  // corvalis-find refs would print them on stderr. The seven searches
  // always read the file as it stands.
  emscripten::val setLayout(const std::string& asked, const std::string& oddPath);

  // Button3: the bytes of "Point.txt".
  emscripten::val savedList() const;

  // A reference search over the chosen file, with the page's fields as the
  // command line's options spell them: `targets` one offset or range a line
  // (blank lines and # comments skipped), `kinds` comma-separated. A
  // refusal goes to showError. Returns {completed, matches}; a completed run
  // leaves its references in the table.
  emscripten::val refs(const std::string& targets, const std::string& kinds,
                       const std::string& base, const std::string& within,
                       const std::string& align);
  // The table's view: column 0-4 (offset, kind, target, bytes, instruction),
  // kinds comma-separated. Returns "" or the filter's message.
  std::string refsView(int column, bool descending, const std::string& kinds,
                       const std::string& targets, const std::string& where, bool sureOnly);
  // The view's rows and line starts: views of the engine's memory, valid
  // until the next refs() or refsView(), which the worker copies at once.
  emscripten::val refsTextView() const;
  emscripten::val refsStartsView() const;
  unsigned refsShown() const { return static_cast<unsigned>(table_.shown()); }
  unsigned refsTotal() const { return static_cast<unsigned>(table_.total()); }
  // Whether the rows end with the file offset (a file read through a layout).
  bool refsFileAt() const { return table_.showsFileAt(); }
  // "jsonl" or "csv": the rows the filter keeps, as corvalis-find writes them.
  emscripten::val refsExport(const std::string& format) const;

  // "Перенести": the plan for moving a block of the file read through the
  // chosen layout, as corvalis-find repoint --layout makes it. Returns
  // {text, verdict, refused, writable, warnings} or null after showError
  // said why; an executable's plan is not writable. The plan is kept for
  // the downloads.
  emscripten::val repoint(const RepointFields& fields);
  // "ips", "bps" or "image": the kept plan's files in the file's layout, as
  // [{name, bytes}] (two for a pair), or null after showError.
  emscripten::val repointDownload(const std::string& what) const;

 private:
  emscripten::val page_;
  PageWindowOps ops_;
  SearchState state_;
  std::vector<std::uint32_t> lineStarts_;
  RefsTable table_;
  std::string layoutAsked_ = "auto";
  std::string oddPath_;
  std::optional<PageRepoint> repoint_;
  // The files the kept plan was made from, read through their layout.
  std::unique_ptr<PageImage> repointSource_;
};

}  // namespace corvalis::web
