#include "searches.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "image/conversions.h"
#include "image/texts.h"
#include "result_lines.h"
#include "scans.h"

namespace corvalis {

namespace {

using result_lines::ValueStyle;

// The bar's Max of the searches bounded to 0xFFFF offsets or positions.
std::int32_t shortMax(std::int32_t target) {
  return std::min(target, 0xFFFF);
}

PassProgress follow(ProgressDriver& bar) {
  return [&bar](std::int64_t passes) { bar.passesDone(passes); };
}

std::int32_t countOf(std::size_t hits) {
  return static_cast<std::int32_t>(hits);
}

// Immediate append: each line goes to the list as soon as it stands.
template <typename WriteLine>
void appendEach(WindowOps& ops, const PointerScan& scan, WriteLine writeLine) {
  std::string line;
  for (std::int32_t p : scan.positions) {
    line.clear();
    writeLine(line, p);
    ops.appendToResultList(line);
  }
}

void writeRelativeLines(std::string& out, std::int32_t target, const TableScan& scan,
                        ValueStyle style) {
  const std::int32_t a = target & 1;
  out.reserve(out.size() + scan.hits.size() * 44);
  for (const TableHit& hit : scan.hits) {
    result_lines::relative(out, target - hit.offset - a, hit.entry,
                           static_cast<std::uint32_t>(hit.offset + a), style);
  }
}

// Batched append: the lines gather in a working text that replaces the list
// once, after the scan.
class WorkingText {
 public:
  explicit WorkingText(WindowOps& ops) : ops_(ops), text_(ops.resultList()) {}
  std::string& text() { return text_; }
  void publish() { ops_.setResultList(text_); }

