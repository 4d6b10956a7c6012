#include "refs_format.h"

#include <nlohmann/json.hpp>

#include "hex_bytes.h"
#include "image/result_text.h"

namespace corvalis {

namespace {

void appendText(std::string& out, const Reference& ref) {
  appendHex(out, ref.at, 8);
  out.append("  ");
  const std::string_view kind = refKindName(ref.kind);
  out.append(kind).append(8 - kind.size(), ' ');
  appendHex(out, ref.target, 8);
  out.append("  ");
  appendHexBytes(out, ref.byteSpan(), true);
  if (ref.isInstruction()) out.append("  ").append(ref.insn);
  out.push_back('\n');
}

// The text columns a layout adds: H:OFFSET, the file offset (after the file's
// name for a pair), whether the relocation table names the long.
constexpr std::size_t kPlaceWidth = 11;

void appendPlace(std::string& out, const std::string& place) {
  out.append("  ").append(place);
  if (place.size() < kPlaceWidth) out.append(kPlaceWidth - place.size(), ' ');
}

void appendLaidOutText(std::string& out, const Reference& ref, const RefsColumns& columns) {
  appendHex(out, ref.at, 8);
  if (columns.places) appendPlace(out, ref.atPlace);
  out.append("  ");
  if (columns.file && ref.fileAt) out.append(ref.file).push_back(':');
  if (ref.fileAt) {
    appendHex(out, static_cast<std::uint32_t>(*ref.fileAt), 8);
  } else {
    out.append("-       ");
  }
  out.append("  ");
  const std::string_view kind = refKindName(ref.kind);
  out.append(kind).append(8 - kind.size(), ' ');
  appendHex(out, ref.target, 8);
  if (columns.places) appendPlace(out, ref.targetPlace);
  if (columns.reloc) out.append(ref.reloc ? "  да  " : "  -   ");
  out.append("  ");
  appendHexBytes(out, ref.byteSpan(), true);
  if (ref.isInstruction()) out.append("  ").append(ref.insn);
  out.push_back('\n');
}

void appendJson(std::string& out, const Reference& ref, const RefsColumns& columns) {
  nlohmann::ordered_json line;
  line["at"] = ref.at;
  line["kind"] = refKindName(ref.kind);
  line["target"] = ref.target;
  std::string bytes;
  appendHexBytes(bytes, ref.byteSpan(), false);
  line["bytes"] = bytes;
  if (ref.isInstruction()) line["insn"] = ref.insn;
  if (!columns.fileAt) {
    line["file_at"] = ref.at;
  } else if (ref.fileAt) {
    line["file_at"] = *ref.fileAt;
  } else {
    line["file_at"] = nullptr;
  }
  if (columns.file) line["file"] = ref.file;
  if (columns.reloc) {
    line["reloc"] = ref.reloc;
    if (ref.reloc) line["sure"] = true;
  }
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

void appendCsv(std::string& out, const Reference& ref, const RefsColumns& columns) {
  out.append(std::to_string(ref.at)).push_back(',');
  out.append(refKindName(ref.kind)).push_back(',');
  out.append(std::to_string(ref.target)).push_back(',');
  appendHexBytes(out, ref.byteSpan(), false);
  out.push_back(',');
  appendCsvField(out, ref.insn);
  out.push_back(',');
  if (!columns.fileAt) {
    out.append(std::to_string(ref.at));
  } else if (ref.fileAt) {
    out.append(std::to_string(*ref.fileAt));
  }
  if (columns.file) {
    out.push_back(',');
    appendCsvField(out, ref.file);
  }
  if (columns.reloc) out.append(ref.reloc ? ",true" : ",false");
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
      return "Смещение  Вид     Цель      Байты  Инструкция\n";
    case RefsFormat::Jsonl:
      return "";
    case RefsFormat::Csv:
      return "at,kind,target,bytes,insn,file_at\n";
  }
  return "";
}

void appendReference(std::string& out, const Reference& ref, RefsFormat format) {
  appendReference(out, ref, format, RefsColumns{});
}

std::string referencesHeader(RefsFormat format, const RefsColumns& columns) {
  switch (format) {
    case RefsFormat::Text: {
      if (!columns.fileAt) return std::string(referencesHeader(format));
      std::string out = "Смещение";
      if (columns.places) out.append("  Хунк:смещ. ");
      out.append("  В файле   Вид     Цель    ");
      if (columns.places) out.append("  Хунк:смещ. ");
      if (columns.reloc) out.append("  Рел.");
      out.append("  Байты  Инструкция\n");
      return out;
    }
    case RefsFormat::Jsonl:
      return "";
    case RefsFormat::Csv: {
      std::string out = "at,kind,target,bytes,insn,file_at";
      if (columns.file) out.append(",file");
      if (columns.reloc) out.append(",reloc");
      return out.append("\n");
    }
  }
  return "";
}

void appendReference(std::string& out, const Reference& ref, RefsFormat format,
                     const RefsColumns& columns) {
  switch (format) {
    case RefsFormat::Text:
      if (columns.fileAt) {
        appendLaidOutText(out, ref, columns);
      } else {
        appendText(out, ref);
      }
      break;
    case RefsFormat::Jsonl:
      appendJson(out, ref, columns);
      break;
    case RefsFormat::Csv:
      appendCsv(out, ref, columns);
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
