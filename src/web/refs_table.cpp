/*
 * Builds the text of a filtered, sorted reference table in one buffer. reset() takes the
 * references and empties the view; setView() then stores the filter, fills order_ with indexes of
 * the kept rows, sorts those indexes and has writeText() lay out the rows. The columns shape both
 * row length and row text, so a change to them reaches the text only at the next setView().
 * Exports reuse the filter but not the sorted order.
 */
#include "refs_table.h"

#include <algorithm>
#include <numeric>
#include <string_view>

#include "refs/comma_list.h"
#include "refs/refusal.h"

namespace corvalis::web {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Takes the highest four bits first and writes exactly eight digits, so 0x1A2B becomes 00001A2B.
// Like the other put functions it returns the position after its output and checks no bounds: the
// buffer must already be large enough.
char* putHex8(char* out, std::uint32_t value) {
  for (int shift = 28; shift >= 0; shift -= 4) *out++ = kHex[(value >> shift) & 15];
  return out;
}

char* putText(char* out, std::string_view text) {
  return std::copy(text.begin(), text.end(), out);
}

// Where the reference stands, with " *" when it is sure.
std::size_t whereCellLength(const Reference& ref) {
  return refWhereName(ref.where).size() + (ref.sure ? 2 : 0);
}

char* putWhere(char* out, const Reference& ref) {
  out = putText(out, refWhereName(ref.where));
  return ref.sure ? putText(out, " *") : out;
}

// The length of a row as putRow writes it, without its LF.
std::size_t baseRowLength(const Reference& ref) {
  // Two digits a byte with a space between: 4 bytes take 3 * 4 - 1 = 11 characters. Zero is
  // handled apart because the unsigned subtraction would wrap.
  const std::size_t bytes = ref.length == 0 ? 0 : 3 * std::size_t{ref.length} - 1;
  // Must add up to exactly what putBaseRow writes, its five tabs included; writeText() sizes the
  // whole buffer from it.
  return 8 + 1 + refKindName(ref.kind).size() + 1 + whereCellLength(ref) + 1 + 8 + 1 + bytes + 1 +
         ref.insn.size();
}

// Half a million rows are tens of MiB: written straight into place, each
// in one go, which in WebAssembly is several times faster than appending.
char* putBaseRow(char* out, const Reference& ref) {
  out = putHex8(out, ref.at);
  *out++ = '\t';
  out = putText(out, refKindName(ref.kind));
  *out++ = '\t';
  out = putWhere(out, ref);
  *out++ = '\t';
  out = putHex8(out, ref.target);
  *out++ = '\t';
  for (std::size_t i = 0; i < ref.length; ++i) {
    if (i > 0) *out++ = ' ';
    *out++ = kHex[ref.bytes[i] >> 4];
    *out++ = kHex[ref.bytes[i] & 15];
  }
  *out++ = '\t';
  return putText(out, ref.insn);
}

// The order of one column; ties fall to the stable sort.
bool before(RefsTable::Column column, const Reference& a, const Reference& b) {
  switch (column) {
    case RefsTable::Column::At:
      return a.at < b.at;
    case RefsTable::Column::Kind:
      // Compares the names, so the column sorts alphabetically whatever the enum's order.
      return refKindName(a.kind) < refKindName(b.kind);
    case RefsTable::Column::Target:
      return a.target < b.target;
    case RefsTable::Column::Bytes:
      return std::lexicographical_compare(a.byteSpan().begin(), a.byteSpan().end(),
                                          b.byteSpan().begin(), b.byteSpan().end());
    case RefsTable::Column::Insn:
      return a.insn < b.insn;
    case RefsTable::Column::Where:
      // Within one place, sure references come first when ascending.
      return a.where != b.where ? a.where < b.where : a.sure > b.sure;
  }
  return false;
}

// Where the row's bytes lie in the file, as the text output writes it:
// "-" for bss, which no file holds.
std::size_t fileAtLength(const Reference& ref, bool named) {
  if (!ref.fileAt) return 1;
  return (named ? ref.file.size() + 1 : 0) + 8;
}

char* putFileAt(char* out, const Reference& ref, bool named) {
  if (!ref.fileAt) {
    *out++ = '-';
    return out;
  }
  if (named) {
    out = putText(out, ref.file);
    *out++ = ':';
  }
  return putHex8(out, static_cast<std::uint32_t>(*ref.fileAt));
}

}  // namespace

