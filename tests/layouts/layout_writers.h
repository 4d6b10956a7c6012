#pragma once

// Our own writers of every layout, from the public descriptions of the
// formats, independent of the readers under test: each writes a program or
// a ROM image out and says where it put every image byte.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace corvalis::testing {

using Bytes = std::vector<std::uint8_t>;

// The fixture program as GNU ld linked it at 0: text, then data and bss,
// each at a multiple of 4; and the linker's absolute relocations.
struct Program {
  Bytes image;  // text and data; bss not included
  std::uint32_t dataStart = 0;
  std::uint32_t bssStart = 0;
  std::uint32_t bssEnd = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> relocations;  // position, value at 0
};
Program loadProgram(const std::string& folder);

// Where a writer put an image byte: file 0 or 1 (a pair's odd file), and the
// offset; offset -1 for a byte no file holds (bss).
struct Place {
  int file = 0;
  std::int64_t offset = -1;
};

struct Written {
  Bytes file;
  Bytes odd;                  // a pair's second file
  std::vector<Place> places;  // one per image byte
};

// `image` is padded with zeros to whole 16 KiB blocks first.
Written writeSmd(Bytes image, bool copierHeader);
Written writeSwapped(const Bytes& image);
Written writePair(const Bytes& image);
Written writePrg(const Program& program);
// Code, data and bss hunks; the code's relocations as HUNK_RELOC32, the
// data's as HUNK_RELOC32SHORT when `shortData`.
Written writeHunks(const Program& program, bool shortData);

void put32(Bytes& out, std::uint32_t value);

}  // namespace corvalis::testing
