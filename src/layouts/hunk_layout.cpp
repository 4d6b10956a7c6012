// An Amiga executable: HUNK_HEADER with the table of hunk sizes, then each
// hunk (code, data or bss) with its relocation lists, up to HUNK_END. The
// image is the hunks one after another, as loaded at 0, their relocations
// applied.

#include <array>
#include <cstring>

#include "image/big_endian.h"
#include "image/texts.h"
#include "layout_support.h"
#include "layout_texts.h"

namespace corvalis {

namespace {

// Unscoped and 32 bits wide, so words read from the file compare with these and switch on them
// without a cast.
enum : std::uint32_t {
  kHunkHeader = 0x3F3,
  kHunkName = 0x3E8,
  kHunkCode = 0x3E9,
  kHunkData = 0x3EA,
  kHunkBss = 0x3EB,
  kHunkReloc32 = 0x3EC,
  kHunkSymbol = 0x3F0,
  kHunkDebug = 0x3F1,
  kHunkEnd = 0x3F2,
  kHunkDrel32 = 0x3F7,  // what LoadSeg reads as RELOC32SHORT in an executable
  kHunkReloc32Short = 0x3FC,
};

// The memory flags in a hunk type's and a size's top bits.
constexpr std::uint32_t kTypeMask = 0x1FFFFFFF;
// A type loses three top bits, a size only two: 0x400003E9 is a code hunk (0x3E9), and 0x40000010
// is 16 longs, or 64 bytes.
constexpr std::uint32_t kSizeMask = 0x3FFFFFFF;

// A refusal thrown from deep in the reader to its one catch.
struct Refusal {
  std::string message;
};

// A cursor over the input that only moves forward. Every read passes through need() before it
// touches a byte, so at_ never goes beyond the end and left() cannot wrap. It keeps a reference,
// so the input must outlive it.
class Reader {
 public:
  explicit Reader(const LayoutInput& input) : input_(input) {}

  std::size_t position() const { return at_; }
  bool atEnd() const { return at_ >= input_.bytes.size(); }

  std::uint32_t next32() {
    need(4);
    const std::uint32_t value = long32(&input_.bytes[at_]);
    at_ += 4;
    return value;
  }
  std::uint32_t next16() {
    need(2);
    const std::uint32_t value = word16(&input_.bytes[at_]);
    at_ += 2;
    return value;
  }
  std::span<const std::uint8_t> take(std::uint64_t count) {
    need(count);
    const auto out = input_.bytes.subspan(at_, static_cast<std::size_t>(count));
    at_ += static_cast<std::size_t>(count);
    return out;
  }
  // The 64-bit count keeps the product whole: 0x40000000 longs are 0x100000000 bytes, which need()
  // refuses, where 32 bits would give 0.
  void skipLongs(std::uint64_t count) { take(count * 4); }
  // Counted from the start of the file: at position 46 it takes 2 bytes and stops at 48.
  void alignTo4() {
    if (at_ % 4 != 0) take(4 - at_ % 4);
  }
  std::uint64_t left() const { return input_.bytes.size() - at_; }

