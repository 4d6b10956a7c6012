#include "linear_sweep.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <vector>

#include "image/big_endian.h"
#include "image/work_threads.h"
#include "instruction_facts.h"
#include "opcodes.h"

namespace corvalis::m68k {

namespace {

// A run must end in a return or a jump within this many instructions.
constexpr unsigned kLongestRun = 64;
constexpr std::uint8_t kNoEnd = 0xFF;

// What the sweep needs of a first word, in one byte so that the whole table
// (64 KiB) stays in cache: half the instruction's length (0: no instruction,
// and the zero word, which ORI.B #n,D0 starts in every small long and all
// zero padding, so that code without an entry point is believed only
// without it), and how the instruction moves control.
constexpr unsigned kHalfLength = 7;
constexpr unsigned kEnds = 1u << 3;        // a return or a jump: the run ends with it
constexpr unsigned kByteTarget = 1u << 4;  // a branch whose first word holds its displacement
constexpr unsigned kWordTarget = 1u << 5;  // a branch, call or jump with a d16 after the first word

const std::uint8_t* sweepTable() {
  static const std::vector<std::uint8_t> table = [] {
    std::vector<std::uint8_t> t(0x10000, 0);
    for (unsigned w = 1; w < 0x10000; ++w) {
      const unsigned length = opcodeInfo(static_cast<std::uint16_t>(w)).length;
      if (length == 0) continue;
      unsigned entry = length / 2;
      // Only branches, jumps and returns need more than the length.
      const bool flow = (w >> 12) == 0x6 || (w & 0xF0F8) == 0x50C8 || (w & 0xFF80) == 0x4E80 ||
                        w == 0x4E75 || w == 0x4E73 || w == 0x4E77 || w == 0x4AFC;
      if (flow) {
        const std::array<std::uint8_t, 16> words{static_cast<std::uint8_t>(w >> 8),
                                                 static_cast<std::uint8_t>(w)};
        const InstructionFacts f = instructionFacts(words, 0);
        if (f.destination.form == AddressForm::PcRelative) {
          entry |= (w >> 12) == 0x6 && (w & 0xFF) != 0 ? kByteTarget : kWordTarget;
        }
        if (f.flow == Flow::Jump || f.flow == Flow::Stop) entry |= kEnds;
      }
      t[w] = static_cast<std::uint8_t>(entry);
    }
    return t;
  }();
  return table.data();
}

std::uint32_t signedWord(std::uint32_t word) {
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(word)));
}

std::uint32_t signedByte(std::uint32_t byte) {
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(byte)));
}

// Instructions from `at` up to and including the return or jump that ends
// the run, given `later`, the same for every word from `at` on; kNoEnd when
// the run breaks off first (a word that is no instruction, a branch out of
// the image or to an odd place) or goes on too long.
std::uint8_t stepsToEnd(std::span<const std::uint8_t> image, std::size_t at, unsigned entry,
                        const std::uint8_t* later) {
  const unsigned length = (entry & kHalfLength) * 2;
  if (length == 0 || at + length > image.size()) return kNoEnd;
  if ((entry & (kByteTarget | kWordTarget)) != 0) {
    // Computed in 68000 address arithmetic, as the descent does.
    const std::uint32_t displacement =
        (entry & kByteTarget) != 0 ? signedByte(image[at + 1]) : signedWord(word16(&image[at + 2]));
    const std::uint32_t target = static_cast<std::uint32_t>(at) + 2 + displacement;
    if (target >= image.size() || target % 2 != 0) return kNoEnd;
  }
  if ((entry & kEnds) != 0) return 1;
  if (at + length + 2 > image.size()) return kNoEnd;
  const unsigned after = later[length / 2];
  return after >= kLongestRun ? kNoEnd : static_cast<std::uint8_t>(after + 1);
}

// The first offset from `from` (in words of `steps`) below `to` whose run
// ends, or `to`.
std::size_t nextRun(const std::uint8_t* steps, std::size_t from, std::size_t to) {
  if constexpr (std::endian::native == std::endian::little) {
    for (; from + 8 <= to; from += 8) {
      std::uint64_t eight;
      std::memcpy(&eight, steps + from, sizeof eight);
      if (eight != ~std::uint64_t{0}) {
        return from + static_cast<std::size_t>(std::countr_zero(~eight)) / 8;
      }
    }
  }
  while (from < to && steps[from] == kNoEnd) ++from;
  return from;
}

