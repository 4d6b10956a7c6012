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

// Adds one line per hit to the list. The scan has finished before the first
// line is written, so the searches that append each line as it is found and
// those that gather the lines and set the list once end alike: the window
// shows the lines together. They go out in chunks, after the window has been
// told how much is coming, so a list of millions of lines is neither copied
// whole nor grown step by step.
template <typename Hits, typename WriteLine>
void appendLines(WindowOps& ops, const Hits& hits, WriteLine writeLine) {
  if (hits.empty()) return;
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  std::string chunk;
  writeLine(chunk, hits.front());
  ops.expectResultListGrowth(chunk.size() * hits.size());  // every line has one length
  chunk.reserve(kChunk + 2 * chunk.size());
  for (std::size_t i = 1; i < hits.size(); ++i) {
    writeLine(chunk, hits[i]);
    if (chunk.size() >= kChunk) {
      ops.appendToResultList(chunk);
      chunk.clear();
    }
  }
  ops.appendToResultList(chunk);
}

void appendRelativeLines(WindowOps& ops, std::int32_t target, const TableScan& scan,
                         ValueStyle style) {
  const std::int32_t a = target & 1;
  appendLines(ops, scan.hits, [&](std::string& out, const TableHit& hit) {
    result_lines::relative(out, target - hit.offset - a, hit.entry,
                           static_cast<std::uint32_t>(hit.offset + a), style);
  });
}

RunOutcome runDisplacement16(SearchState& state, WindowOps& ops) {
  if (!beginSearchRun(state, ops)) return {};
  const std::int32_t t = state.TargetAddress;
  ProgressDriver bar(ops, shortMax(t));
  const PointerScan scan = scanDisplacement16(state.RomData.bytes(), t, follow(bar));
  bar.show(scan.passes);
  appendLines(ops, scan.positions, [t](std::string& out, std::int32_t p) {
    result_lines::displacement16(out, p, static_cast<std::uint32_t>(t - p));
  });
  return finishSearchRun(ops, countOf(scan.positions.size()));
}

RunOutcome runDisplacement32(SearchState& state, WindowOps& ops) {
  if (!beginSearchRun(state, ops)) return {};
  const std::int32_t t = state.TargetAddress;
  ProgressDriver bar(ops, t);
  const PointerScan scan = scanDisplacement32(state.RomData.bytes(), t, follow(bar));
  bar.show(scan.passes);
  appendLines(ops, scan.positions, [t](std::string& out, std::int32_t p) {
    result_lines::displacement32(out, p, static_cast<std::uint32_t>(t - p));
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
  appendLines(ops, scan.positions, [t](std::string& out, std::int32_t i) {
    result_lines::call(out, i, static_cast<std::uint32_t>(t - i - 2));
  });
  return finishSearchRun(ops, countOf(scan.positions.size()));
}

RunOutcome runUpward16(SearchState& state, WindowOps& ops) {
  if (!beginSearchRun(state, ops)) return {};
  const std::int32_t t = state.TargetAddress;
  ProgressDriver bar(ops, shortMax(t));
  bar.show(1);  // the depth is read in the first pass
  const std::int32_t depth = readDepth(ops, t);
  const TableScan scan = scanUpward16(state.RomData.bytes(), t, depth, follow(bar));
  bar.show(scan.passes);
  appendRelativeLines(ops, t, scan, ValueStyle::Spaced16);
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
  appendRelativeLines(ops, t, scan, ValueStyle::Spaced32);
  return finishSearchRun(ops, countOf(scan.hits.size()));
}

RunOutcome runDownward16(SearchState& state, WindowOps& ops) {
  if (!beginSearchRun(state, ops)) return {};
  const std::int32_t t = state.TargetAddress;
  ProgressDriver bar(ops, shortMax(t));
  const std::int32_t depth = readDepth(ops, t);
  const TableScan scan = scanDownward16(state.RomData.bytes(), t, depth, follow(bar));
  bar.show(scan.passes);
  appendRelativeLines(ops, t, scan, ValueStyle::Joined16);
  return finishSearchRun(ops, countOf(scan.hits.size()));
}

RunOutcome runDownward32(SearchState& state, WindowOps& ops) {
  if (!beginSearchRun(state, ops)) return {};
  const std::int32_t t = state.TargetAddress;
  const std::int32_t depth = readDepth(ops, state.RomSize - t);
  const std::int32_t reach = readReach(ops);
  ProgressDriver bar(ops, std::min(reach, t));
  const TableScan scan = scanDownward32(state.RomData.bytes(), t, depth, reach, follow(bar));
  bar.show(scan.passes);
  if (scan.passedTarget) {
    // The first offset past the target, as the passes left it: -2 or -1.
    ops.showMessage(IntToStr(t - 2 * (t / 2 + 1)));
  }
  appendRelativeLines(ops, t, scan, ValueStyle::Spaced32);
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
