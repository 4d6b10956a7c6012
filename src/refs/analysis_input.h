#pragma once

// What a user gives the code analysis, read from its texts: entry addresses
// (from --entry and from a list file) and a map of regions (from a map
// file), and the map written back out. Refusals are Russian, one line.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "m68k/code_map.h"

namespace corvalis {

// "12A4,1300": 68000 addresses, hexadecimal ("0x" or "$" allowed before
// each), comma-separated.
std::variant<std::vector<std::uint32_t>, std::string> parseEntryAddresses(std::string_view text);

// One address a line; blank lines and text from '#' on are skipped, and so
// is anything after the address (a name from a symbol listing).
std::variant<std::vector<std::uint32_t>, std::string> parseEntryList(std::string_view text);

// The first entry that lies outside an image of `size` bytes under `base`,
// or at an odd address: the message that refuses it; empty when all fit.
std::string checkEntries(const std::vector<std::uint32_t>& entries, std::uint32_t base,
                         std::uint64_t size);

enum class MapFormat { Text, Jsonl };

// The regions, one a line: "00000000  000000FF  table" under a header, or
// {"start":0,"end":255,"kind":"table"}.
std::string formatRegions(const std::vector<m68k::Region>& regions, MapFormat format);

// A map file in either format; what it leaves out is data. Regions may come
// in any order but must not overlap.
std::variant<std::vector<m68k::Region>, std::string> parseRegions(std::string_view text);

// The line that says how much was reached as code and from how many seeds.
std::string analysisSummary(const m68k::CodeMap& map, bool fromMapFile);

}  // namespace corvalis