// Whether `word` may be a return or a jump: every first word that ends a
// run is BRA, JMP, RTS, RTE, RTR or ILLEGAL, a test on its bits alone.
// Byte by byte, so that the compiler keeps 16 bytes to a vector.
constexpr std::uint8_t mayEnd(std::uint8_t high, std::uint8_t low) {
  const auto is = [](std::uint8_t byte, unsigned value) {
    return static_cast<std::uint8_t>(byte == value);
  };
  return is(high, 0x60) | (is(high, 0x4E) & (is(low & 0xC0, 0xC0) | is(low & 0xF9, 0x71))) |
         (is(high, 0x4A) & is(low, 0xFC));
}

// A word's run depends only on the next kLongestRun instructions, which lie
// within this many words: a block's runs need the steps of this many words
// past it and no more.
constexpr std::size_t kLookahead = std::size_t{kLongestRun} * 5;
constexpr std::size_t kBlock = 1 << 14;
// A block with more than one end of a run in this many words is code.
constexpr std::size_t kDenseEnds = 64;

// The longest instruction and the word after it.
constexpr std::size_t kTail = 12;

// The same as stepBlock, for blocks dense with code: one pass from the end,
// each word's steps from those of the word after it.
void stepBackward(std::span<const std::uint8_t> image, std::size_t first, std::size_t last,
                  std::uint8_t* steps) {
  const std::uint8_t* table = sweepTable();
  const std::uint8_t* bytes = image.data();
  std::fill(steps + (last - first), steps + (last - first) + 8, kNoEnd);
  // Near the image's end every bound needs checking; elsewhere none does.
  const std::size_t edge =
      image.size() < kTail ? first : std::clamp((image.size() - kTail) / 2 + 1, first, last);
  for (std::size_t word = last; word-- > edge;) {
    steps[word - first] =
        stepsToEnd(image, word * 2, table[word16(bytes + word * 2)], steps + (word - first));
  }
  // Without a branch on the kind of word, which would be mispredicted at
  // most branch instructions: every word's target is worked out, and used
  // where the word has one.
  for (std::size_t word = edge; word-- > first;) {
    const std::size_t at = word * 2;
    std::uint8_t* here = steps + (word - first);
    const unsigned first16 = word16(bytes + at);
    const unsigned entry = table[first16];
    // Masks rather than conditions, which the compiler would make branches.
    const std::uint32_t byteForm = 0u - ((entry / kByteTarget) & 1u);
    const std::uint32_t displacement =
        (signedByte(first16 & 0xFF) & byteForm) | (signedWord(word16(bytes + at + 2)) & ~byteForm);
    const std::uint32_t target = static_cast<std::uint32_t>(at) + 2 + displacement;
    const unsigned reaches = static_cast<unsigned>((entry & (kByteTarget | kWordTarget)) == 0) |
                             (static_cast<unsigned>(target < image.size()) & (~target & 1u));
    const unsigned half = entry & kHalfLength;
    const unsigned valid = static_cast<unsigned>(half != 0) & reaches;
    const unsigned after = here[half] + 1u;
    unsigned count = after <= kLongestRun ? after : kNoEnd;
    count = (entry & kEnds) != 0 ? 1 : count;
    *here = static_cast<std::uint8_t>(count | ((valid - 1u) & kNoEnd));
  }
}

// The steps of every word from `first` to `last` (exclusive) into `steps`;
// words past `last` count as runs that break off. A run ends in one of the
// few returns and jumps, so the runs are found from those back: each word
// has one next instruction, so it joins one run at most, and each is looked
// at only from the five words that may lead to it. Returns whether runs end
// as often there as they do in code.
bool stepBlock(std::span<const std::uint8_t> image, std::size_t first, std::size_t last,
               std::uint8_t* steps, std::vector<std::uint32_t>& pending) {
  const std::uint8_t* table = sweepTable();
  const std::uint8_t* bytes = image.data();
  const std::size_t count = last - first;
  std::fill(steps, steps + count + 8, kNoEnd);
  // The raw test first, for every word at once; the table only for the few
  // that pass.
  for (std::size_t word = 0; word < count; ++word) {
    const std::uint8_t* pair = bytes + (first + word) * 2;
    steps[word] = static_cast<std::uint8_t>(mayEnd(pair[0], pair[1]) - 1u);
  }
  pending.clear();
  for (std::size_t word = nextRun(steps, 0, count); word < count;
       word = nextRun(steps, word + 1, count)) {
    const std::size_t at = (first + word) * 2;
    const unsigned entry = table[word16(bytes + at)];
    steps[word] = (entry & kEnds) != 0 ? stepsToEnd(image, at, entry, nullptr) : kNoEnd;
    if (steps[word] != kNoEnd) pending.push_back(static_cast<std::uint32_t>(word));
  }
  // In code, where runs end often, going back from each end costs more than
  // one pass over all the words.
  if (pending.size() * kDenseEnds > count) {
    stepBackward(image, first, last, steps);
    return true;
  }
  while (!pending.empty()) {
    const std::uint32_t next = pending.back();
    pending.pop_back();
    const unsigned after = steps[next];
    if (after >= kLongestRun) continue;
    for (std::uint32_t back = 1; back <= kHalfLength && back <= next; ++back) {
      const std::uint32_t word = next - back;
      const std::size_t at = (first + word) * 2;
      const unsigned entry = table[word16(bytes + at)];
      if ((entry & kHalfLength) != back || (entry & kEnds) != 0) continue;
      // Leads to `next`: it continues the run there unless its branch
      // leads out of the image.
      steps[word] = stepsToEnd(image, at, entry, steps + word);
      if (steps[word] != kNoEnd) pending.push_back(word);
    }
  }
  return false;
}

