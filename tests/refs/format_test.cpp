// The JSON lines are written by hand for speed; the JSON library is the
// oracle for every field and every escape.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "refs/refs_evidence.h"
#include "refs/refs_format.h"

namespace {

using corvalis::Reference;
using corvalis::RefKind;
using corvalis::RefWhere;

// The line the library writes for the same fields.
std::string libraryLine(const Reference& ref, const corvalis::RefsColumns& columns) {
  // The ordered type keeps fields as inserted, so the order of the statements below is part of
  // what the text comparison checks.
  nlohmann::ordered_json line;
  line["at"] = ref.at;
  line["kind"] = corvalis::refKindName(ref.kind);
  line["target"] = ref.target;
  std::string bytes;
  // Only the first ref.length bytes are shown, high digit first: FA gives "FA", not "AF".
  for (std::size_t i = 0; i < ref.length; ++i) {
    bytes += "0123456789ABCDEF"[ref.bytes[i] >> 4];
    bytes += "0123456789ABCDEF"[ref.bytes[i] & 15];
  }
  line["bytes"] = bytes;
  if (!ref.insn.empty()) line["insn"] = ref.insn;
  line["where"] = corvalis::refWhereName(ref.where);
  line["sure"] = ref.sure;
  // The field is written in every case. Without a column of its own it repeats the offset in the
  // image; with one, it is the known file offset or null.
  if (!columns.fileAt) {
    line["file_at"] = ref.at;
  } else if (ref.fileAt) {
    line["file_at"] = *ref.fileAt;
  } else {
    line["file_at"] = nullptr;
  }
  if (columns.file) line["file"] = ref.file;
  if (columns.reloc) line["reloc"] = ref.reloc;
  return line.dump() + "\n";
}

TEST(RefsFormat, JsonLinesAreWhatTheJsonLibraryWrites) {
  struct Case {
    std::string insn;
    std::string file;
    std::optional<std::uint64_t> fileAt;
    corvalis::RefsColumns columns;
  };
  const corvalis::RefsColumns plain;
  const corvalis::RefsColumns pair{true, true, false, false};
  const corvalis::RefsColumns program{true, false, true, true};
  const std::string controls = std::string("a\x01\x1F\x7F\b\f\n\r\t", 9) + "z";
  for (const Case& c : {
           Case{"", "", std::nullopt, plain},
           Case{"lea.l $20(pc), a0", "", std::nullopt, plain},
           Case{"say \"hi\" \\ there", "", std::nullopt, plain},
           Case{controls, "", std::nullopt, plain},
           Case{"bra.b $20", "ПЗУ \"чёт\".bin", 0x123456789ULL, pair},
           Case{"", "odd,\\name", std::nullopt, pair},
           Case{"", "", 7, program},
       }) {
    SCOPED_TRACE(c.insn + " / " + c.file);
    Reference ref;
    // Above the signed 32-bit range, so a writer that took it for signed would print a negative
    // number.
    ref.at = 0xFFFFFFFE;
    // Kind and sureness follow from whether the case has instruction text, so that both values of
    // "sure" occur among the lines.
    ref.kind = c.insn.empty() ? RefKind::Abs32 : RefKind::Pc;
    ref.target = 0x20;
    ref.length = 4;
    ref.bytes = {0x41, 0xFA, 0x00, 0x1E};
    ref.insn = c.insn;
    ref.where = RefWhere::Inside;
    ref.sure = !c.insn.empty();
    ref.fileAt = c.fileAt;
    ref.file = c.file;
    ref.reloc = c.fileAt.has_value();
    std::string line;
    corvalis::appendReference(line, ref, corvalis::RefsFormat::Jsonl, c.columns);
    EXPECT_EQ(line, libraryLine(ref, c.columns));
  }
}

}  // namespace
