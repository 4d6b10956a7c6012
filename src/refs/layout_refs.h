#pragma once

// The reference search over an image read through a layout (src/layouts):
// every reference carries where its bytes lie in the file, and in an
// executable the relocation table, not a guess, says which longs are
// pointers.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "layouts/layout.h"
#include "refs.h"
#include "refs_format.h"

namespace corvalis {

class WindowOps;

struct LayoutRefsQuery {
  RefsQuery query;
  // In an executable, also list abs32 longs its relocation table does not
  // name (the loader leaves them as they are).
  bool unrelocated = false;
};

// The columns the output needs for this layout.
RefsColumns refsColumnsFor(const Layout& layout);

// forEachReference over `layout.image()`: the same order, each reference
// with its place in the files (`names`: the files' names, for a pair). In an
// executable with a relocation table, abs32 is what the table names, each
// `reloc` and `sure`.
void forEachLayoutReference(const Layout& layout, const std::vector<std::string>& names,
                            const LayoutRefsQuery& query,
                            const std::function<void(const Reference&)>& sink,
                            const RefsProgress& progress = {});

// The same as candidates, cut as forEachReferenceCandidate's are.
void forEachLayoutCandidate(const Layout& layout, const std::vector<std::string>& names,
                            const LayoutRefsQuery& query, const CandidatesUse& use,
                            const RefsProgress& progress = {});

// The same as a source for runReferenceSource; `layout` and `names` must
// outlive it.
ReferenceSource layoutReferenceSource(const Layout& layout, const std::vector<std::string>& names,
                                      const LayoutRefsQuery& query);

// The same, all at once.
std::vector<Reference> findLayoutReferences(const Layout& layout,
                                            const std::vector<std::string>& names,
                                            const LayoutRefsQuery& query);

// A target as the user typed it, with "H:OFFSET" (hunk, hexadecimal offset in
// it) on either side of a range turned into the image offset.
struct SectionTarget {
  std::string text;   // what parseOffsetRange reads; other text is kept as it is
  std::string error;  // or the message refusing it
};
SectionTarget resolveSectionTarget(const Layout& layout, std::string_view text);

// "H:OFFSET" of an image offset, for layouts that name places by section.
std::string sectionPlaceText(const Layout& layout, std::uint32_t at);

}  // namespace corvalis