// The longest instruction, in bytes.
constexpr std::size_t kLongest = 10;
// What a walk's step returns to end the walk before the run.
constexpr std::size_t kStop = ~std::size_t{0};

// Steps the blocks in turn and walks the runs they keep; one for each
// thread, with buffers that the walk never grows, so that a thread's work
// cannot throw.
class Sweep {
 public:
  Sweep(std::span<const std::uint8_t> image, CodeMap& map)
      : image_(image), map_(map), table_(sweepTable()), steps_(kBlock + kLookahead + 8) {
    pending_.reserve(kBlock + kLookahead);
  }

  // Marks the run of `count` instructions from `at`, only below `limit`;
  // returns where it ends.
  std::size_t mark(std::size_t at, unsigned count,
                   std::size_t limit = std::numeric_limits<std::size_t>::max()) {
    const std::size_t start = at;
    if (at + std::size_t{count} * kLongest <= limit) {
      for (; count > 0; --count) {
        map_.markStart(static_cast<std::uint32_t>(at));
        at += length(at);
      }
    } else {
      for (; count > 0; --count) {
        if (at < limit) map_.markStart(static_cast<std::uint32_t>(at));
        at += length(at);
      }
    }
    map_.markCode(static_cast<std::uint32_t>(start), std::min(at, limit));
    return at;
  }

  // Where that run ends, marking nothing.
  std::size_t end(std::size_t at, unsigned count) const {
    for (; count > 0; --count) at += length(at);
    return at;
  }

  // From the byte `at` over the blocks from word `first` to word `end`,
  // `keep(start, count)` for each run kept, which returns where the run
  // ends, or kStop to end the walk before it. Returns that run's start
  // (below `end`'s offset) or where the walk ends, at `end` or past it
  // when its last run reaches further.
  template <typename Keep>
  std::size_t walk(std::size_t at, std::size_t first, std::size_t end, Keep keep) {
    const std::size_t words = image_.size() / 2;
    // Block by block, so that the steps stay in cache: each block's from
    // its own words and the lookahead past it.
    for (; first < end; first += kBlock) {
      const std::size_t last = std::min(first + kBlock, end);
      // Where much code lies ahead, its marks go straight to bitmaps.
      if (stepBlock(image_, first, std::min(last + kLookahead, words), steps_.data(), pending_)) {
        map_.expectCode(first * 2, last * 2);
      }
      // A run kept from the block before may reach into this one.
      for (std::size_t word = nextRun(steps_.data(), at / 2 - first, last - first) + first;
           word < last; word = nextRun(steps_.data(), at / 2 - first, last - first) + first) {
        const std::size_t after = keep(word * 2, unsigned{steps_[word - first]});
        if (after == kStop) return word * 2;
        at = after;
      }
      at = std::max(at, last * 2);
    }
    return at;
  }

 private:
  std::size_t length(std::size_t at) const {
    return std::size_t{table_[word16(&image_[at])] & kHalfLength} * 2;
  }

  std::span<const std::uint8_t> image_;
  CodeMap& map_;
  const std::uint8_t* table_;
  std::vector<std::uint8_t> steps_;
  std::vector<std::uint32_t> pending_;
};

}  // namespace

namespace {

// Below this, a piece of the sweep costs less than the thread it would take.
constexpr std::size_t kSmallestPiece = std::size_t{1} << 20;

}  // namespace

