/*
 * Applies IPS and BPS patches to bytes in memory and returns nothing when a patch is cut short or
 * malformed. Both appliers walk the patch once through a Reader whose cursor advances with each
 * read, so the reads must follow the order of the fields in the format. IPS records overwrite a
 * copy of the source, while BPS commands build the output from its first byte on, out of the
 * source, the patch and the output so far. BPS checks the checksums of the patch and the source
 * before decoding, and that of the result at the end.
 */
#include "patch_applier.h"

namespace corvalis::testing {

namespace {

// Bit by bit, as the description of CRC-32 gives it.
std::uint32_t slowCrc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // The low bit leaves first, so the polynomial is the bit-reversed form EDB88320.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1u) != 0 ? 0xEDB88320u : 0u);
  }
  return crc ^ 0xFFFFFFFFu;
}

// Keeps a reference to the text, so the text must outlive the reader. `end` may lie before the end
// of the text, which keeps BPS commands from running into the checksums. The reads of bytes do not
// check bounds themselves: callers ask has() first.
class Reader {
 public:
  Reader(const std::string& text, std::size_t end) : text_(text), end_(end) {}
  bool has(std::size_t n) const { return pos_ + n <= end_; }
  std::uint8_t byte() { return static_cast<std::uint8_t>(text_[pos_++]); }
  std::uint64_t big(int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | byte();
    return v;
  }
  // BPS's number: 7 bits a byte, the last one marked by bit 7.
  std::optional<std::uint64_t> number() {
    std::uint64_t data = 0;
    std::uint64_t shift = 1;
    for (int i = 0; i < 10; ++i) {
      if (!has(1)) return std::nullopt;
      const std::uint8_t x = byte();
      data += (x & 0x7F) * shift;
      if ((x & 0x80) != 0) return data;
      shift <<= 7;
      // Adding the new shift gives longer encodings values of their own: 80 alone is 0, and 00 80
      // is 128, not a second way to write 0.
      data += shift;
    }
    return std::nullopt;
  }
  std::size_t pos() const { return pos_; }

 private:
  const std::string& text_;
  std::size_t end_;
  std::size_t pos_ = 0;
};

std::uint32_t little32(const std::string& text, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i)
    v = v << 8 | static_cast<std::uint8_t>(text[at + static_cast<std::size_t>(i)]);
  return v;
}

}  // namespace

std::optional<Bytes> applyIps(const Bytes& source, const std::string& patch) {
  if (patch.compare(0, 5, "PATCH") != 0) return std::nullopt;
  Bytes out = source;
  Reader in(patch, patch.size());
  for (int i = 0; i < 5; ++i) in.byte();
  for (;;) {
    if (!in.has(3)) return std::nullopt;
    const std::uint64_t offset = in.big(3);
    // The end marker stands where an offset would, so a record at offset 454F46 cannot be told
    // from it and ends the patch.
    if (offset == 0x454F46) break;  // "EOF"
    if (!in.has(2)) return std::nullopt;
    std::uint64_t size = in.big(2);
    std::uint8_t rle = 0;
    bool isRle = false;
    // A zero size marks a run: a two-byte count and the one byte to repeat follow.
    if (size == 0) {
      if (!in.has(3)) return std::nullopt;
      size = in.big(2);
      rle = in.byte();
      isRle = true;
    } else if (!in.has(size)) {
      return std::nullopt;
    }
    // A record may start past the end; the gap before it becomes zeros.
    if (out.size() < offset + size) out.resize(offset + size, 0);
    for (std::uint64_t k = 0; k < size; ++k) out[offset + k] = isRle ? rle : in.byte();
  }
  if (in.has(3)) {  // the truncation extension
    out.resize(in.big(3));
  }
  return out;
}

std::optional<Bytes> applyBps(const Bytes& source, const std::string& patch) {
  if (patch.size() < 4 + 12 || patch.compare(0, 4, "BPS1") != 0) return std::nullopt;
  const std::size_t footer = patch.size() - 12;
  // The patch's own checksum is its last four bytes and covers everything before them, the other
  // two checksums included.
  if (little32(patch, footer + 8) !=
      slowCrc32(reinterpret_cast<const std::uint8_t*>(patch.data()), patch.size() - 4)) {
    return std::nullopt;
  }
  if (little32(patch, footer) != slowCrc32(source.data(), source.size())) return std::nullopt;
  Reader in(patch, footer);
  for (int i = 0; i < 4; ++i) in.byte();
  const auto sourceSize = in.number();
  const auto targetSize = in.number();
  const auto metadata = in.number();
  if (!sourceSize || !targetSize || !metadata || *sourceSize != source.size() ||
      !in.has(*metadata)) {
    return std::nullopt;
  }
  for (std::uint64_t i = 0; i < *metadata; ++i) in.byte();
  Bytes out;
  std::int64_t sourceRel = 0;
  std::int64_t targetRel = 0;
  while (in.pos() < footer) {
    const auto command = in.number();
    if (!command) return std::nullopt;
    // The low two bits choose the action and the rest is the length less one: command 0D is a
    // TargetRead of 4 bytes.
    const std::uint64_t length = (*command >> 2) + 1;
    switch (*command & 3) {
      case 0:  // SourceRead
        for (std::uint64_t k = 0; k < length; ++k) {
          // SourceRead has no offset of its own: it reads the source at the position the output
          // has reached.
          if (out.size() >= source.size()) return std::nullopt;
          out.push_back(source[out.size()]);
        }
        break;
      case 1:  // TargetRead
        if (!in.has(length)) return std::nullopt;
        for (std::uint64_t k = 0; k < length; ++k) out.push_back(in.byte());
        break;
      case 2:
      case 3: {  // SourceCopy, TargetCopy
        const auto raw = in.number();
        if (!raw) return std::nullopt;
        // Bit 0 is the sign and the rest the distance, so 5 means -2.
        const auto delta = static_cast<std::int64_t>(*raw >> 1) * ((*raw & 1) != 0 ? -1 : 1);
        // Each copy action has its own position, which carries over from one command to the next;
        // the delta is relative to where the last copy of that kind stopped.
        std::int64_t& rel = (*command & 3) == 2 ? sourceRel : targetRel;
        rel += delta;
        for (std::uint64_t k = 0; k < length; ++k, ++rel) {
          // TargetCopy may read bytes this same command has just written, so the bound is checked
          // against the growing output at each step. Starting one byte behind the end repeats that
          // byte `length` times.
          const Bytes& from = (*command & 3) == 2 ? source : out;
          if (rel < 0 || static_cast<std::uint64_t>(rel) >= from.size()) return std::nullopt;
          out.push_back(from[static_cast<std::size_t>(rel)]);
        }
        break;
      }
    }
  }
  if (out.size() != *targetSize) return std::nullopt;
  if (little32(patch, footer + 4) != slowCrc32(out.data(), out.size())) return std::nullopt;
  return out;
}

}  // namespace corvalis::testing
