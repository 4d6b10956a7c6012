#include "refs_format.h"

#include <nlohmann/json.hpp>

#include "refs_evidence.h"

namespace corvalis {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void appendHex8(std::string& out, std::uint32_t value) {
  for (int shift = 28; shift >= 0; shift -= 4) out.push_back(kHex[(value >> shift) & 15]);
}

void appendBytes(std::string& out, const Reference& ref, bool spaced) {
  for (std::size_t i = 0; i < ref.length; ++i) {
    if (spaced && i > 0) out.push_back(' ');
    out.push_back(kHex[ref.bytes[i] >> 4]);
    out.push_back(kHex[ref.bytes[i] & 15]);
  }
}

void appendText(std::string& out, const Reference& ref) {
  appendHex8(out, ref.at);
  out.append("  ");
  const std::string_view kind = refKindName(ref.kind);
  out.append(kind).append(8 - kind.size(), ' ');
  const std::string_view where = refWhereName(ref.where);
  out.append(where).append(7 - where.size(), ' ').append(ref.sure ? "* " : "  ");
  appendHex8(out, ref.target);
  out.append("  ");
  appendBytes(out, ref, true);
  if (ref.isInstruction()) out.append("  ").append(ref.insn);
  out.push_back('\n');
}

void appendJson(std::string& out, const Reference& ref) {
  nlohmann::ordered_json line;
  line["at"] = ref.at;
  line["kind"] = refKindName(ref.kind);
  line["target"] = ref.target;
  std::string bytes;
  appendBytes(bytes, ref, false);
  line["bytes"] = bytes;
  if (ref.isInstruction()) line["insn"] = ref.insn;
  line["where"] = refWhereName(ref.where);
  line["sure"] = ref.sure;
  out.append(line.dump()).push_back('\n');
}

// A field quoted when it holds a comma, a quote or a line break.
void appendCsvField(std::string& out, std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    out.append(field);
    return;
  }
  out.push_back('"');
  for (char c : field) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

void appendCsv(std::string& out, const Reference& ref) {
  out.append(std::to_string(ref.at)).push_back(',');
  out.append(refKindName(ref.kind)).push_back(',');
  out.append(std::to_string(ref.target)).push_back(',');
  appendBytes(out, ref, false);
  out.push_back(',');
  appendCsvField(out, ref.insn);
  out.push_back(',');
  out.append(refWhereName(ref.where)).append(ref.sure ? ",true" : ",false");
  out.push_back('\n');
}

}  // namespace

std::optional<RefsFormat> refsFormatFromName(std::string_view name) {
  if (name == "text") return RefsFormat::Text;
  if (name == "jsonl") return RefsFormat::Jsonl;
  if (name == "csv") return RefsFormat::Csv;
  return std::nullopt;
}

std::string_view referencesHeader(RefsFormat format) {
  switch (format) {
    case RefsFormat::Text:
      return "Смещение  Вид     Где      Цель      Байты  Инструкция\n";
    case RefsFormat::Jsonl:
      return "";
    case RefsFormat::Csv:
      return "at,kind,target,bytes,insn,where,sure\n";
  }
  return "";
}

void appendReference(std::string& out, const Reference& ref, RefsFormat format) {
  switch (format) {
    case RefsFormat::Text:
      appendText(out, ref);
      break;
    case RefsFormat::Jsonl:
      appendJson(out, ref);
      break;
    case RefsFormat::Csv:
      appendCsv(out, ref);
      break;
  }
}

std::string formatReferences(const std::vector<Reference>& refs, RefsFormat format) {
  std::string out(referencesHeader(format));
  out.reserve(out.size() + refs.size() * (format == RefsFormat::Jsonl ? 96 : 64));
  for (const Reference& ref : refs) appendReference(out, ref, format);
  return out;
}

}  // namespace corvalis
