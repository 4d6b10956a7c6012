/*
 * Searches a loaded layout for references and adds what the bare image can't tell: the file
 * offset, the input file of a pair, the relocation flag and the section places. A user's target
 * text first goes through resolveSectionTarget, which turns section places into plain image
 * offsets. forEachLayoutCandidate does the main work: it takes abs32 references from the
 * relocation table, scans the image for the other kinds and merges both into one sorted list that
 * can be read in spans. The remaining entry points wrap it as a plain loop, a reusable source or a
 * vector. A raw layout skips all this and gets the plain search.
 */
#include "layout_refs.h"

#include <algorithm>
#include <tuple>

#include "target_set.h"

namespace corvalis {

namespace {

// The ranges must be sorted and must not overlap, since only the last one starting at or before
// `at` is tested. With 10-1F and 40-4F, 25 finds 10-1F and fails on its end, while 5 finds nothing
// before it.
bool inRanges(const std::vector<OffsetRange>& sorted, std::uint32_t at) {
  const auto after =
      std::upper_bound(sorted.begin(), sorted.end(), at,
                       [](std::uint32_t value, const OffsetRange& r) { return value < r.first; });
  return after != sorted.begin() && at <= std::prev(after)->last;
}

// The abs32 references the relocation table names, in the scan's order.
std::vector<Reference> relocatedReferences(const Layout& layout, const RefsQuery& query) {
  const TargetSet targets(query.targets);
  // inRanges needs the ranges in merged form, while the query may hold them in any order.
  const std::vector<OffsetRange> within = mergeRanges(query.within);
  const auto image = layout.image();
  std::vector<Reference> out;
  for (const Relocation& r : layout.relocations()) {
    if (!targets.contains(r.target)) continue;
    // `within` limits where the reference stands, not where it leads; an empty list lets the whole
    // image through.
    if (!within.empty() && !inRanges(within, r.at)) continue;
    Reference ref;
    ref.at = r.at;
    ref.kind = RefKind::Abs32;
    ref.target = r.target;
    ref.length = 4;
    std::copy_n(image.begin() + r.at, 4, ref.bytes.begin());
    ref.reloc = true;
    ref.sure = true;
    out.push_back(std::move(ref));
  }
  // Target and offset are enough here because the kind is abs32 throughout; the binary searches
  // and the merge below depend on this order.
  std::sort(out.begin(), out.end(), [](const Reference& a, const Reference& b) {
    return std::tie(a.target, a.at) < std::tie(b.target, b.at);
  });
  return out;
}

std::string hex8(std::uint32_t value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (int shift = 28; shift >= 0; shift -= 4) out.push_back(kHex[(value >> shift) & 15]);
  return out;
}

// At most 8 digits in `radix` (10 or 16).
bool readDigits(std::string_view text, unsigned radix, std::uint64_t& value) {
  // Eight digits keep the value within 32 bits even in hexadecimal, so the caller's narrowing of
  // the offset loses nothing. `value` must come in as 0, because digits are added onto it.
  if (text.empty() || text.size() > 8) return false;
  for (const char c : text) {
    // 99 is above either radix, so a character that is no digit fails the same test as a digit too
    // large for the radix.
    unsigned digit = 99;
    if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
    if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
    if (digit >= radix) return false;
    value = value * radix + digit;
  }
  return true;
}

bool before(const Reference& a, const Reference& b) {
  return std::tuple(a.target, a.at, a.kind) < std::tuple(b.target, b.at, b.kind);
}

}  // namespace

RefsColumns refsColumnsFor(const Layout& layout) {
  RefsColumns columns;
  if (layout.kind() == LayoutKind::Raw) return columns;
  columns.fileAt = true;
  columns.file = layout.kind() == LayoutKind::Pair;
  columns.reloc = layout.relocates();
  columns.places = layout.namesBySection();
  return columns;
}

// Text without a colon comes back untouched. Otherwise each side of a dash is resolved by itself:
// if hunk 1 began at image offset 400 (hexadecimal), "1:20-1:3F" would become "00000420-0000043F".
// A side without a colon is kept, less its outer blanks, so both forms may be mixed.
SectionTarget resolveSectionTarget(const Layout& layout, std::string_view text) {
  if (text.find(':') == std::string_view::npos) return {std::string(text), {}};
  const auto refuse = [&](std::string_view why) {
    return SectionTarget{{}, "Цель «" + std::string(text) + "»: " + std::string(why)};
  };
  if (!layout.namesBySection()) {
    return refuse("вид ХУНК:СМЕЩЕНИЕ бывает только у исполняемых файлов Amiga (hunk)");
  }
  std::string out;
  std::string_view rest = text;
  for (bool first = true;; first = false) {
    const auto dash = rest.find('-');
    std::string_view side = rest.substr(0, dash);
    if (!first) out.push_back('-');
    while (!side.empty() && side.front() == ' ') side.remove_prefix(1);
    while (!side.empty() && side.back() == ' ') side.remove_suffix(1);
    const auto colon = side.find(':');
    if (colon == std::string_view::npos) {
      out.append(side);
    } else {
      std::uint64_t hunk = 0;
      std::uint64_t offset = 0;
      if (!readDigits(side.substr(0, colon), 10, hunk) ||
          !readDigits(side.substr(colon + 1), 16, offset)) {
        return refuse("нужно ХУНК:СМЕЩЕНИЕ, номер десятичный, смещение шестнадцатеричное");
      }
      const auto at =
          layout.imageOffset(static_cast<std::size_t>(hunk), static_cast<std::uint32_t>(offset));
      if (!at) return refuse("такого места нет среди хунков файла");
      out.append(hex8(*at));
    }
    if (dash == std::string_view::npos) break;
    rest.remove_prefix(dash + 1);
  }
  return {out, {}};
}

// Empty when the offset belongs to no section.
std::string sectionPlaceText(const Layout& layout, std::uint32_t at) {
  const auto place = layout.sectionPlace(at);
  if (!place) return {};
  return std::to_string(place->first) + ":" + hex8(place->second);
}

void forEachLayoutCandidate(const Layout& layout, const std::vector<std::string>& names,
                            const LayoutRefsQuery& query, const CandidatesUse& use,
                            const RefsProgress& progress) {
  // The file as it stands needs nothing added: the plain search, untouched.
  if (layout.kind() == LayoutKind::Raw) {
    forEachReferenceCandidate(layout.image(), query.query, use, progress);
    return;
  }
  const bool byTable = layout.relocates() && query.query.kinds.has(RefKind::Abs32);
  RefsQuery scan = query.query;
  // The table then answers for abs32 alone; with `unrelocated` the scan looks for them too, and
  // those the table names are dropped during the merge.
  if (byTable && !query.unrelocated) scan.kinds = scan.kinds.without(RefKind::Abs32);
  const std::vector<Reference> table =
      byTable ? relocatedReferences(layout, query.query) : std::vector<Reference>{};
  const auto& relocations = layout.relocations();
  // The binary search needs the layout's relocations ordered by `at`; the 0 target only fills the
  // key and is not compared.
  const auto relocated = [&](std::uint32_t at) {
    return std::binary_search(relocations.begin(), relocations.end(), Relocation{at, 0},
                              [](const Relocation& a, const Relocation& b) { return a.at < b.at; });
  };
  // The table's entries from the first that does not come before `order`.
  const auto tableFrom = [&](const RefOrder& order) {
    return std::partition_point(table.begin(), table.end(), [&](const Reference& ref) {
      return RefOrder{ref.target, ref.at, ref.kind} < order;
    });
  };
  // Each span of the scan's candidates takes the table's entries from its
  // first candidate on to the next span's first: merged in, the spans give
  // the whole list in order. With no candidates, one span takes them all.
  const auto merged = [&](const ReferenceCandidates& scanned) {
    const std::size_t count = scanned.size;
    ReferenceCandidates out;
    // At least one span, or a caller walking the spans would never reach the table's entries when
    // the scan found nothing.
    out.size = std::max<std::size_t>(count, 1);
    // The list refers to locals of this call and to `scanned`, so it may be used only until `use`
    // returns.
    out.list = [&, count](std::size_t first, std::size_t last, const ReferenceSink& sink) {
      // With table targets 100, 200, 300 and candidates 150, 250, span [0, 1) gives 100, 150, 200
      // and span [1, 2) gives 250, 300. The first span also takes the entries before the first
      // candidate, the last one those after the final candidate.
      auto next = first == 0 ? table.begin() : tableFrom(scanned.order(first));
      const auto end = last >= count ? table.end() : tableFrom(scanned.order(last));
      Reference placed;
      const auto pass = [&](const Reference& ref) {
        // Copying the whole reference also wipes the file name and places left from the previous
        // one.
        placed = ref;
        if (const auto place = layout.fileAt(ref.at)) {
          placed.fileAt = place->offset;
          if (layout.kind() == LayoutKind::Pair && place->file < names.size()) {
            placed.file = names[place->file];
          }
        }
        if (layout.namesBySection()) {
          placed.atPlace = sectionPlaceText(layout, ref.at);
          placed.targetPlace = sectionPlaceText(layout, ref.target);
        }
        sink(placed);
      };
      // Without candidates the single span [0, 1) lies past the scan's end, so only the table is
      // listed.
      if (first < count) {
        scanned.list(first, std::min(last, count), [&](const Reference& ref) {
          // The table's own entry stands for a long it names.
          if (byTable && ref.kind == RefKind::Abs32 && relocated(ref.at)) return;
          while (next != end && before(*next, ref)) pass(*next++);
          pass(ref);
        });
      }
      while (next != end) pass(*next++);
    };
    use(out);
  };
  // Happens when abs32 was the only kind asked for: the image is not scanned and `progress` is not
  // called.
  if (scan.kinds.empty()) {
    merged(ReferenceCandidates{});
  } else {
    forEachReferenceCandidate(layout.image(), scan, merged, progress);
  }
}

void forEachLayoutReference(const Layout& layout, const std::vector<std::string>& names,
                            const LayoutRefsQuery& query,
                            const std::function<void(const Reference&)>& sink,
                            const RefsProgress& progress) {
  forEachLayoutCandidate(
      layout, names, query,
      [&sink](const ReferenceCandidates& candidates) { candidates.list(0, candidates.size, sink); },
      progress);
}

// The query is copied, but the layout and names are held by reference and must outlive the
// returned source.
ReferenceSource layoutReferenceSource(const Layout& layout, const std::vector<std::string>& names,
                                      const LayoutRefsQuery& query) {
  return [&layout, &names, query](const CandidatesUse& use, const RefsProgress& progress) {
    forEachLayoutCandidate(layout, names, query, use, progress);
  };
}

std::vector<Reference> findLayoutReferences(const Layout& layout,
                                            const std::vector<std::string>& names,
                                            const LayoutRefsQuery& query) {
  std::vector<Reference> out;
  forEachLayoutReference(layout, names, query,
                         [&out](const Reference& ref) { out.push_back(ref); });
  return out;
}

}  // namespace corvalis