std::size_t RefsTable::rowLength(const Reference& ref) const {
  const std::size_t base = baseRowLength(ref);
  // The extra 1 is the tab that putRow writes before the file cell.
  return columns_.fileAt ? base + 1 + fileAtLength(ref, columns_.file) : base;
}

char* RefsTable::putRow(char* out, const Reference& ref) const {
  out = putBaseRow(out, ref);
  if (!columns_.fileAt) return out;
  *out++ = '\t';
  return putFileAt(out, ref, columns_.file);
}

void RefsTable::reset(std::vector<Reference> refs) {
  refs_ = std::move(refs);
  // The indexes in order_ belong to the old vector, so they go with it. The filter stays as the
  // last setView() left it.
  order_.clear();
  text_.clear();
  starts_.clear();
}

bool RefsTable::kept(const Reference& ref) const {
  if (!kinds_.has(ref.kind) || !where_.keeps(ref)) return false;
  if (targets_.empty()) return true;
  return std::any_of(targets_.begin(), targets_.end(), [&](const OffsetRange& r) {
    // Both ends of a range are included.
    return r.first <= ref.target && ref.target <= r.last;
  });
}

std::string RefsTable::setView(Column column, bool descending, RefKinds kinds,
                               std::string_view targets, const RefFilter& where) {
  // Parsed into a local vector first, so a refusal halfway through leaves no member changed.
  std::vector<OffsetRange> ranges;
  if (targets.find_first_not_of(" \t,") != std::string_view::npos) {
    try {
      for (const std::string_view range : splitOnCommas(targets)) {
        ranges.push_back(rangeOrRefuse(range, "Фильтр целей: "));
      }
    } catch (const Refusal& refusal) {
      return refusal.message;
    }
  }
  kinds_ = kinds;
  where_ = where;
  targets_ = std::move(ranges);

  order_.clear();
  order_.reserve(refs_.size());
  for (std::uint32_t i = 0; i < refs_.size(); ++i) {
    if (kept(refs_[i])) order_.push_back(i);
  }
  // The search's own order is by target: the table as it first shows needs
  // no sort.
  if (column != Column::Target || descending) {
    std::stable_sort(order_.begin(), order_.end(), [&](std::uint32_t a, std::uint32_t b) {
      // Descending swaps the arguments rather than reversing the result, so rows that tie still
      // keep the search's order.
      return descending ? before(column, refs_[b], refs_[a]) : before(column, refs_[a], refs_[b]);
    });
  }
  writeText();
  return {};
}

void RefsTable::writeText() {
  std::size_t size = 0;
  for (const std::uint32_t i : order_) size += rowLength(refs_[i]) + 1;
  // Each row was counted with a LF, but the last has none; with no rows the subtraction would
  // wrap.
  text_.resize(size == 0 ? 0 : size - 1);
  starts_.resize(order_.size() + 1);
  starts_[0] = 0;
  char* const begin = text_.data();
  char* out = begin;
  for (std::size_t k = 0; k < order_.size(); ++k) {
    if (k > 0) *out++ = '\n';
    out = putRow(out, refs_[order_[k]]);
    // Rows of 40 and 50 characters give starts 0, 41 and 92 for a text of 91: the last entry is
    // the length plus one.
    starts_[k + 1] = static_cast<std::uint32_t>(out - begin + 1);
  }
}

std::string RefsTable::exported(RefsFormat format) const {
  std::string out(referencesHeader(format, columns_));
  for (const Reference& ref : refs_) {
    if (kept(ref)) appendReference(out, ref, format, columns_);
  }
  return out;
}

}  // namespace corvalis::web
