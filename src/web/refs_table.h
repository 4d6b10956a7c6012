#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "refs/refs.h"
#include "refs/refs_evidence.h"
#include "refs/refs_format.h"

namespace corvalis::web {

// The page's table of references: the rows a filter keeps, in the order a
// column sort asks for, as lines of tab-separated cells (offset, kind,
// where with * when sure, target, bytes, instruction) that the page's list
// view shows and copies.
// Sorting and filtering run here, in the worker, so the page's thread only
// draws the rows on screen.
class RefsTable {
 public:
  enum class Column { At, Kind, Target, Bytes, Insn, Where };

  void reset(std::vector<Reference> refs);
  // What a layout adds (file_at, file...): one more cell in the rows, and
  // the command line's fields in the exports.
  void setColumns(const RefsColumns& columns) { columns_ = columns; }
  bool showsFileAt() const { return columns_.fileAt; }

  // Sorts by `column` (ties keep the search's order: target, offset, kind)
  // and keeps the rows whose kind is in `kinds`, whose place is in `where`
  // (and that are sure, if asked) and, unless `targets` is blank, whose
  // target is in one of its comma-separated offsets or ranges.
  // Returns "" or, for a bad `targets`, the message; the view is then kept.
  std::string setView(Column column, bool descending, RefKinds kinds, std::string_view targets,
                      const RefFilter& where = {});

  std::size_t total() const { return refs_.size(); }
  std::size_t shown() const { return order_.size(); }
  // The shown rows as text, LF between lines, and where each line starts,
  // then the length plus one, for the page's list view (just 0 for no rows).
  const std::string& text() const { return text_; }
  const std::vector<std::uint32_t>& lineStarts() const { return starts_; }

  // The rows the filter keeps, in the search's order, as corvalis-find refs
  // writes them in `format`: with no filter, its output byte for byte.
  std::string exported(RefsFormat format) const;

 private:
  bool kept(const Reference& ref) const;
  std::size_t rowLength(const Reference& ref) const;
  char* putRow(char* out, const Reference& ref) const;
  void writeText();

  std::vector<Reference> refs_;
  RefsColumns columns_;
  std::vector<std::uint32_t> order_;
  RefKinds kinds_ = RefKinds::all();
  RefFilter where_;
  std::vector<OffsetRange> targets_;  // empty: every target
  std::string text_;
  std::vector<std::uint32_t> starts_;
};

}  // namespace corvalis::web
