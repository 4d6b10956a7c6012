/*
 * Writes a plan as one row per line, in the plan's own order, through one append function for each
 * format. Text is for reading, with hexadecimal offsets and spaced bytes; JSON lines and CSV carry
 * offsets as decimal integers and bytes as unbroken hex. A field added to one format has to be
 * added to the others by hand, and to the matching header line.
 */
#include "plan_format.h"

#include <nlohmann/json.hpp>

namespace corvalis {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Takes the low 32 bits from the top nibble down, so the result has eight digits whatever the
// value.
std::string hex8(std::uint64_t value) {
  std::string out;
  for (int shift = 28; shift >= 0; shift -= 4) out.push_back(kHex[(value >> shift) & 15]);
  return out;
}

std::string bytesText(const std::vector<std::uint8_t>& bytes, bool spaced) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (spaced && i > 0) out.push_back(' ');
    out.push_back(kHex[bytes[i] >> 4]);
    out.push_back(kHex[bytes[i] & 15]);
  }
  return out;
}

// Width is counted in bytes, not characters, so this suits ASCII text: a Cyrillic letter takes two
// bytes in UTF-8 and would pad short. Longer text is kept whole.
void appendPadded(std::string& out, std::string_view text, std::size_t width) {
  out.append(text);
  if (text.size() < width) out.append(width - text.size(), ' ');
}

void appendText(std::string& out, const PlanLine& line) {
  out.append(hex8(line.at)).append("  ");
  appendPadded(out, line.newAt ? hex8(*line.newAt) : "-", 8);
  out.append("  ");
  appendPadded(out, line.kind, 8);
  out.append(hex8(line.oldTarget)).append("  ").append(hex8(line.newTarget)).append("  ");
  out.append(bytesText(line.before, true)).append(" -> ").append(bytesText(line.after, true));
  // Status and reason come last because their lengths vary and they are not padded.
  out.append("  ").append(planStatusName(line.status));
  if (!line.reason.empty()) out.append("  ").append(line.reason);
  out.push_back('\n');
}

void appendJson(std::string& out, const PlanLine& line) {
  nlohmann::ordered_json json;
  json["at"] = line.at;
  // The key is left out, not set to null, for a line that stays where it is.
  if (line.newAt) json["new_at"] = *line.newAt;
  json["kind"] = line.kind;
  json["old_target"] = line.oldTarget;
  json["new_target"] = line.newTarget;
  json["before"] = bytesText(line.before, false);
  json["after"] = bytesText(line.after, false);
  json["status"] = planStatusName(line.status);
  json["reason"] = line.reason;
  // dump() without an indent stays on one line and escapes line breaks inside strings, which keeps
  // one object per line.
  out.append(json.dump()).push_back('\n');
}

// Quotes a field only when it holds a comma, a quote or a line break, and doubles the quotes
// inside: a"b becomes "a""b".
void appendCsvField(std::string& out, std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    out.append(field);
    return;
  }
  out.push_back('"');
  for (const char c : field) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

void appendCsv(std::string& out, const PlanLine& line) {
  out.append(std::to_string(line.at)).push_back(',');
  if (line.newAt) out.append(std::to_string(*line.newAt));
  // The comma is written even without a new offset, so that the later columns keep their places.
  out.push_back(',');
  out.append(line.kind).push_back(',');
  out.append(std::to_string(line.oldTarget)).push_back(',');
  out.append(std::to_string(line.newTarget)).push_back(',');
  out.append(bytesText(line.before, false)).push_back(',');
  out.append(bytesText(line.after, false)).push_back(',');
  out.append(planStatusName(line.status)).push_back(',');
  // Reasons are free text and some hold commas, such as the one for a value inside an instruction,
  // so this field goes through quoting.
  appendCsvField(out, line.reason);
  out.push_back('\n');
}

}  // namespace

std::string formatPlan(const RepointPlan& plan, RefsFormat format) {
  std::string out;
  switch (format) {
    case RefsFormat::Text:
      out = "Смещение  Новое     Вид     Цель      Новая     Байты до -> после  Статус  Причина\n";
      break;
    case RefsFormat::Jsonl:
      break;
    case RefsFormat::Csv:
      out = "at,new_at,kind,old_target,new_target,before,after,status,reason\n";
      break;
  }
  for (const PlanLine& line : plan.lines) {
    switch (format) {
      case RefsFormat::Text:
        appendText(out, line);
        break;
      case RefsFormat::Jsonl:
        appendJson(out, line);
        break;
      case RefsFormat::Csv:
        appendCsv(out, line);
        break;
    }
  }
  return out;
}

}  // namespace corvalis