 private:
  WindowOps& ops_;
  std::string text_;
};

RunOutcome runDisplacement16(SearchState& state, WindowOps& ops) {
  if (!beginSearchRun(state, ops)) return {};
  const std::int32_t t = state.TargetAddress;
  ProgressDriver bar(ops, shortMax(t));
  const PointerScan scan = scanDisplacement16(state.RomData.bytes(), t, follow(bar));
  bar.show(scan.passes);
  appendEach(ops, scan, [t](std::string& line, std::int32_t p) {
    result_lines::displacement16(line, p, static_cast<std::uint32_t>(t - p));
  });
  return finishSearchRun(ops, countOf(scan.positions.size()));
}

RunOutcome runDisplacement32(SearchState& state, WindowOps& ops) {
  if (!beginSearchRun(state, ops)) return {};
  const std::int32_t t = state.TargetAddress;
  ProgressDriver bar(ops, t);
  const PointerScan scan = scanDisplacement32(state.RomData.bytes(), t, follow(bar));
  bar.show(scan.passes);
  appendEach(ops, scan, [t](std::string& line, std::int32_t p) {
    result_lines::displacement32(line, p, static_cast<std::uint32_t>(t - p));
  });
  return finishSearchRun(ops, countOf(scan.positions.size()));
}

RunOutcome runCall(SearchState& state, WindowOps& ops) {
  if (!beginSearchRun(state, ops)) return {};
  const std::int32_t t = state.TargetAddress;
  if ((t & 1) != 0) ops.showMessage(texts::kOddTarget);
  ProgressDriver bar(ops, shortMax(t));
  const PointerScan scan = scanCalls(state.RomData.bytes(), t, follow(bar));
  bar.show(scan.passes);
  appendEach(ops, scan, [t](std::string& line, std::int32_t i) {
    result_lines::call(line, i, static_cast<std::uint32_t>(t - i - 2));
  });
  return finishSearchRun(ops, countOf(scan.positions.size()));
}

RunOutcome runUpward16(SearchState& state, WindowOps& ops) {
  if (!beginSearchRun(state, ops)) return {};
  const std::int32_t t = state.TargetAddress;
  ProgressDriver bar(ops, shortMax(t));
  WorkingText working(ops);
  bar.show(1);  // the depth is read in the first pass
  const std::int32_t depth = readDepth(ops, t);
  const TableScan scan = scanUpward16(state.RomData.bytes(), t, depth, follow(bar));
  bar.show(scan.passes);
  writeRelativeLines(working.text(), t, scan, ValueStyle::Spaced16);
  working.publish();
  return finishSearchRun(ops, countOf(scan.hits.size()));
}

RunOutcome runUpward32(SearchState& state, WindowOps& ops) {
  if (!beginSearchRun(state, ops)) return {};
  const std::int32_t t = state.TargetAddress;
  ProgressDriver bar(ops, t);
  bar.show(1);  // the depth is read in the first pass
  const std::int32_t depth = readDepth(ops, t);
  const TableScan scan = scanUpward32(state.RomData.bytes(), t, depth, follow(bar));
  bar.show(scan.passes);
  const std::int32_t a = t & 1;
  std::string line;
  for (const TableHit& hit : scan.hits) {
    line.clear();
    result_lines::relative(line, t - hit.offset - a, hit.entry,
                           static_cast<std::uint32_t>(hit.offset + a), ValueStyle::Spaced32);
    ops.appendToResultList(line);
  }
  return finishSearchRun(ops, countOf(scan.hits.size()));
}

RunOutcome runDownward16(SearchState& state, WindowOps& ops) {
  if (!beginSearchRun(state, ops)) return {};
  const std::int32_t t = state.TargetAddress;
  ProgressDriver bar(ops, shortMax(t));
  WorkingText working(ops);
  const std::int32_t depth = readDepth(ops, t);
  const TableScan scan = scanDownward16(state.RomData.bytes(), t, depth, follow(bar));
  bar.show(scan.passes);
  writeRelativeLines(working.text(), t, scan, ValueStyle::Joined16);
  working.publish();
  return finishSearchRun(ops, countOf(scan.hits.size()));
}

RunOutcome runDownward32(SearchState& state, WindowOps& ops) {
  if (!beginSearchRun(state, ops)) return {};
  const std::int32_t t = state.TargetAddress;
  WorkingText working(ops);
  const std::int32_t depth = readDepth(ops, state.RomSize - t);
  const std::int32_t reach = readReach(ops);
  ProgressDriver bar(ops, std::min(reach, t));
  const TableScan scan = scanDownward32(state.RomData.bytes(), t, depth, reach, follow(bar));
  bar.show(scan.passes);
  if (scan.passedTarget) {
    // The first offset past the target, as the passes left it: -2 or -1.
    ops.showMessage(IntToStr(t - 2 * (t / 2 + 1)));
  }
  writeRelativeLines(working.text(), t, scan, ValueStyle::Spaced32);
  working.publish();
  return finishSearchRun(ops, countOf(scan.hits.size()));
}

constexpr std::array<std::pair<SearchKind, std::string_view>, 7> kNames = {{
    {SearchKind::Displacement16, "disp16"},
    {SearchKind::Displacement32, "disp32"},
    {SearchKind::Call, "call"},
    {SearchKind::Upward16, "up16"},
    {SearchKind::Upward32, "up32"},
    {SearchKind::Downward16, "down16"},
    {SearchKind::Downward32, "down32"},
}};

}  // namespace

RunOutcome runSearch(SearchKind kind, SearchState& state, WindowOps& ops) {
  switch (kind) {
    case SearchKind::Displacement16:
      return runDisplacement16(state, ops);
    case SearchKind::Displacement32:
      return runDisplacement32(state, ops);
    case SearchKind::Call:
      return runCall(state, ops);
    case SearchKind::Upward16:
      return runUpward16(state, ops);
    case SearchKind::Upward32:
      return runUpward32(state, ops);
    case SearchKind::Downward16:
      return runDownward16(state, ops);
    case SearchKind::Downward32:
      return runDownward32(state, ops);
  }
  return {};
}

std::optional<SearchKind> searchKindFromName(std::string_view name) {
  for (const auto& [kind, text] : kNames) {
    if (text == name) return kind;
  }
  return std::nullopt;
}

std::string_view searchKindName(SearchKind kind) {
  for (const auto& [k, text] : kNames) {
    if (k == kind) return text;
  }
  return {};
}

}  // namespace corvalis
