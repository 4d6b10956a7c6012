/*
 * Builds the code analysis of one image from the entry and map options, then uses it to judge
 * references. An Evidence comes from fromOptions, which hands back the message instead when the
 * analysis is refused. Copies of an Evidence share one code map, while the image stays a view of
 * the caller's bytes.
 */
#include "evidence_options.h"

#include "analysis_arguments.h"
#include "refs/refs_evidence.h"

namespace corvalis {

std::variant<Evidence, std::string> Evidence::fromOptions(const EvidenceOptions& options,
                                                          std::span<const std::uint8_t> image,
                                                          std::uint32_t base,
                                                          const Layout* layout) {
  AnalysisArguments analysis;
  analysis.entries = options.entries;
  analysis.entriesFile = options.entriesFile;
  analysis.mapFile = options.map;
  // The layout's own entry is added only when no map file was given.
  if (layout != nullptr && layout->entry() && !analysis.mapFile) {
    analysis.fileEntries.push_back(*layout->entry());
  }
  auto analysed = codeMapFor(image, base, analysis);
  if (auto* error = std::get_if<std::string>(&analysed)) return *error;
  Evidence evidence;
  evidence.image_ = image;
  evidence.relocated_ = layout != nullptr && layout->relocates();
  evidence.map_ =
      std::make_shared<const m68k::CodeMap>(std::move(std::get<m68k::CodeMap>(analysed)));
  return evidence;
}

void Evidence::mark(std::vector<Reference>& refs) const {
  // One judge serves the whole list and changes each reference in place.
  const RefEvidence judge(image_, *map_, relocated_);
  for (Reference& ref : refs) judge.judge(ref);
}

}  // namespace corvalis
