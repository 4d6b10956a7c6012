#include "ips_writer.h"

#include <algorithm>

namespace corvalis {

namespace {

// A record offset equal to these three bytes would read as the "EOF" marker.
constexpr std::uint64_t kEofOffset = 0x454F46;
// A record's header: three bytes of offset, two of length.
constexpr std::uint64_t kHeader = 5;
constexpr std::uint64_t kMaxRecord = 0xFFFF;

void appendBig(std::string& out, std::uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

std::optional<std::string> writeIps(std::span<const std::uint8_t> source,
                                    std::span<const std::uint8_t> target) {
  if (target.size() > kIpsMaxSize) return std::nullopt;
  // Offsets fit size_t: an IPS target is at most 16 MiB.
  const auto differs = [&](std::uint64_t at) {
    const auto i = static_cast<std::size_t>(at);
    return i >= source.size() || source[i] != target[i];
  };
  std::string out = "PATCH";
  std::uint64_t i = 0;
  const std::uint64_t size = target.size();
  while (i < size) {
    if (!differs(i)) {
      ++i;
      continue;
    }
    std::uint64_t start = i;
    if (start == kEofOffset) --start;  // the unchanged byte before goes along
    // Runs of equal bytes shorter than a header are cheaper carried along.
    std::uint64_t end = i + 1;
    while (end < size && end - start < kMaxRecord) {
      if (differs(end)) {
        ++end;
        continue;
      }
      std::uint64_t same = end;
      while (same < size && !differs(same) && same - end < kHeader) ++same;
      if (same == size || same - end >= kHeader) break;
      end = std::min(same, start + kMaxRecord);
    }
    appendBig(out, start, 3);
    appendBig(out, end - start, 2);
    out.append(reinterpret_cast<const char*>(target.data() + start),
               static_cast<std::size_t>(end - start));
    i = end;
  }
  out.append("EOF");
  return out;
}

}  // namespace corvalis
