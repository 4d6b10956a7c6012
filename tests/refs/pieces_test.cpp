// The search cut into pieces for the threads gives what one piece gives:
// the scan's stretches with references across their seams, the sort's
// slices, and the target list's sort for large lists.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <vector>

#include "refs/hit_sort.h"
#include "refs/scan_threads.h"
#include "refs/target_set.h"

namespace {

using corvalis::Hit;
using corvalis::Hits;
using corvalis::OffsetRange;
using corvalis::RefKind;
using corvalis::RefKinds;
using corvalis::RefsQuery;
using corvalis::TargetSet;

constexpr std::uint32_t kBlock = 128;  // Scanner::kBlockBytes: where seams may fall

using Triple = std::tuple<std::uint32_t, std::uint32_t, RefKind>;

std::vector<Triple> triples(const Hits& hits) {
  std::vector<Triple> out;
  for (const Hit& h : hits) out.emplace_back(h.target, h.at, h.kind);
  return out;
}

void putWord(std::vector<std::uint8_t>& image, std::size_t p, std::uint32_t w) {
  image[p] = static_cast<std::uint8_t>(w >> 8);
  image[p + 1] = static_cast<std::uint8_t>(w);
}

void putLong(std::vector<std::uint8_t>& image, std::size_t p, std::uint32_t v) {
  putWord(image, p, v >> 16);
  putWord(image, p + 2, v & 0xFFFF);
}

// Targets: four offsets in every 16 over the image, so that a reference of
// any kind can lead into the set from anywhere.
bool isTarget(std::uint32_t t) {
  return t % 16 < 4;
}

// Random bytes with a reference across, or just before, every block
// boundary: a long split by it, an instruction whose extension word lies
// past it, a short branch ending on it. An odd size leaves the last
// stretch short.
std::vector<std::uint8_t> seamImage(std::mt19937& rng, std::size_t size) {
  std::vector<std::uint8_t> image(size);
  for (auto& b : image) b = static_cast<std::uint8_t>(rng());
  const auto near = [&](std::uint32_t from, std::uint32_t lo, std::uint32_t hi) {
    // An even target in the set between from + lo and from + hi.
    for (;;) {
      const auto t = static_cast<std::uint32_t>(from + lo + rng() % (hi - lo)) & ~1u;
      if (isTarget(t)) return t;
    }
  };
  int kind = 0;
  for (std::size_t seam = kBlock; seam + 8 < size; seam += kBlock, ++kind) {
    const auto p = static_cast<std::uint32_t>(seam - 2);
    switch (kind % 9) {
      case 0:  // abs32
        putLong(image, p, near(0, 0, static_cast<std::uint32_t>(size)));
        break;
      case 1:  // bra.w, its displacement past the seam
        putWord(image, p, 0x6000);
        putWord(image, p + 2, near(p + 2, 0, 0x400) - (p + 2));
        break;
      case 2:  // lea (d16,pc),a0, the same
        putWord(image, p, 0x41FA);
        putWord(image, p + 2, (near(p + 2 - 0x400, 0, 0x400) - (p + 2)) & 0xFFFF);
        break;
      case 3:  // disp16
        putWord(image, p, near(p, 0, 0x8000) - p);
        break;
      case 4:  // move.w (xxx).W,d0
        putWord(image, p, 0x3038);
        putWord(image, p + 2, near(0, 0, 0x7FF0));
        break;
      case 5:  // bra.s just before the seam
        putWord(image, p, 0x6000 | ((near(p + 2, 0, 0x7E) - (p + 2)) & 0xFF));
        break;
      case 6:  // abs32 at an odd offset: found with align 1
        putLong(image, seam - 1, near(0, 0, static_cast<std::uint32_t>(size)));
        break;
      case 7:  // disp32
        putLong(image, p, near(p, 0, 0x2000) - p);
        break;
      default:  // abs24: a flag in the top byte
        putLong(image, p, 0xA5000000u | near(0, 0, static_cast<std::uint32_t>(size)));
        break;
    }
  }
  return image;
}

std::vector<OffsetRange> targetRanges(std::size_t size, bool withLists) {
  std::vector<OffsetRange> out;
  for (std::uint32_t t = 0; t < size; t += 16) out.push_back({t, t + 3});
  // Far beyond the image, so many cut blocks that some go without a
  // bitmap: the scan's slower lookups.
  if (withLists) {
    for (std::uint32_t k = 0; k < 2100; ++k)
      out.push_back({0x1000000 + k * 0x10000, 0x1000000 + k * 0x10000});
  }
  return out;
}

std::uint64_t widths(const std::vector<OffsetRange>& ranges) {
  std::uint64_t n = 0;
  for (const OffsetRange& r : ranges) n += std::uint64_t{r.last} - r.first + 1;
  return n;
}

TEST(RefsPieces, StretchesOnThreadsFindWhatOnePieceFinds) {
  std::mt19937 rng(5);
  const std::size_t size = 0x10000 + 77;
  const std::vector<std::uint8_t> image = seamImage(rng, size);
  const auto last = static_cast<std::uint32_t>(size - 1);
  // The whole image, and --within lists whose ends fall at odd offsets,
  // inside blocks, one offset wide, or at the image's end.
  const std::vector<std::vector<OffsetRange>> withins = {
      {{0, last}},
      {{1, 0x2FFF}, {0x3081, 0x3082}, {0x4000, 0x4000}, {0x407F, 0x80FE}, {0x9001, last}},
      {{0x7F, 0x181}, {0xFFFF, 0x10001}},
  };
  for (const bool withLists : {false, true}) {
    const TargetSet targets(targetRanges(size, withLists));
    ASSERT_EQ(targets.hasDense(), !withLists);
    for (const int align : {1, 2}) {
      RefsQuery query;
      query.kinds = RefKinds::all();
      query.align = align;
      for (const auto& ranges : withins) {
        const std::uint64_t total = widths(ranges);
        const auto whole = triples(
            corvalis::scanInStretches(image, query, targets, ranges, total, {}, 1, 1 << 20));
        // Every seam's reference is found, within the whole image.
        if (ranges.size() == 1) {
          EXPECT_GT(whole.size(), size / kBlock);
        }
        for (const std::size_t threads : {2u, 3u, 8u}) {
          for (const std::uint64_t stretch : {kBlock, 3 * kBlock, 32 * kBlock}) {
            SCOPED_TRACE(testing::Message()
                         << "lists " << withLists << " align " << align << " ranges "
                         << ranges.size() << " threads " << threads << " stretch " << stretch);
            EXPECT_EQ(triples(corvalis::scanInStretches(image, query, targets, ranges, total, {},
                                                        threads, stretch)),
                      whole);
          }
        }
        EXPECT_EQ(triples(corvalis::scanAll(image, query, targets, ranges, total, {})), whole);
      }
    }
  }
}

TEST(RefsPieces, ProgressIsToldOnTheCallingThreadOnlyAndItsFailureReachesTheCaller) {
  std::mt19937 rng(6);
  const std::vector<std::uint8_t> image = seamImage(rng, 0x8000);
  const TargetSet targets(targetRanges(image.size(), false));
  RefsQuery query;
  query.kinds = RefKinds::all();
  const std::vector<OffsetRange> ranges = {{0, 0x7FFF}};
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<std::uint64_t> told;
  bool elsewhere = false;
  corvalis::scanInStretches(
      image, query, targets, ranges, 0x8000,
      [&](std::uint64_t done, std::uint64_t total) {
        elsewhere |= std::this_thread::get_id() != caller || total != 0x8000;
        told.push_back(done);
      },
      4, kBlock);
  EXPECT_FALSE(elsewhere);
  ASSERT_FALSE(told.empty());
  EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
  EXPECT_LE(told.back(), 0x8000u);

  // The other threads stop rather than wait for the failed one.
  const auto fail = [](std::uint64_t, std::uint64_t) { throw std::runtime_error("stop"); };
  for (const std::size_t threads : {2u, 8u}) {
    EXPECT_THROW(
        corvalis::scanInStretches(image, query, targets, ranges, 0x8000, fail, threads, kBlock),
        std::runtime_error);
  }
}

TEST(RefsPieces, SlicesSortLikeOneStableSort) {
  std::mt19937 rng(8);
  const auto make = [&](int shape, std::size_t count) {
    Hits hits(count);
    for (std::size_t i = 0; i < count; ++i) {
      std::uint32_t t = 0;
      switch (shape) {
        case 0:  // anywhere, with both ends of the offsets
          t = i % 97 == 0 ? 0xFFFFFFFF : i % 89 == 0 ? 0 : static_cast<std::uint32_t>(rng());
          break;
        case 1:  // most to one target: the slices' quantiles all equal
          t = rng() % 10 == 0 ? static_cast<std::uint32_t>(rng() % 5000) : 0x1234;
          break;
        case 2:  // three targets
          t = 0x100 * static_cast<std::uint32_t>(rng() % 3);
          break;
        default:  // falling: every slice's run ahead of the one before it
          t = static_cast<std::uint32_t>(count - i) / 3;
          break;
      }
      // Offsets in order, as the scan gives them: the sort must keep it.
      hits[i] = {t, static_cast<std::uint32_t>(i), static_cast<RefKind>(i % 7)};
    }
    return hits;
  };
  for (int shape = 0; shape < 4; ++shape) {
    for (const std::size_t count : {std::size_t{5}, std::size_t{1000}, std::size_t{70000}}) {
      const Hits given = make(shape, count);
      std::vector<Triple> expected = triples(given);
      std::stable_sort(expected.begin(), expected.end(), [](const Triple& a, const Triple& b) {
        return std::get<0>(a) < std::get<0>(b);
      });
      for (const std::size_t slices : {1u, 2u, 3u, 7u, 16u}) {
        SCOPED_TRACE(testing::Message()
                     << "shape " << shape << " count " << count << " slices " << slices);
        Hits hits = given;
        corvalis::sortByTargetInSlices(hits, slices);
        EXPECT_EQ(triples(hits), expected);
      }
      Hits hits = given;
      corvalis::sortByTarget(hits);
      EXPECT_EQ(triples(hits), expected);
    }
  }
}

TEST(RefsPieces, OnlyWholeRepeatsAreDropped) {
  // Each of target, offset and kind on its own keeps a hit apart.
  Hits hits = {{5, 1, RefKind::AbsW}, {5, 1, RefKind::AbsW}, {5, 1, RefKind::Pc},
               {5, 3, RefKind::Pc},   {6, 3, RefKind::Pc},   {6, 3, RefKind::Pc}};
  corvalis::removeRepeatedHits(hits);
  EXPECT_EQ(
      triples(hits),
      (std::vector<Triple>{
          {5, 1, RefKind::AbsW}, {5, 1, RefKind::Pc}, {5, 3, RefKind::Pc}, {6, 3, RefKind::Pc}}));
}

// Long target lists are sorted digit by digit: the merge must be the same
// as through a comparison sort, whatever order the list came in.
TEST(RefsPieces, ALongTargetListMergesAsAShortOneWould) {
  std::mt19937 rng(9);
  const auto reference = [](std::vector<OffsetRange> ranges) {
    std::sort(ranges.begin(), ranges.end(),
              [](const OffsetRange& a, const OffsetRange& b) { return a.first < b.first; });
    std::vector<OffsetRange> out;
    for (const OffsetRange& r : ranges) {
      if (!out.empty() && std::uint64_t{r.first} <= std::uint64_t{out.back().last} + 1) {
        out.back().last = std::max(out.back().last, r.last);
      } else {
        out.push_back(r);
      }
    }
    return out;
  };
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    std::vector<OffsetRange> ranges;
    const std::uint32_t spread = round % 2 == 0 ? 0x100000 : 0xFFFFFFFF;
    for (int i = 0; i < 20000; ++i) {
      const auto first = static_cast<std::uint32_t>(rng() % spread);
      const auto width = static_cast<std::uint32_t>(rng() % 40);
      ranges.push_back({first, first + std::min(width, 0xFFFFFFFF - first)});
      if (i % 50 == 0) ranges.push_back({ranges.back().last + 1, ranges.back().last + 1});
    }
    ranges.push_back({0xFFFFFFFF, 0xFFFFFFFF});
    ranges.push_back({0, 0});
    if (round >= 4) {
      std::sort(ranges.begin(), ranges.end(),
                [](const OffsetRange& a, const OffsetRange& b) { return a.first > b.first; });
    }
    EXPECT_EQ(corvalis::mergeRanges(ranges), reference(ranges));
  }
}

}  // namespace