void sweepLinearly(std::span<const std::uint8_t> image, CodeMap& map,
                   std::size_t secondThreadFrom) {
  if (image.size() < 2) return;
  std::size_t pieces = 1;
  if (image.size() >= secondThreadFrom && workThreads() >= 2) {
    pieces = std::max<std::size_t>(piecesFor(image.size(), kSmallestPiece), 2);
  }
  if (pieces > 1) {
    // At blocks' starts, so that the blocks are the same as on one thread.
    const std::size_t blocks = (image.size() / 2 + kBlock - 1) / kBlock;
    std::vector<std::size_t> splits;
    for (std::size_t k = 1; k < pieces; ++k) splits.push_back(blocks * k / pieces * kBlock);
    sweepLinearlyInPieces(image, map, splits);
    return;
  }
  Sweep sweep(image, map);
  sweep.walk(0, 0, image.size() / 2,
             [&sweep](std::size_t at, unsigned count) { return sweep.mark(at, count); });
}

// Each walk goes from where it stands to the next word whose run is kept
// and through that run, so it depends on where it stands alone. Each
// piece's walk stands at its split; the true one may stand past it, after
// the piece before's last run. Once the true walk keeps a run from an
// instruction of a piece's, it ends where that piece's run ends (steps
// count down along a run), and the two are one from there on: the piece's
// own last run and where it ended are the true ones too.
std::vector<std::uint64_t> sweepLinearlyInPieces(std::span<const std::uint8_t> image, CodeMap& map,
                                                 std::span<const std::size_t> splits) {
  const std::size_t words = image.size() / 2;
  // Whole blocks of the map to each piece, so that none is written by two:
  // a piece marks nothing from the next one's split on.
  const auto block = static_cast<std::size_t>(map.wordsPerBlock());
  std::vector<std::size_t> from{0};
  for (const std::size_t split : splits) {
    const std::size_t word = std::min(split, words) / block * block;
    if (word > from.back()) from.push_back(word);
  }
  from.push_back(words);
  const std::size_t pieces = from.size() - 1;
  struct Piece {
    std::size_t at = 0;    // where its walk ended: its end, or past it
    std::size_t last = 0;  // its last run, which may reach past its end
    unsigned lastCount = 0;
  };
  std::vector<Piece> walked(pieces);
  std::vector<Sweep> sweeps;
  sweeps.reserve(pieces);
  for (std::size_t k = 0; k < pieces; ++k) sweeps.emplace_back(image, map);
  runPieces(pieces, [&](std::size_t k) {
    Sweep& sweep = sweeps[k];
    Piece& piece = walked[k];
    const std::size_t end = from[k + 1] * 2;
    piece.at =
        sweep.walk(from[k] * 2, from[k], from[k + 1], [&](std::size_t start, unsigned count) {
          piece.last = start;
          piece.lastCount = count;
          return sweep.mark(start, count, end);
        });
  });
  // Seam by seam, where the true walk stands past one, it goes on until it
  // meets a later piece's walk; up to there its marks replace theirs.
  std::vector<std::uint64_t> met(pieces - 1, 0);
  Sweep& sweep = sweeps[0];
  Piece truth = walked[0];
  for (std::size_t k = 1; k < pieces;) {
    const std::size_t seam = from[k] * 2;
    if (truth.at <= seam) {
      met[k - 1] = seam;
      truth = walked[k];
      ++k;
      continue;
    }
    unsigned metCount = 0;
    const std::size_t stop =
        sweep.walk(truth.at, from[k], words, [&](std::size_t start, unsigned count) {
          if (!map.isStart(start)) return sweep.end(start, count);
          metCount = count;
          return kStop;
        });
    const std::size_t meeting = stop < words * 2 ? stop : image.size();
    map.unmarkCode(seam, meeting);
    sweep.mark(truth.last, truth.lastCount);
    sweep.walk(truth.at, from[k], words, [&](std::size_t start, unsigned count) {
      return start == meeting ? kStop : sweep.mark(start, count);
    });
    // The piece whose walk it met, and the seams it crossed on the way.
    std::size_t into = k;
    while (into < pieces && from[into + 1] * 2 <= meeting) ++into;
    for (; k <= into && k < pieces; ++k) met[k - 1] = meeting;
    if (into >= pieces) break;
    truth = walked[into];
    if (meeting > truth.last) truth = {walked[into].at, meeting, metCount};
  }
  return met;
}

}  // namespace corvalis::m68k
