#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "refs.h"

namespace corvalis {

// The ways a list of references is written out; every front end writes its
// files through these, so they come out byte for byte the same.
enum class RefsFormat {
  Text,   // a header line, then "00003F10  pc      code   * 0001F3A0  41 FA 00 10  lea.l ..."
          // (the * marks a sure reference)
  Jsonl,  // one JSON object a line: at, kind, target, bytes, insn for instructions, where, sure,
          // file_at (and file, reloc where a layout gives them)
  Csv,    // RFC 4180 quoting, a header row, the same fields (sure as true or false)
};

std::optional<RefsFormat> refsFormatFromName(std::string_view name);

// The columns an image read through a layout adds. With none, the file is
// the image: jsonl and csv give file_at equal to at, and text is unchanged.
struct RefsColumns {
  bool fileAt = false;  // the file offset from Reference::fileAt
  bool file = false;    // which of two files holds it
  bool reloc = false;   // whether the relocation table names the long
  bool places = false;  // H:OFFSET beside at and target
};

// The whole output in UTF-8, every line ended by one LF.
std::string formatReferences(const std::vector<Reference>& refs, RefsFormat format);

// The same output a piece at a time: the header (empty for jsonl), then one
// line per reference appended to `out`.
std::string_view referencesHeader(RefsFormat format);
void appendReference(std::string& out, const Reference& ref, RefsFormat format);
std::string referencesHeader(RefsFormat format, const RefsColumns& columns);
void appendReference(std::string& out, const Reference& ref, RefsFormat format,
                     const RefsColumns& columns);

}  // namespace corvalis
