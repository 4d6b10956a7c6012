/*
 * Turns found references into the lines a user reads or another program parses. A caller writes
 * the header first and then one line per reference through appendReference, passing the same
 * columns to both so that header and fields agree; formatReferences does this for a whole list
 * with no layout columns. appendReference picks the writer by format, and for text also by whether
 * the layout gives file offsets. The writers append to the caller's string and keep no state
 * between lines, so output made piece by piece equals output made at once.
 */
#include "refs_format.h"

#include <charconv>
#include <cstring>
#include <iterator>

#include <nlohmann/json.hpp>

#include "hex_bytes.h"
#include "image/result_text.h"
#include "refs_evidence.h"

namespace corvalis {

namespace {

// The kind, where it stands, and the mark of a sure one.
void appendKindAndWhere(std::string& out, const Reference& ref) {
  // The widths are unsigned subtractions, so a name longer than its column would wrap to a huge
  // pad. The longest kind names, such as "branch", have six letters and leave two spaces.
  const std::string_view kind = refKindName(ref.kind);
  out.append(kind).append(8 - kind.size(), ' ');
  const std::string_view where = refWhereName(ref.where);
  out.append(where).append(7 - where.size(), ' ').append(ref.sure ? "* " : "  ");
}

// The common line, the longest list there is: composed in one buffer and
// appended at once.
void appendText(std::string& out, const Reference& ref) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // Nothing checks this bound. The fixed columns take 37 characters, n bytes take 3n - 1, and the
  // gap before an instruction takes 2, so 96 holds a reference of up to 19 bytes.
  char line[96];
  char* p = line;
  const auto hex8 = [&p](std::uint32_t value) {
    // Filled from the right, since the low four bits are the last digit; p moves on only after all
    // eight are in place.
    for (int i = 7; i >= 0; --i, value >>= 4) p[i] = kDigits[value & 0xF];
    p += 8;
  };
  const auto put = [&p](std::string_view text) {
    std::memcpy(p, text.data(), text.size());
    p += text.size();
  };
  const auto pad = [&p](std::size_t n) {
    std::memset(p, ' ', n);
    p += n;
  };
  hex8(ref.at);
  pad(2);
  const std::string_view kind = refKindName(ref.kind);
  put(kind);
  pad(8 - kind.size());
  const std::string_view where = refWhereName(ref.where);
  put(where);
  pad(7 - where.size());
  put(ref.sure ? "* " : "  ");
  hex8(ref.target);
  pad(2);
  for (std::size_t i = 0; i < ref.length; ++i) {
    if (i > 0) *p++ = ' ';
    *p++ = kDigits[ref.bytes[i] >> 4];
    *p++ = kDigits[ref.bytes[i] & 0xF];
  }
  // The gap is written only when text follows it, so lines of plain data end without trailing
  // spaces. The instruction's text has no fixed limit and therefore goes straight to the string,
  // past the buffer.
  if (ref.isInstruction()) pad(2);
  out.append(line, static_cast<std::size_t>(p - line));
  if (ref.isInstruction()) out.append(ref.insn);
  out.push_back('\n');
}

// The text columns a layout adds: H:OFFSET, the file offset (after the file's
// name for a pair), whether the relocation table names the long.
constexpr std::size_t kPlaceWidth = 11;

// Two spaces and 11 columns match the 13 characters of the header's place column. A longer place
// is written whole and pushes the rest of its line to the right.
void appendPlace(std::string& out, const std::string& place) {
  out.append("  ").append(place);
  if (place.size() < kPlaceWidth) out.append(kPlaceWidth - place.size(), ' ');
}

// Columns must come in the order referencesHeader names them for a layout. Unlike appendText this
// appends to the string directly, because places and file names have no fixed length.
void appendLaidOutText(std::string& out, const Reference& ref, const RefsColumns& columns) {
  appendHex(out, ref.at, 8);
  if (columns.places) appendPlace(out, ref.atPlace);
  out.append("  ");
  if (columns.file && ref.fileAt) out.append(ref.file).push_back(':');
  if (ref.fileAt) {
    appendHex(out, static_cast<std::uint32_t>(*ref.fileAt), 8);
  } else {
    // A reference with no offset in a file gets a dash padded to the width of eight hex digits,
    // and no file name, so the later columns stay in line.
    out.append("-       ");
  }
  out.append("  ");
  appendKindAndWhere(out, ref);
  appendHex(out, ref.target, 8);
  if (columns.places) appendPlace(out, ref.targetPlace);
  // Both marks are six characters wide on screen, like the header's column, though the Cyrillic
  // one takes more bytes.
  if (columns.reloc) out.append(ref.reloc ? "  да  " : "  -   ");
  out.append("  ");
  appendHexBytes(out, ref.byteSpan(), true);
  if (ref.isInstruction()) out.append("  ").append(ref.insn);
  out.push_back('\n');
}

void appendDecimal(std::string& out, std::uint64_t value) {
  // The largest 64-bit value, 18446744073709551615, has 20 digits, so to_chars cannot run out of
  // room and its error code is not looked at.
  char digits[20];
  const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
  out.append(digits, end);
}

// A JSON string as the JSON library writes it: quotes, backslashes and
// control characters escaped, UTF-8 as it is. Text that is not all ASCII
// (a file's name) goes through the library, which refuses broken UTF-8.
void appendJsonString(std::string& out, std::string_view text) {
  // The whole text is tested before the opening quote is written, because dump() brings its own
  // quotes.
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      out.append(nlohmann::json(text).dump());
      return;
    }
  }
  out.push_back('"');
  for (const char c : text) {
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\f':
        out.append("\\f");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\t':
        out.append("\\t");
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out.append("\\u00");
          out.push_back("0123456789abcdef"[static_cast<unsigned char>(c) >> 4]);
          out.push_back("0123456789abcdef"[static_cast<unsigned char>(c) & 15]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

// Written field by field into `out`: a JSON object per line costs more
// than the search itself on long lists.
void appendJson(std::string& out, const Reference& ref, const RefsColumns& columns) {
  out.append("{\"at\":");
  appendDecimal(out, ref.at);
  out.append(",\"kind\":\"").append(refKindName(ref.kind)).append("\",\"target\":");
  appendDecimal(out, ref.target);
  out.append(",\"bytes\":\"");
  appendHexBytes(out, ref.byteSpan(), false);
  out.push_back('"');
  if (ref.isInstruction()) {
    out.append(",\"insn\":");
    appendJsonString(out, ref.insn);
  }
  out.append(",\"where\":\"").append(refWhereName(ref.where)).append("\",\"sure\":");
  out.append(ref.sure ? "true" : "false").append(",\"file_at\":");
  // Without a layout the image is the file, so the offset is the same as "at". With one, an offset
  // the file does not hold is null rather than left out, which keeps the key on every line.
  if (!columns.fileAt) {
    appendDecimal(out, ref.at);
  } else if (ref.fileAt) {
    appendDecimal(out, *ref.fileAt);
  } else {
    out.append("null");
  }
  if (columns.file) {
    out.append(",\"file\":");
    appendJsonString(out, ref.file);
  }
  if (columns.reloc) out.append(",\"reloc\":").append(ref.reloc ? "true" : "false");
  out.append("}\n");
}

// A field quoted when it holds a comma, a quote or a line break.
void appendCsvField(std::string& out, std::string_view field) {
  // Quotes inside a quoted field are doubled: a"b comes out as "a""b". Other fields, empty ones
  // included, go out bare.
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
  appendDecimal(out, ref.at);
  out.push_back(',');
  out.append(refKindName(ref.kind)).push_back(',');
  appendDecimal(out, ref.target);
  out.push_back(',');
  appendHexBytes(out, ref.byteSpan(), false);
  out.push_back(',');
  // Operands are often separated by commas, hence the quoting. The search leaves insn empty for
  // kinds that are not instructions, and the empty field keeps later columns in place.
  appendCsvField(out, ref.insn);
  out.push_back(',');
  out.append(refWhereName(ref.where)).append(ref.sure ? ",true," : ",false,");
  if (!columns.fileAt) {
    appendDecimal(out, ref.at);
  } else if (ref.fileAt) {
    // With no offset nothing is written here; the comma after "sure" already stands, so the field
    // is empty.
    appendDecimal(out, *ref.fileAt);
  }
  if (columns.file) {
    out.push_back(',');
    appendCsvField(out, ref.file);
  }
  if (columns.reloc) out.append(ref.reloc ? ",true" : ",false");
  out.push_back('\n');
}

}  // namespace

// The match is exact and case counts: "CSV" gives nullopt, and the caller decides what to do about
// it.
std::optional<RefsFormat> refsFormatFromName(std::string_view name) {
  if (name == "text") return RefsFormat::Text;
  if (name == "jsonl") return RefsFormat::Jsonl;
  if (name == "csv") return RefsFormat::Csv;
  return std::nullopt;
}

// The views point at string literals and stay valid for the whole run.
std::string_view referencesHeader(RefsFormat format) {
  switch (format) {
    case RefsFormat::Text:
      return "Смещение  Вид     Где      Цель      Байты  Инструкция\n";
    case RefsFormat::Jsonl:
      return "";
    case RefsFormat::Csv:
      return "at,kind,target,bytes,insn,where,sure,file_at\n";
  }
  return "";
}

void appendReference(std::string& out, const Reference& ref, RefsFormat format) {
  appendReference(out, ref, format, RefsColumns{});
}

std::string referencesHeader(RefsFormat format, const RefsColumns& columns) {
  switch (format) {
    case RefsFormat::Text: {
      // Without file offsets the text lines come from appendText, which knows no layout columns,
      // so the plain header is used whatever the other flags say.
      if (!columns.fileAt) return std::string(referencesHeader(format));
      std::string out = "Смещение";
      if (columns.places) out.append("  Хунк:смещ. ");
      out.append("  В файле   Вид     Где      Цель    ");
      if (columns.places) out.append("  Хунк:смещ. ");
      if (columns.reloc) out.append("  Рел.");
      out.append("  Байты  Инструкция\n");
      return out;
    }
    case RefsFormat::Jsonl:
      return "";
    case RefsFormat::Csv: {
      std::string out = "at,kind,target,bytes,insn,where,sure,file_at";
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
      // The fileAt flag alone chooses the text layout; jsonl and csv heed file and reloc even
      // without it.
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
  // A guess at the line length to save reallocations; longer lines still fit, as the string grows.
  out.reserve(out.size() + refs.size() * (format == RefsFormat::Jsonl ? 96 : 64));
  for (const Reference& ref : refs) appendReference(out, ref, format);
  return out;
}

}  // namespace corvalis
