/*
 * Turns the panel's text fields into a checked repoint request, plans the move on the image a
 * layout has read, and later turns a finished plan into files to download. Parsing helpers throw
 * Refusal, which planPageRepoint converts to the error string of its result; other exceptions pass
 * through to the caller. Planning writes nothing: pageDownloads is a separate step that needs the
 * plan and the same input bytes it was made from.
 */
#include "page_repoint.h"

#include <utility>

#include "layouts/layout_encode.h"
#include "m68k/analysis.h"
#include "patch/layout_output.h"
#include "patch/plan_evidence.h"
#include "patch/plan_format.h"
#include "refs/refs_evidence.h"
#include "refs/refs_options.h"
#include "refs/refusal.h"

namespace corvalis::web {

namespace {

// Reuses the range parser for a field that holds a single number. A dash is refused first because
// the parser also takes ranges: "200-2FF" would otherwise pass and silently lose its end. `what`
// names the field at the head of the message.
std::uint32_t hexField(std::string_view text, std::string_view what) {
  if (text.find('-') != std::string_view::npos) {
    throw Refusal{std::string(what) + ": «" + std::string(text) +
                  "» — нужно одно шестнадцатеричное число"};
  }
  auto parsed = parseOffsetRange(text);
  if (auto* error = std::get_if<std::string>(&parsed)) {
    throw Refusal{std::string(what) + ": " + *error};
  }
  return std::get<OffsetRange>(parsed).first;
}

// Stops at the first bad field by throwing, so the user sees one complaint at a time, in the order
// the checks stand here.
RepointRequest requestFrom(const RepointFields& fields) {
  if (fields.kinds.empty()) throw Refusal{"Не выбран ни один вид ссылок"};
  RepointRequest request;
  auto block = parseOffsetRange(fields.block);
  if (auto* error = std::get_if<std::string>(&block)) throw Refusal{"Блок: " + *error};
  request.block = std::get<OffsetRange>(block);
  request.dest = hexField(fields.dest, "Место назначения");

  // The block serves as the target so that the reference search's own option parser can check the
  // kinds and the base. Only those two results are kept.
  RefsOptions options;
  options.targets = {request.block};
  options.kinds = fields.kinds;
  options.base = fields.base;
  auto query = refsQueryFromOptions(options);
  if (auto* error = std::get_if<std::string>(&query)) throw Refusal{*error};
  request.kinds = std::get<RefsQuery>(query).kinds;
  request.base = std::get<RefsQuery>(query).base;

  request.copy = fields.copy;
  // The page may send no place at all: only sure references are taken.
  request.accepted.clear();
  if (!fields.where.empty()) {
    auto where = parseWhereNames(fields.where);
    if (auto* error = std::get_if<std::string>(&where)) throw Refusal{*error};
    request.accepted = std::get<std::vector<RefWhere>>(std::move(where));
  }
  request.skipUnsure = fields.skipUnsure;
  const std::uint32_t fill = hexField(fields.fill, "Байт заполнения");
  // Checked at full width before the cast: 100 hex would otherwise be cut to 00 and fill with the
  // wrong byte.
  if (fill > 0xFF) throw Refusal{"Байт заполнения «" + fields.fill + "» больше FF"};
  request.fill = static_cast<std::uint8_t>(fill);
  request.force = fields.force;
  return request;
}

// The command line's verdict, for a plan not yet written: the page writes
// only when a download is asked for.
std::string verdictOf(const RepointPlan& plan) {
  // The rewritten count is shown even at zero; the others appear only when they have something to
  // say. With 3 rewritten and 1 unsure, the line has just those two counts. A refusal replaces
  // them all.
  std::string counts = "переписать ссылок: " + std::to_string(plan.rewritten);
  if (plan.unsure > 0) counts += ", не уверен (оставлены как есть): " + std::to_string(plan.unsure);
  if (plan.cannot > 0) counts += ", нельзя (оставлены как есть): " + std::to_string(plan.cannot);
  if (plan.blockEnds > 0) counts += ", конец блока: " + std::to_string(plan.blockEnds);
  if (plan.checksumFixed) counts += ", контрольная сумма пересчитана";
  if (!plan.refusal.empty()) return "Отказ, ничего не записано: " + plan.refusal;
  return "План готов: " + counts;
}

}  // namespace

std::variant<PageRepoint, std::string> planPageRepoint(const Layout& layout,
                                                       const RepointFields& fields) {
  try {
    const std::span<const std::uint8_t> image = layout.image();
    RepointRequest request = requestFrom(fields);
    // The unit depends on the layout, not on a field, and must be set before the request is
    // checked.
    request.sizeUnit = imageSizeUnit(layout.kind());
    if (auto error = checkRepointRequest(image, request)) return *error;
    // Judged by the same analysis as the command line's without --entry or
    // --map: from the vector table or the executable's entry, or a linear
    // sweep.
    PlanReferences refs = findPlanReferences(image, request);
    m68k::AnalysisOptions analysis;
    analysis.base = request.base;
    // The layout's entry is relative to the image while the analysis works in addresses, hence the
    // base: entry 200 with base 400000 (hex) gives 400200. With no entry the list stays empty and
    // the analysis picks its own start.
    if (layout.entry()) analysis.entries.push_back(analysis.base + *layout.entry());
    const m68k::CodeMap map = m68k::analyseCode(image, analysis);
    const RefEvidence evidence(image, map, layout.relocates());
    // All three lists are judged in place, before the code facts are added and the plan is made
    // from them.
    for (auto* list : {&refs.intoBlock, &refs.intoDest, &refs.outOfBlock}) {
      for (Reference& ref : *list) evidence.judge(ref);
    }
    addCodeFacts(image, map, request, refs);
    auto planned = planRepoint(image, request, refs);
    if (auto* error = std::get_if<std::string>(&planned)) return *error;
    PageRepoint out;
    out.plan = std::get<RepointPlan>(std::move(planned));
    out.text = formatPlan(out.plan, RefsFormat::Text);
    out.verdict = verdictOf(out.plan);
    return out;
  } catch (const Refusal& refusal) {
    return refusal.message;
  }
}

std::variant<std::vector<PageFile>, std::string> pageDownloads(
    const Layout& layout, const std::vector<std::span<const std::uint8_t>>& inputs,
    const std::vector<std::string>& names, const RepointPlan& plan, const std::string& what) {
  // `inputs` must not be empty, and `names` needs one entry for each file produced, in the same
  // order.
  auto encoded = newLayoutFiles(layout.kind(), plan.image, inputs.front());
  if (auto* error = std::get_if<std::string>(&encoded)) return *error;
  auto& files = std::get<std::vector<FileBytes>>(encoded);
  std::vector<PageFile> out;
  // "game.bin" gives game.ips and game-new.bin. A pair's two files often
  // share a stem (rom.even, rom.odd): each keeps its whole name,
  // rom.even.ips and rom-new.even.
  const bool pair = files.size() > 1;
  // Splits at the last dot, keeping it with the extension: "rom.v1.bin" gives "rom.v1" and ".bin".
  // A name with no dot, or only a leading one such as ".bin", is all stem, so the stem is empty
  // only for an empty name.
  const auto split = [&](std::size_t i) {
    const std::string& name = names[i];
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return std::pair{name, std::string()};
    return std::pair{name.substr(0, dot), name.substr(dot)};
  };
  if (what == "image") {
    for (std::size_t i = 0; i < files.size(); ++i) {
      const auto [stem, extension] = split(i);
      // A single image takes ".bin" whatever it was called: game.md gives game-new.bin. A pair
      // keeps its extensions, which tell the halves apart, and falls back to ".bin" where there is
      // none.
      out.push_back({stem + "-new" + (pair && !extension.empty() ? extension : ".bin"),
                     std::string(files[i].begin(), files[i].end())});
    }
    return out;
  }
  auto patches = layoutPatches(inputs, files, what == "bps");
  if (auto* error = std::get_if<std::string>(&patches)) return *error;
  auto& bytes = std::get<std::vector<std::string>>(patches);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // `what` doubles as the patch's extension.
    out.push_back({(pair ? names[i] : split(i).first) + "." + what, std::move(bytes[i])});
  }
  return out;
}

}  // namespace corvalis::web
