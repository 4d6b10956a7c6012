#include "page_repoint.h"

#include "m68k/analysis.h"
#include "patch/bps_writer.h"
#include "patch/ips_writer.h"
#include "patch/plan_format.h"
#include "refs/refs_evidence.h"
#include "refs/refs_options.h"
#include "refs/refusal.h"

namespace corvalis::web {

namespace {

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

std::vector<RefWhere> whereFrom(std::string_view rest) {
  std::vector<RefWhere> out;
  if (rest.empty()) return out;
  for (;;) {
    const auto comma = rest.find(',');
    const std::string_view name = rest.substr(0, comma);
    if (name == "code") {
      out.push_back(RefWhere::Code);
    } else if (name == "table") {
      out.push_back(RefWhere::Table);
    } else if (name == "data") {
      out.push_back(RefWhere::Data);
    } else if (name == "inside") {
      out.push_back(RefWhere::Inside);
    } else {
      throw Refusal{"Неизвестное место ссылки «" + std::string(name) +
                    "»: допустимы code, table, data, inside"};
    }
    if (comma == std::string_view::npos) return out;
    rest.remove_prefix(comma + 1);
  }
}

RepointRequest requestFrom(const RepointFields& fields) {
  if (fields.kinds.empty()) throw Refusal{"Не выбран ни один вид ссылок"};
  RepointRequest request;
  auto block = parseOffsetRange(fields.block);
  if (auto* error = std::get_if<std::string>(&block)) throw Refusal{"Блок: " + *error};
  request.block = std::get<OffsetRange>(block);
  request.dest = hexField(fields.dest, "Место назначения");

  RefsOptions options;
  options.targets = {request.block};
  options.kinds = fields.kinds;
  options.base = fields.base;
  auto query = refsQueryFromOptions(options);
  if (auto* error = std::get_if<std::string>(&query)) throw Refusal{*error};
  request.kinds = std::get<RefsQuery>(query).kinds;
  request.base = std::get<RefsQuery>(query).base;

  request.copy = fields.copy;
  request.accepted = whereFrom(fields.where);
  request.skipUnsure = fields.skipUnsure;
  const std::uint32_t fill = hexField(fields.fill, "Байт заполнения");
  if (fill > 0xFF) throw Refusal{"Байт заполнения «" + fields.fill + "» больше FF"};
  request.fill = static_cast<std::uint8_t>(fill);
  request.force = fields.force;
  return request;
}

// The command line's verdict, for a plan not yet written: the page writes
// only when a download is asked for.
std::string verdictOf(const RepointPlan& plan) {
  std::string counts = "переписать ссылок: " + std::to_string(plan.rewritten);
  if (plan.unsure > 0) counts += ", не уверен (оставлены как есть): " + std::to_string(plan.unsure);
  if (plan.cannot > 0) counts += ", нельзя (оставлены как есть): " + std::to_string(plan.cannot);
  if (plan.blockEnds > 0) counts += ", конец блока: " + std::to_string(plan.blockEnds);
  if (plan.checksumFixed) counts += ", контрольная сумма пересчитана";
  if (!plan.refusal.empty()) return "Отказ, ничего не записано: " + plan.refusal;
  return "План готов: " + counts;
}

}  // namespace

std::variant<PageRepoint, std::string> planPageRepoint(std::span<const std::uint8_t> image,
                                                       const RepointFields& fields) {
  try {
    const RepointRequest request = requestFrom(fields);
    if (auto error = checkRepointRequest(image, request)) return *error;
    // Judged by the same analysis as the command line's without --entry or
    // --map: from the vector table, or a linear sweep.
    PlanReferences refs = findPlanReferences(image, request);
    m68k::AnalysisOptions analysis;
    analysis.base = request.base;
    const m68k::CodeMap map = m68k::analyseCode(image, analysis);
    const RefEvidence evidence(image, map);
    for (auto* list : {&refs.intoBlock, &refs.intoDest, &refs.outOfBlock}) {
      for (Reference& ref : *list) evidence.judge(ref);
    }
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

PagePatch pagePatch(std::span<const std::uint8_t> image, const RepointPlan& plan, bool bps) {
  if (bps) return {writeBps(image, plan.image), {}};
  auto ips = writeIps(image, plan.image);
  if (!ips) return {{}, "Образ больше 16 МиБ не описать патчем IPS: выберите BPS"};
  return {std::move(*ips), {}};
}

}  // namespace corvalis::web
