#pragma once

// Every stored reference to a set of file offsets, of every kind, in one pass
// over a 68000 image. This header is the whole interface of the reference
// search: the command line, a future window view and the web page all run
// `findReferences` (or `runReferenceSearch`) and only format what it returns.

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvalis {

class WindowOps;

// The kinds of reference, in the order a line with the same target and
// offset lists them.
enum class RefKind : std::uint8_t {
  Abs32,   // a big-endian long equal to base + target
  Abs24,   // a long with a non-zero top byte whose low 24 bits equal base + target
  AbsW,    // an instruction operand (xxx).W whose sign-extended address is base + target
  Pc,      // an instruction operand (d16,PC) or (d8,PC,Xn) whose PC-relative base is the target
  Branch,  // Bcc, BRA, BSR (.S and .W) or DBcc whose destination is the target
  Disp16,  // a word at an even offset p equal to target - p
  Disp32,  // a long at p equal to target - p, even and at most 0xFFFFFF
};
inline constexpr int kRefKindCount = 7;

// A set of kinds, one bit per RefKind.
class RefKinds {
 public:
  constexpr RefKinds() = default;
  static constexpr RefKinds all() { return RefKinds((1u << kRefKindCount) - 1); }
  // Everything but abs24, which matches by chance about 256 times as often
  // as abs32.
  static constexpr RefKinds defaults() { return all().without(RefKind::Abs24); }

  constexpr bool has(RefKind kind) const { return (bits_ & bit(kind)) != 0; }
  constexpr RefKinds with(RefKind kind) const { return RefKinds(bits_ | bit(kind)); }
  constexpr RefKinds without(RefKind kind) const { return RefKinds(bits_ & ~bit(kind)); }
  constexpr bool empty() const { return bits_ == 0; }
  constexpr bool operator==(const RefKinds&) const = default;

 private:
  explicit constexpr RefKinds(unsigned bits) : bits_(bits) {}
  static constexpr unsigned bit(RefKind kind) { return 1u << static_cast<unsigned>(kind); }
  unsigned bits_ = 0;
};

// The names used on the command line and in every output format.
std::string_view refKindName(RefKind kind);
std::optional<RefKind> refKindFromName(std::string_view name);

// An inclusive range of file offsets; a single offset has first == last.
struct OffsetRange {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  bool operator==(const OffsetRange&) const = default;
};

// Reads "1F3A0" or "1F000-1FFFF": hexadecimal, no prefix, at most FFFFFFFF,
// a range's first offset not above its last. Blanks around the text are
// ignored. On failure returns the message (Russian, quoting the text).
std::variant<OffsetRange, std::string> parseOffsetRange(std::string_view text);

// Reads a list of offsets and ranges, one a line; blank lines and text from
// '#' on are skipped. On failure returns the message for the first bad line,
// with its number.
std::variant<std::vector<OffsetRange>, std::string> parseOffsetList(std::string_view text);

// What to look for.
struct RefsQuery {
  std::vector<OffsetRange> targets;  // any order; may overlap; may lie past the image
  RefKinds kinds = RefKinds::defaults();
  // The 68000 address of file offset 0; used by abs32, abs24 and absw only.
  std::uint32_t base = 0;
  // The offsets searched ("at"); empty means the whole image.
  std::vector<OffsetRange> within;
  // 2: data (abs32, abs24, disp32) at even offsets only; 1: at odd ones too.
  // Instructions and disp16 words are always at even offsets.
  int align = 2;
};

// Where a reference stands, by the analysis that tells code from data.
enum class RefWhere : std::uint8_t {
  Code,    // an operand, displacement or branch of an instruction reached as code
  Table,   // an entry of a table the analysis recognised
  Data,    // anything else outside reached code
  Inside,  // inside reached code but no operand of its instruction
};

// One reference found.
struct Reference {
  std::uint32_t at = 0;  // offset of the instruction or of the stored value
  RefKind kind = RefKind::Abs32;
  std::uint32_t target = 0;              // the offset it leads to
  std::uint8_t length = 0;               // bytes used of `bytes`
  std::array<std::uint8_t, 10> bytes{};  // the instruction's bytes, or the stored value's
  std::string insn;  // Motorola syntax for the instruction kinds (absw, pc, branch); else empty
  RefWhere where = RefWhere::Data;
  bool sure = false;  // certain by the analysis (or by an executable's relocation table)
  // Set only when the image is not the file as it stands (src/layouts):
  std::optional<std::uint64_t>
      fileAt;               // offset in the file of the byte at `at`; none: no byte (bss)
  std::string file;         // the file holding it, when the image comes from two
  bool reloc = false;       // a long the executable's relocation table names
  std::string atPlace;      // "H:OFFSET" of `at` in an Amiga executable
  std::string targetPlace;  // and of `target`

  std::span<const std::uint8_t> byteSpan() const { return {bytes.data(), length}; }
  bool isInstruction() const { return !insn.empty(); }
};

// Told now and then how many of `total` work units are done.
using RefsProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// The references to `query.targets` in `image`, sorted by target, then
// offset, then kind. Instruction kinds are listed only where the bytes are
// one whole valid 68000 instruction. The cost is one pass over the image,
// whatever the number of targets or the width of their ranges.
std::vector<Reference> findReferences(std::span<const std::uint8_t> image, const RefsQuery& query,
                                      const RefsProgress& progress = {});

// findReferences one reference at a time, in the same order, without
// holding the list: for outputs that pass each one on. The Reference is
// valid during the call only.
void forEachReference(std::span<const std::uint8_t> image, const RefsQuery& query,
                      const std::function<void(const Reference&)>& sink,
                      const RefsProgress& progress = {});

// How many different targets `refs` lead to.
std::uint64_t countTargets(const std::vector<Reference>& refs);

// The last message of a run: "N references to M targets", in Russian.
std::string referenceCountMessage(std::uint64_t references, std::uint64_t targets);

// findReferences as a run of the window: drives the progress bar and ends
// with the count message.
std::vector<Reference> runReferenceSearch(std::span<const std::uint8_t> image,
                                          const RefsQuery& query, WindowOps& ops);

// The same run with forEachReference. Returns how many references it passed on.
std::uint64_t runReferenceSearch(std::span<const std::uint8_t> image, const RefsQuery& query,
                                 WindowOps& ops, const std::function<void(const Reference&)>& sink);

using ReferenceSink = std::function<void(const Reference&)>;

// Where a reference stands in the search's order: by target, then offset,
// then kind.
struct RefOrder {
  std::uint32_t target = 0;
  std::uint32_t at = 0;
  RefKind kind = RefKind::Abs32;
  auto operator<=>(const RefOrder&) const = default;
};

// A search's references before they are made: the scan's candidates in the
// search's order, each making one reference or none (an instruction kind
// whose bytes are no instruction, a displacement word listed as its
// instruction). `list(first, last, sink)` passes on the references of
// candidates [first, last) in order; spans that follow each other, listed in
// turn, give the whole list, and any spans may be listed at once, each on a
// thread of its own. `order(i)` is where candidate i stands, for a layer that
// merges references of its own in; the layers over the scan leave it empty.
struct ReferenceCandidates {
  std::size_t size = 0;
  std::function<RefOrder(std::size_t)> order;
  std::function<void(std::size_t first, std::size_t last, const ReferenceSink&)> list;
};
using CandidatesUse = std::function<void(const ReferenceCandidates&)>;

// The scan of forEachReference, its references handed to `use` as
// candidates (valid during the call) once the scan is done.
void forEachReferenceCandidate(std::span<const std::uint8_t> image, const RefsQuery& query,
                               const CandidatesUse& use, const RefsProgress& progress = {});

// Anything that finds references in the search's order (by target), as
// forEachReferenceCandidate does: through a layout, judged by the code
// analysis.
using ReferenceSource = std::function<void(const CandidatesUse&, const RefsProgress&)>;

// The window's run around any such source: the progress bar, then the
// count message. Returns how many references it passed on.
std::uint64_t runReferenceSource(const ReferenceSource& source, WindowOps& ops,
                                 const ReferenceSink& sink);

// Output made a piece at a time: `append` adds one reference's lines to a
// piece (on any thread, several at once), `write` takes the pieces in order,
// on the calling thread.
struct ReferenceWriter {
  std::function<void(std::string& piece, const Reference& ref)> append;
  std::function<void(std::string_view piece)> write;
};

// How a listing is cut: candidates a piece, and threads (0: workThreads()).
struct ListingSplit {
  std::size_t candidatesPerPiece = std::size_t{1} << 12;
  unsigned threads = 0;
};

// runReferenceSource for such output: a long list is made on every core, a
// bounded number of pieces at once, and written in order; a short one, of
// one piece, on the calling thread alone. The output is the same whatever
// the cut.
std::uint64_t runReferenceSource(const ReferenceSource& source, WindowOps& ops,
                                 const ReferenceWriter& writer, const ListingSplit& split = {});

}  // namespace corvalis
