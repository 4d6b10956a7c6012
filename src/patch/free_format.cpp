/*
 * Renders free runs one line each, in the order given; text and CSV open with a header line, while
 * JSON lines name the fields in every object.
 */
#include "free_format.h"

#include <nlohmann/json.hpp>

namespace corvalis {

namespace {

// Fills exactly `digits` places from the right: a short value keeps its leading zeros and digits
// that do not fit are dropped, so 0x5 in two digits gives 05.
std::string hex(std::uint64_t value, int digits) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, value >>= 4)
    out[static_cast<std::size_t>(i)] = kHex[value & 15];
  return out;
}

}  // namespace

std::string formatFreeRuns(const std::vector<FreeRun>& runs, RefsFormat format) {
  std::string out;
  if (format == RefsFormat::Text) out = "Начало    Конец     Длина     Байт\n";
  if (format == RefsFormat::Csv) out = "start,end,length,byte\n";
  for (const FreeRun& run : runs) {
    switch (format) {
      case RefsFormat::Text:
        out += hex(run.start, 8) + "  " + hex(run.end, 8) + "  " + hex(run.length(), 8) + "  " +
               hex(run.byte, 2) + "\n";
        break;
      case RefsFormat::Csv:
        out += hex(run.start, 8) + "," + hex(run.end, 8) + "," + hex(run.length(), 8) + "," +
               hex(run.byte, 2) + "\n";
        break;
      case RefsFormat::Jsonl: {
        // ordered_json writes keys in the order they are set; plain json would sort them by name.
        nlohmann::ordered_json json;
        json["start"] = run.start;
        json["end"] = run.end;
        json["length"] = run.length();
        json["byte"] = run.byte;
        out.append(json.dump()).push_back('\n');
        break;
      }
    }
  }
  return out;
}

}  // namespace corvalis
