/*
 * Turns one linked program, or a plain ROM image, into files of each layout and records where
 * every image byte went, so that tests can check a reader against an independent answer.
 * loadProgram reads the linked image, the section bounds and the sorted relocations from the
 * fixture folder; writePrg and writeHunks build executables from them, while the SMD, swapped and
 * pair writers need just bytes. Each writer notes the current file length as a byte's place
 * immediately before appending it, or computes the place directly. Numbers are big-endian
 * throughout.
 */
#include "layout_writers.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>

namespace corvalis::testing {

namespace {

// Throws when the file cannot be opened, so a missing fixture stops the test instead of passing as
// an empty program. Binary mode keeps the bytes of program.bin unchanged.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// All four bytes from `at` on must lie inside `b`.
std::uint32_t get32(const Bytes& b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
         std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// Keeps the low 16 bits and drops the rest, so 0x601A is written as 60 1A.
void put16(Bytes& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

}  // namespace

void put32(Bytes& out, std::uint32_t value) {
  put16(out, value >> 16);
  put16(out, value & 0xFFFF);
}

Program loadProgram(const std::string& folder) {
  Program p;
  const std::string bin = slurp(folder + "/program.bin");
  p.image.assign(bin.begin(), bin.end());
  // nm: "0000004c B bss_start"
  std::istringstream syms(slurp(folder + "/program.syms"));
  std::string value;
  std::string type;
  std::string name;
  while (syms >> value >> type >> name) {
    // The addresses in the listing are hexadecimal without a prefix, hence the explicit base.
    const auto v = static_cast<std::uint32_t>(std::stoul(value, nullptr, 16));
    if (name == "data_start") p.dataStart = v;
    if (name == "bss_start") p.bssStart = v;
    if (name == "bss_end") p.bssEnd = v;
  }
  // readelf -rW: "00000006  00000201 R_68K_32  00000028   .data + 0"
  std::istringstream relocs(slurp(folder + "/program.relocs"));
  std::string line;
  while (std::getline(relocs, line)) {
    std::istringstream fields(line);
    std::string offset;
    std::string info;
    std::string kind;
    fields >> offset >> info >> kind;
    // Passes over headings, blank lines and relocations of other kinds. On a blank line `kind`
    // stays empty and does not match either.
    if (kind != "R_68K_32") continue;
    const auto at = static_cast<std::uint32_t>(std::stoul(offset, nullptr, 16));
    // The program is linked at 0, so the long in the image is already the final address. It is
    // taken from there, not from the listing's text.
    p.relocations.emplace_back(at, get32(p.image, at));
  }
  // writePrg stores each position as a distance from the one before, which needs ascending order.
  std::sort(p.relocations.begin(), p.relocations.end());
  return p;
}

Written writeSmd(Bytes image, bool copierHeader) {
  constexpr std::size_t kBlock = 16384;
  // Rounds up to whole blocks: 76 bytes give (76 + 16383) / 16384 = 1 block. An exact multiple
  // stays as it is.
  image.resize((image.size() + kBlock - 1) / kBlock * kBlock);
  Written w;
  w.file.assign(512, 0);
  if (copierHeader) {
    // The header's first byte holds the block count. Without a copier header all 512 bytes stay
    // zero.
    w.file[0] = static_cast<std::uint8_t>(image.size() / kBlock);
    w.file[8] = 0xAA;
    w.file[9] = 0xBB;
    w.file[10] = 0x06;
  }
  w.places.resize(image.size());
  for (std::size_t block = 0; block < image.size(); block += kBlock) {
    // Odd bytes first, then even ones.
    for (const std::size_t parity : {1U, 0U}) {
      // Within a block, image byte 1 goes to file offset 512, byte 3 to 513, and byte 0 to 512 +
      // 8192 = 8704.
      for (std::size_t i = parity; i < kBlock; i += 2) {
        w.places[block + i].offset = static_cast<std::int64_t>(w.file.size());
        w.file.push_back(image[block + i]);
      }
    }
  }
  return w;
}

// The image must have an even size, since each byte trades places with its neighbour.
Written writeSwapped(const Bytes& image) {
  Written w;
  w.file.resize(image.size());
  w.places.resize(image.size());
  for (std::size_t i = 0; i < image.size(); ++i) {
    const std::size_t to = i % 2 == 0 ? i + 1 : i - 1;
    w.file[to] = image[i];
    w.places[i].offset = static_cast<std::int64_t>(to);
  }
  return w;
}

Written writePair(const Bytes& image) {
  Written w;
  w.places.resize(image.size());
  for (std::size_t i = 0; i < image.size(); ++i) {
    Bytes& chip = i % 2 == 0 ? w.file : w.odd;
    // The chip's length before the append is the byte's offset: image byte 5 becomes byte 2 of the
    // odd file.
    w.places[i] = {static_cast<int>(i % 2), static_cast<std::int64_t>(chip.size())};
    chip.push_back(image[i]);
  }
  return w;
}

Written writePrg(const Program& program) {
  const std::uint32_t text = program.dataStart;
  // The image holds text and data without bss, so whatever follows the text is data.
  const auto data = static_cast<std::uint32_t>(program.image.size()) - text;
  Written w;
  put16(w.file, 0x601A);
  for (const std::uint32_t size : {text, data, program.bssEnd - program.bssStart, 0U, 0U, 0U}) {
    put32(w.file, size);
  }
  put16(w.file, 0);  // relocation list present
  // Sized to include bss, whose entries keep the default offset of -1.
  w.places.resize(program.bssEnd);
  for (std::size_t i = 0; i < program.image.size(); ++i) {
    w.places[i].offset = static_cast<std::int64_t>(w.file.size());
    w.file.push_back(program.image[i]);
  }
  // The first position as a long, then each next one as its distance.
  std::uint32_t last = 0;
  for (const auto& [at, value] : program.relocations) {
    if (last == 0) {
      put32(w.file, at);
    } else {
      std::uint32_t step = at - last;
      // A distance above 254 does not fit one step. Each byte 1 moves on by 254 without marking a
      // relocation, so a distance of 300 is written as 1, 46.
      for (; step > 254; step -= 254) w.file.push_back(1);
      w.file.push_back(static_cast<std::uint8_t>(step));
    }
    last = at;
  }
  // Without relocations a zero long stands for the whole list; otherwise a zero byte ends it.
  if (last == 0)
    put32(w.file, 0);
  else
    w.file.push_back(0);
  return w;
}

Written writeHunks(const Program& program, bool shortData) {
  // Covers the image from `start` up to but not including `end`; `type` is the block number
  // written in front of the contents.
  struct Hunk {
    std::uint32_t start, end, type;
  };
  const std::vector<Hunk> hunks = {{0, program.dataStart, 0x3E9},
                                   {program.dataStart, program.bssStart, 0x3EA},
                                   {program.bssStart, program.bssEnd, 0x3EB}};
  // Finds the last hunk that starts at or before the address. An address on a boundary belongs to
  // the later hunk, so 0x28 is offset 0 of data and not the end of code.
  const auto hunkOf = [&](std::uint32_t at) {
    std::size_t h = 0;
    while (h + 1 < hunks.size() && at >= hunks[h + 1].start) ++h;
    return h;
  };
  // What each hunk stores: its bytes with every relocated long made
  // relative to the hunk it leads into.
  Bytes stored = program.image;
  // Offsets grouped by the hunk that holds the pointer, then by the hunk it leads into, as the
  // relocation blocks need them. Ordered maps keep the written file the same on every run.
  std::map<std::size_t, std::map<std::size_t, std::vector<std::uint32_t>>> relocs;
  for (const auto& [at, value] : program.relocations) {
    const std::size_t to = hunkOf(value);
    // The loader adds the target hunk's address, so the stored long must not contain it: a pointer
    // to 0x28, the start of data, is stored as 0.
    const std::uint32_t relative = value - hunks[to].start;
    for (int k = 0; k < 4; ++k) {
      stored[at + static_cast<std::size_t>(k)] =
          static_cast<std::uint8_t>(relative >> (24 - 8 * k));
    }
    const std::size_t from = hunkOf(at);
    relocs[from][to].push_back(at - hunks[from].start);
  }

  Written w;
  w.places.resize(program.bssEnd);
  put32(w.file, 0x3F3);
  put32(w.file, 0);  // no resident libraries
  put32(w.file, static_cast<std::uint32_t>(hunks.size()));
  put32(w.file, 0);
  put32(w.file, static_cast<std::uint32_t>(hunks.size() - 1));
  // Sizes are counted in longs, rounded up: 36 bytes of data give 9.
  for (const Hunk& h : hunks) put32(w.file, (h.end - h.start + 3) / 4);
  for (std::size_t n = 0; n < hunks.size(); ++n) {
    const Hunk& h = hunks[n];
    if (n == 0) {
      put32(w.file, 0x3E8);  // HUNK_NAME, one long
      put32(w.file, 1);
      for (const char c : {'C', 'O', 'D', 'E'}) w.file.push_back(static_cast<std::uint8_t>(c));
    }
    put32(w.file, h.type);
    put32(w.file, (h.end - h.start + 3) / 4);
    // Bss has a size but no contents, so its places stay at -1.
    if (h.type != 0x3EB) {
      for (std::uint32_t i = h.start; i < h.end; ++i) {
        w.places[i].offset = static_cast<std::int64_t>(w.file.size());
        w.file.push_back(stored[i]);
      }
      while (w.file.size() % 4 != 0) w.file.push_back(0);
    }
    if (relocs.count(n) != 0) {
      const bool asShort = shortData && n == 1;
      // Counts, hunk numbers, offsets and the closing zero of one block all share the same width,
      // either words or longs.
      const auto put = [&](std::uint32_t value) {
        if (asShort) {
          put16(w.file, value);
        } else {
          put32(w.file, value);
        }
      };
      put32(w.file, asShort ? 0x3FC : 0x3EC);
      for (const auto& [to, offsets] : relocs[n]) {
        put(static_cast<std::uint32_t>(offsets.size()));
        put(static_cast<std::uint32_t>(to));
        for (const std::uint32_t offset : offsets) put(offset);
      }
      put(0);
      while (w.file.size() % 4 != 0) w.file.push_back(0);
    }
    // Closes every hunk, bss included.
    put32(w.file, 0x3F2);
  }
  return w;
}

}  // namespace corvalis::testing
