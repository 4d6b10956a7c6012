#include "bps_writer.h"

#include "crc32.h"

namespace corvalis {

namespace {

enum Action : std::uint64_t { kSourceRead = 0, kTargetRead = 1 };

// BPS numbers: seven bits a byte, low first, the last byte flagged by its
// top bit, each continuation taking one off so that every number has one
// spelling.
void appendNumber(std::string& out, std::uint64_t value) {
  for (;;) {
    const auto low = static_cast<char>(value & 0x7F);
    value >>= 7;
    if (value == 0) {
      out.push_back(static_cast<char>(0x80 | low));
      return;
    }
    out.push_back(low);
    --value;
  }
}

void appendLittle32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

std::string writeBps(std::span<const std::uint8_t> source, std::span<const std::uint8_t> target) {
  std::string out = "BPS1";
  appendNumber(out, source.size());
  appendNumber(out, target.size());
  appendNumber(out, 0);  // no metadata
  const auto same = [&](std::size_t i) { return i < source.size() && source[i] == target[i]; };
  // size_t, not 64 bits: the page's engine is 32-bit WebAssembly.
  std::size_t i = 0;
  while (i < target.size()) {
    std::size_t end = i + 1;
    const bool kept = same(i);
    while (end < target.size() && same(end) == kept) ++end;
    appendNumber(out, (std::uint64_t{end - i - 1} << 2) | (kept ? kSourceRead : kTargetRead));
    if (!kept) out.append(reinterpret_cast<const char*>(target.data() + i), end - i);
    i = end;
  }
  appendLittle32(out, crc32(source));
  appendLittle32(out, crc32(target));
  appendLittle32(out, crc32(bytesOf(out)));
  return out;
}

}  // namespace corvalis
