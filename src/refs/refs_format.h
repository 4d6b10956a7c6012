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
  Jsonl,  // one JSON object a line: at, kind, target, bytes, insn for instructions, where, sure
  Csv,    // RFC 4180 quoting, a header row, the same fields (sure as true or false)
};

std::optional<RefsFormat> refsFormatFromName(std::string_view name);

// The whole output in UTF-8, every line ended by one LF.
std::string formatReferences(const std::vector<Reference>& refs, RefsFormat format);

// The same output a piece at a time: the header (empty for jsonl), then one
// line per reference appended to `out`.
std::string_view referencesHeader(RefsFormat format);
void appendReference(std::string& out, const Reference& ref, RefsFormat format);

}  // namespace corvalis