 private:
  // Compares with what is left instead of adding count to at_, so a huge count cannot wrap round
  // and pass. The offset reported is the file's size, the place where it breaks off.
  void need(std::uint64_t count) const {
    if (count > left()) {
      throw Refusal{
          texts::fill(layout_texts::kHunkCut, {input_.name, hexText(input_.bytes.size())})};
    }
  }
  const LayoutInput& input_;
  std::size_t at_ = 0;
};

std::string_view sectionName(std::uint32_t type) {
  if (type == kHunkCode) return "code";
  if (type == kHunkData) return "data";
  return "bss";
}

// Built entirely in the constructor: the header fixes each hunk's start and size, readHunk then
// collects stored bytes and pending relocations, and only after that is the image filled and
// patched. Any step may throw a Refusal, so construction belongs inside the try of the free
// function readHunk.
class HunkLayout : public Layout {
 public:
  HunkLayout(const LayoutInput& input, std::string reason)
      : Layout(LayoutKind::Hunk, std::move(reason)), name_(input.name), maxImage_(input.maxImage) {
    nameBySection();
    Reader in(input);
    if (in.next32() != kHunkHeader) throw refusal(layout_texts::kHunkNoMagic);
    readHeader(in);
    for (std::size_t h = 0; h < hunks_.size(); ++h) readHunk(in, h);
    // Zero-filled, which supplies bss and the tail of a hunk whose stored data is shorter than its
    // table size.
    std::vector<std::uint8_t> image(imageSize_);
    std::vector<Section> sections;
    for (const Hunk& hunk : hunks_) {
      std::copy(hunk.data.begin(), hunk.data.end(),
                image.begin() + static_cast<std::ptrdiff_t>(hunk.start));
      sections.push_back({std::string(sectionName(hunk.type)), hunk.start, hunk.size,
                          hunk.fileStart, static_cast<std::uint32_t>(hunk.data.size())});
    }
    // The long in the file is an offset within the target hunk, so adding that hunk's start gives
    // the address. With hunk 1 starting at 0x100, a stored 0x10 becomes 0x110. This has to follow
    // the copying above, which would overwrite the patched longs.
    for (const Pending& r : pending_) {
      std::uint8_t* p = image.data() + hunks_[r.hunk].start + r.offset;
      const std::uint32_t value = long32(p) + hunks_[r.target].start;
      const std::array<std::uint8_t, 4> big = {
          static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
          static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
      std::memcpy(p, big.data(), 4);
    }
    // Read back once all are applied: a long listed twice, or two that
    // overlap, hold what the loader would leave.
    std::vector<Relocation> relocations;
    // For example, 0x10 listed twice against a hunk at 0x100 ends as 0x210 in both entries, so it
    // does not matter which one setRelocations drops.
    for (const Pending& r : pending_) {
      const std::uint32_t at = hunks_[r.hunk].start + r.offset;
      relocations.push_back({at, long32(image.data() + at)});
    }
    ownImage(std::move(image));
    setSections(std::move(sections));
    setRelocations(std::move(relocations));
    setEntry(0);
  }

 private:
  struct Hunk {
    std::uint32_t start = 0;
    std::uint32_t size = 0;
    std::uint32_t type = kHunkBss;
    std::uint64_t fileStart = 0;
    // Borrowed from the input's bytes; the constructor copies them into the image while the input
    // is still there.
    std::span<const std::uint8_t> data;
  };
  // One long to patch, by hunk index and not by address. It waits here because the image does not
  // exist while the blocks are being read.
  struct Pending {
    std::size_t hunk;
    std::size_t target;
    std::uint32_t offset;
  };

  // `values` after the file's name, which every refusal starts with.
  Refusal refusal(std::string_view pattern, std::string_view a = {}, std::string_view b = {},
                  std::string_view c = {}) const {
    return Refusal{texts::fill(pattern, {name_, a, b, c})};
  }

  void readHeader(Reader& in) {
    // Names of resident libraries to load first: none in a plain program,
    // but skipped as LoadSeg would read them.
    while (const std::uint32_t longs = in.next32()) in.skipLongs(longs);
    // count serves only the check below; the table itself has last - first + 1 entries.
    const std::uint32_t count = in.next32();
    const std::uint32_t first = in.next32();
    const std::uint32_t last = in.next32();
    // Each hunk needs at least one long in the table and one to end it.
    if (first > last || last >= count || (std::uint64_t{last} - first + 1) * 8 > in.left()) {
      throw refusal(layout_texts::kHunkAbsurdTable, std::to_string(count), std::to_string(first),
                    std::to_string(last));
    }
    std::uint64_t at = 0;
    for (std::uint32_t h = first; h <= last; ++h) {
      const std::uint32_t raw = in.next32();
      // Both flag bits set mean one more long follows. It must be consumed, or it would be taken
      // for the next hunk's size.
      if ((raw >> 30) == 3) in.next32();  // memory attributes of their own
      Hunk hunk;
      hunk.start = static_cast<std::uint32_t>(at);
      hunk.size = (raw & kSizeMask) * 4;
      // Summed in 64 bits and checked after each hunk, so an oversized total is refused before the
      // image is allocated.
      at += std::uint64_t{raw & kSizeMask} * 4;
      if (at > maxImage_) throw refusal(layout_texts::kTooLarge, std::to_string(maxImage_));
      hunks_.push_back(hunk);
    }
    imageSize_ = static_cast<std::size_t>(at);
  }

  // Reads blocks until HUNK_END. `filled` enforces exactly one code, data or bss block per hunk;
  // relocation, symbol, name and debug blocks may come in any number.
  void readHunk(Reader& in, std::size_t h) {
    Hunk& hunk = hunks_[h];
    bool filled = false;
    for (;;) {
      // A last hunk may end with the file instead of HUNK_END.
      if (in.atEnd() && filled && h + 1 == hunks_.size()) return;
      // Taken before the type is read, so a refusal points at the block itself.
      const std::size_t blockAt = in.position();
      const std::uint32_t type = in.next32() & kTypeMask;
      switch (type) {
        case kHunkName:
        case kHunkDebug:
          in.skipLongs(in.next32());
          break;
        case kHunkCode:
        case kHunkData:
        case kHunkBss: {
          if (filled) throw unknown(type, blockAt, h);
          filled = true;
          hunk.type = type;
          const std::uint64_t bytes = std::uint64_t{in.next32() & kSizeMask} * 4;
          // Leaves only the switch. No bytes follow a bss size, and the size in the header's table
          // is the one that counts.
          if (type == kHunkBss) break;
          if (bytes > hunk.size) {
            throw refusal(layout_texts::kHunkTooMuchData, std::to_string(h), std::to_string(bytes),
                          std::to_string(hunk.size));
          }
          // Must be read before take() moves the cursor: Layout::fileAt adds offsets within the
          // section to it.
          hunk.fileStart = in.position();
          hunk.data = in.take(bytes);
          break;
        }
        case kHunkReloc32:
          readRelocations(in, h, false);
          break;
        case kHunkReloc32Short:
        case kHunkDrel32:
          readRelocations(in, h, true);
          break;
        // Each entry is a length in longs, the name, and one long of value, hence the + 1. A zero
        // length ends the block.
        case kHunkSymbol:
          while (const std::uint32_t longs = in.next32()) in.skipLongs(std::uint64_t{longs} + 1);
          break;
        case kHunkEnd:
          if (!filled) throw unknown(type, blockAt, h);
          return;
        default:
          throw unknown(type, blockAt, h);
      }
    }
  }

  // Also used for known blocks out of place: a second code, data or bss block, or a HUNK_END
  // before the first.
  Refusal unknown(std::uint32_t type, std::size_t at, std::size_t h) const {
    return refusal(layout_texts::kHunkUnknownBlock, hexText(type), hexText(at), std::to_string(h));
  }

  // Groups of a count, a target hunk and that many offsets, ended by a zero count. The long form
  // 2, 1, 0x10, 0x20, 0 queues two longs against hunk 1. The short form has the same shape in
  // 16-bit words.
  void readRelocations(Reader& in, std::size_t h, bool shortForm) {
    const auto next = [&] { return shortForm ? in.next16() : in.next32(); };
    for (;;) {
      const std::uint32_t count = next();
      if (count == 0) break;
      const std::uint32_t target = next();
      if (target >= hunks_.size()) {
        throw refusal(layout_texts::kHunkRelocToNowhere, std::to_string(h), std::to_string(target),
                      std::to_string(hunks_.size()));
      }
      for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t offset = next();
        // The whole long must fit: in a 64-byte hunk 60 is the last good offset. The sum is
        // 64-bit, since 0xFFFFFFFE + 4 would otherwise wrap to 2.
        if (std::uint64_t{offset} + 4 > hunks_[h].size) {
          throw refusal(layout_texts::kHunkRelocOutside, hexText(offset), std::to_string(h),
                        std::to_string(hunks_[h].size));
        }
        pending_.push_back({h, target, offset});
      }
    }
    // An odd number of words leaves the cursor between longs, and the next block's type is read as
    // a long.
    if (shortForm) in.alignTo4();
  }

  std::string name_;
  std::uint64_t maxImage_;
  std::vector<Hunk> hunks_;
  std::vector<Pending> pending_;
  std::size_t imageSize_ = 0;
};

// The size test comes first because long32 reads four bytes.
std::optional<std::string> detectHunk(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4 || long32(bytes.data()) != kHunkHeader) return std::nullopt;
  return std::string(layout_texts::kHunkMagic);
}

// Turns a Refusal into the message half of LayoutResult; other exceptions, such as a failed
// allocation, pass through to the caller.
LayoutResult readHunk(const LayoutInput& input, std::string reason) {
  try {
    return std::make_unique<HunkLayout>(input, std::move(reason));
  } catch (const Refusal& refusal) {
    return refusal.message;
  }
}

}  // namespace

// The extern declaration in layout_support.h gives this const external linkage; without it the
// name would be local to this file.
const LayoutFormat kHunkFormat{LayoutKind::Hunk, detectHunk, readHunk};

}  // namespace corvalis
