#include "refs_table.h"

#include <algorithm>
#include <numeric>

namespace corvalis::web {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void appendHex8(std::string& out, std::uint32_t value) {
  for (int shift = 28; shift >= 0; shift -= 4) out.push_back(kHex[(value >> shift) & 15]);
}

void appendRow(std::string& out, const Reference& ref) {
  appendHex8(out, ref.at);
  out.append("\t").append(refKindName(ref.kind)).append("\t");
  appendHex8(out, ref.target);
  out.push_back('\t');
  for (std::size_t i = 0; i < ref.length; ++i) {
    if (i > 0) out.push_back(' ');
    out.push_back(kHex[ref.bytes[i] >> 4]);
    out.push_back(kHex[ref.bytes[i] & 15]);
  }
  out.append("\t").append(ref.insn);
}

// The order of one column; ties fall to the stable sort.
bool before(RefsTable::Column column, const Reference& a, const Reference& b) {
  switch (column) {
    case RefsTable::Column::At:
      return a.at < b.at;
    case RefsTable::Column::Kind:
      return refKindName(a.kind) < refKindName(b.kind);
    case RefsTable::Column::Target:
      return a.target < b.target;
    case RefsTable::Column::Bytes:
      return std::lexicographical_compare(a.byteSpan().begin(), a.byteSpan().end(),
                                          b.byteSpan().begin(), b.byteSpan().end());
    case RefsTable::Column::Insn:
      return a.insn < b.insn;
    case RefsTable::Column::Where:
      return a.where != b.where ? a.where < b.where : a.sure > b.sure;
  }
  return false;
}

}  // namespace

void RefsTable::reset(std::vector<Reference> refs) {
  refs_ = std::move(refs);
  order_.clear();
  text_.clear();
  starts_.clear();
}

bool RefsTable::kept(const Reference& ref) const {
  if (!kinds_.has(ref.kind) || !where_.keeps(ref)) return false;
  if (targets_.empty()) return true;
  return std::any_of(targets_.begin(), targets_.end(), [&](const OffsetRange& r) {
    return r.first <= ref.target && ref.target <= r.last;
  });
}

std::string RefsTable::setView(Column column, bool descending, RefKinds kinds,
                               std::string_view targets, const RefFilter& where) {
  std::vector<OffsetRange> ranges;
  if (targets.find_first_not_of(" \t,") != std::string_view::npos) {
    for (;;) {
      const auto comma = targets.find(',');
      auto parsed = parseOffsetRange(targets.substr(0, comma));
      if (auto* error = std::get_if<std::string>(&parsed)) return "Фильтр целей: " + *error;
      ranges.push_back(std::get<OffsetRange>(parsed));
      if (comma == std::string_view::npos) break;
      targets.remove_prefix(comma + 1);
    }
  }
  kinds_ = kinds;
  where_ = where;
  targets_ = std::move(ranges);

  order_.clear();
  for (std::uint32_t i = 0; i < refs_.size(); ++i) {
    if (kept(refs_[i])) order_.push_back(i);
  }
  std::stable_sort(order_.begin(), order_.end(), [&](std::uint32_t a, std::uint32_t b) {
    return descending ? before(column, refs_[b], refs_[a]) : before(column, refs_[a], refs_[b]);
  });
  writeText();
  return {};
}

void RefsTable::writeText() {
  text_.clear();
  text_.reserve(order_.size() * 56);
  starts_.assign(1, 0);
  starts_.reserve(order_.size() + 1);
  for (std::size_t k = 0; k < order_.size(); ++k) {
    if (k > 0) text_.push_back('\n');
    appendRow(text_, refs_[order_[k]]);
    starts_.push_back(static_cast<std::uint32_t>(text_.size() + 1));
  }
}

std::string RefsTable::exported(RefsFormat format) const {
  if (targets_.empty() && kinds_ == RefKinds::all()) return formatReferences(refs_, format);
  std::vector<Reference> kept;
  for (const Reference& ref : refs_) {
    if (this->kept(ref)) kept.push_back(ref);
  }
  return formatReferences(kept, format);
}

}  // namespace corvalis::web
