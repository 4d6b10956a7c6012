/*
 * Marks instructions and pointer tables in an m68k image by plain reading, with the results kept
 * in the caller's CodeMap. The sweep works out from the back how many instructions lie between a
 * word and the end of its run, then walks forward and marks the runs that do end. The table search
 * uses those marks to tell data from code and to recognise routines, so it has to come after the
 * sweep. It takes runs of adjacent longs first and columns at a stride last, since a column may
 * not start on a long already marked.
 */
#include "literal_analysis.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "image/big_endian.h"
#include "m68k/instruction_facts.h"
#include "m68k/opcodes.h"

namespace corvalis::literal {

namespace {

using m68k::CodeMap;

// A run holds at most 64 instructions. kNoEnd is above this limit too, so the single test on
// `after` turns down both a broken run and one that would reach 65.
constexpr unsigned kLongestRun = 64;
constexpr std::uint8_t kNoEnd = 0xFF;
constexpr std::uint32_t kVectorTableEnd = 0xFF;

// Instructions from `at` to the return or jump that ends its run, given the
// same for every later word; kNoEnd when the run breaks off or is too long.
std::uint8_t stepsToEnd(std::span<const std::uint8_t> image, std::size_t at,
                        const std::vector<std::uint8_t>& steps) {
  const unsigned word = word16(&image[at]);
  if (word == 0) return kNoEnd;
  const unsigned length = m68k::opcodeInfo(static_cast<std::uint16_t>(word)).length;
  if (length == 0 || at + length > image.size()) return kNoEnd;
  const bool flow = (word >> 12) == 0x6 || (word & 0xF0F8) == 0x50C8 || (word & 0xFF80) == 0x4E80 ||
                    word == 0x4E75 || word == 0x4E73 || word == 0x4E77 || word == 0x4AFC;
  if (flow) {
    const m68k::InstructionFacts f = m68k::instructionFacts(image, static_cast<std::uint32_t>(at));
    // A relative target that is odd or outside the image breaks the run, even for a conditional
    // branch whose next word would lead to a return.
    if (f.destination.form == m68k::AddressForm::PcRelative &&
        (f.destination.address >= image.size() || f.destination.address % 2 != 0)) {
      return kNoEnd;
    }
    if (f.flow == m68k::Flow::Jump || f.flow == m68k::Flow::Stop) return 1;
  }
  const std::size_t next = at + length;
  if (next + 2 > image.size()) return kNoEnd;
  const std::uint8_t after = steps[next / 2];
  return after >= kLongestRun ? kNoEnd : static_cast<std::uint8_t>(after + 1);
}

bool printable(std::uint8_t byte) {
  return (byte >= 0x20 && byte < 0x7F) || byte == '\t' || byte == '\n' || byte == '\r';
}

// Printable bytes from `at` to a zero byte, within 1 KiB, that start a
// string or lie inside one.
bool isText(std::span<const std::uint8_t> image, std::size_t at) {
  for (std::size_t k = at; k < image.size() && k < at + 1024; ++k) {
    if (image[k] == 0) return k > at;
    if (!printable(image[k])) return false;
  }
  return false;
}

bool isString(std::span<const std::uint8_t> image, std::size_t at) {
  return isText(image, at) && (at == 0 || image[at - 1] == 0 || printable(image[at - 1]));
}

enum class Kind { None, Null, Pointer, Tail };

Kind entry(std::span<const std::uint8_t> image, std::uint32_t base, const CodeMap& map,
           std::size_t at, std::uint32_t& target, bool overTables = false) {
  const std::uint32_t avoid = map.isTable(0) ? kVectorTableEnd + 1 : 0;
  if (at + 4 > image.size()) return Kind::None;
  for (const std::size_t word : {at, at + 2}) {
    if (map.isCode(word) || (!overTables && map.isTable(word))) return Kind::None;
  }
  const std::uint32_t value = long32(&image[at]);
  // Unsigned wrap is relied on: with base 0x200000, 0x200010 gives 0x10, while 0x1FFFFE gives
  // 0xFFFFFFFE and fails the size test below.
  target = value - base;
  if (value == 0 || (target == 0 && !map.isRoutine(0))) return Kind::Null;
  if (((value & 0xFFFF) == 0 && target != 0) || target >= image.size() || target < avoid) {
    return Kind::None;
  }
  if (map.isCode(target)) return map.isRoutine(target) ? Kind::Pointer : Kind::None;
  // Even targets pass here, which also keeps `target - 1` from wrapping at 0. An odd one must
  // follow a zero byte, or else be the tail of printable text.
  if (target % 2 == 0 || (image[target - 1] == 0 && image[target] != 0)) return Kind::Pointer;
  return printable(image[target - 1]) && isText(image, target) ? Kind::Tail : Kind::None;
}

// A pointer, or one into a string's tail beside a pointer to text.
bool pointer(std::span<const std::uint8_t> image, std::uint32_t base, const CodeMap& map,
             std::size_t at, std::uint32_t& target) {
  const Kind kind = entry(image, base, map, at, target);
  if (kind != Kind::Tail) return kind == Kind::Pointer;
  // Signed, so that offset 0 gives -4 and is skipped. Two tails side by side vouch for each other;
  // a neighbour that points to something other than text does not help.
  for (const long beside : {static_cast<long>(at) - 4, static_cast<long>(at) + 4}) {
    std::uint32_t other = 0;
    if (beside < 0) continue;
    const Kind near = entry(image, base, map, static_cast<std::size_t>(beside), other);
    if ((near == Kind::Pointer || near == Kind::Tail) && isString(image, other)) return true;
  }
  return false;
}

// Where the field at `at` leads: 1 to a routine, 2 to text, 0 nowhere.
int leads(std::span<const std::uint8_t> image, std::uint32_t base, const CodeMap& map,
          std::size_t at, std::uint32_t& target, Kind& kind) {
  // Marked tables are read as well, because a column may cross one and its rows are read again
  // after its span is marked.
  kind = entry(image, base, map, at, target, true);
  if (kind != Kind::Pointer && kind != Kind::Tail) return 0;
  if (target == 0) return 0;
  if (at >= 2) {
    const unsigned word = word16(&image[at - 2]);
    // These opcodes take the long after them as an operand; the 0xF1FF mask leaves the register
    // number out. `kind` keeps its value here, so such a row ends a column instead of passing as
    // an empty field.
    if (word == 0x4EB9 || word == 0x4EF9 || word == 0x4879 || word == 0x2F3C ||
        (word & 0xF1FF) == 0x41F9 || (word & 0xF1FF) == 0x203C || (word & 0xF1FF) == 0x207C) {
      return 0;
    }
  }
  if (map.isRoutine(target)) return 1;
  return isString(image, target) ? 2 : 0;
}

// The strided columns: from each even offset, every stride from 6 to 64.
void markStridedTables(std::span<const std::uint8_t> image, std::uint32_t base, CodeMap& map) {
  for (std::size_t at = 0; at + 4 <= image.size(); at += 2) {
    if (map.isLongEntry(at)) continue;
    std::uint32_t first = 0;
    Kind kind = Kind::None;
    const int way = leads(image, base, map, at, first, kind);
    if (way == 0) continue;
    unsigned bestFresh = 0;
    std::size_t bestStride = 0;
    std::size_t bestLast = 0;
    for (std::size_t stride = 6; stride <= 64; stride += 2) {
      unsigned fresh = 1;
      unsigned rows = 1;
      // Empty fields are bridged only after three filled rows, and at most two in succession; a
      // third ends the column.
      unsigned nulls = 0;
      bool varied = false;
      bool same = false;
      std::size_t last = at;
      for (std::size_t row = at + stride; row + 4 <= image.size() && rows < 1024; row += stride) {
        std::uint32_t target = 0;
        if (leads(image, base, map, row, target, kind) == way) {
          varied = varied || target != first;
          if (++rows == 4 && !varied) {
            same = true;
            break;
          }
          if (!map.isLongEntry(row)) ++fresh;
          last = row;
          nulls = 0;
        } else if (kind != Kind::Null || rows < 3 || ++nulls > 2) {
          break;
        }
      }
      if (same || !varied) continue;
      // On a tie the smaller stride stays. A column of eight at stride 12 counts eight fresh rows
      // there but four at 24.
      if (fresh > bestFresh) {
        bestFresh = fresh;
        bestStride = stride;
        bestLast = last;
      }
    }
    if (bestFresh < 4) continue;
    // `bestLast + 3` is the last byte of the last long: rows at 0x800 to 0x824 mark 0x800 to
    // 0x827, fields between the pointers included.
    map.markTable(static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(bestLast + 3));
    for (std::size_t row = at; row <= bestLast; row += bestStride) {
      std::uint32_t target = 0;
      if (leads(image, base, map, row, target, kind) == way) {
        map.markLongEntry(static_cast<std::uint32_t>(row));
      }
    }
  }
}

}  // namespace

void sweepLinearly(std::span<const std::uint8_t> image, CodeMap& map) {
  if (image.size() < 2) return;
  std::vector<std::uint8_t> steps(image.size() / 2, kNoEnd);
  // Back to front, because a count builds on that of a later word: NOP, NOP, RTS come out as 3, 2,
  // 1.
  for (std::size_t word = steps.size(); word-- > 0;)
    steps[word] = stepsToEnd(image, word * 2, steps);
  std::size_t at = 0;
  while (at + 2 <= image.size()) {
    if (steps[at / 2] == kNoEnd) {
      at += 2;
      continue;
    }
    for (unsigned n = steps[at / 2]; n > 0; --n) {
      const unsigned length =
          m68k::opcodeInfo(static_cast<std::uint16_t>(word16(&image[at]))).length;
      map.markInstruction(static_cast<std::uint32_t>(at), length);
      at += length;
    }
  }
}

void markPointerTables(std::span<const std::uint8_t> image, std::uint32_t base, CodeMap& map) {
  std::vector<std::uint32_t> run;
  std::vector<std::uint32_t> pointers;
  std::size_t at = 0;
  while (at + 4 <= image.size()) {
    std::uint32_t target = 0;
    if (!pointer(image, base, map, at, target) || !pointer(image, base, map, at + 4, target)) {
      at += 2;
      continue;
    }
    run.clear();
    pointers.clear();
    unsigned toCode = 0;
    unsigned nulls = 0;
    std::size_t end = at;
    for (std::size_t place = at;; place += 4) {
      if (pointer(image, base, map, place, target) && !(nulls > 0 && target == 0)) {
        run.push_back(target);
        pointers.push_back(static_cast<std::uint32_t>(place));
        if (map.isRoutine(target)) ++toCode;
        nulls = 0;
        // `end` moves on pointers only, so empty slots after the last one stay outside the table.
        end = place + 4;
      } else if (entry(image, base, map, place, target) != Kind::Null || ++nulls > 2) {
        break;
      }
    }
    const bool varied =
        std::adjacent_find(run.begin(), run.end(), std::not_equal_to<>()) != run.end();
    // Two longs are enough only when both lead to routines. A rejected run moves the search on by
    // one word, so its later longs can still start a table.
    if (!varied || (run.size() < 3 && !(run.size() == 2 && toCode == 2))) {
      at += 2;
      continue;
    }
    map.markTable(static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(end - 1));
    for (const std::uint32_t e : pointers) map.markLongEntry(e);
    at = end;
  }
  markStridedTables(image, base, map);
}

}  // namespace corvalis::literal
