// The one-pass reference scan against the naive search, target by target,
// over random images and target sets; and its displacement kinds against the
// two displacement searches.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "m68k/opcodes.h"
#include "naive_refs.h"
#include "refs/refs.h"
#include "search/scans.h"

namespace {

using corvalis::OffsetRange;
using corvalis::RefKind;
using corvalis::RefKinds;
using corvalis::RefsQuery;
using corvalis::testing::NaiveRef;

void addReferences(std::mt19937& rng, std::vector<std::uint8_t>& bytes);

// Random bytes, or words chosen to be references: instructions with
// PC-relative, (xxx).W and branch operands whose displacements stay near.
std::vector<std::uint8_t> randomImage(std::mt19937& rng, std::size_t size, bool structured) {
  std::vector<std::uint8_t> bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
  if (structured) addReferences(rng, bytes);
  // No 68020 full-format index words: clear bit 8 in the words after any
  // first word with an indexed operand (source, or MOVE's destination).
  for (std::size_t p = 0; p + 1 < size; p += 2) {
    const unsigned w = unsigned{bytes[p]} << 8 | bytes[p + 1];
    const bool move = (w >> 12) >= 1 && (w >> 12) <= 3;
    if ((w & 0x38) == 0x30 || (w & 0x3F) == 0x3B || (move && (w & 0x1C0) == 0x180)) {
      for (std::size_t k = p + 2; k < p + 10 && k < size; k += 2) bytes[k] &= 0xFE;
    }
  }
  return bytes;
}

void addReferences(std::mt19937& rng, std::vector<std::uint8_t>& bytes) {
  const std::size_t size = bytes.size();
  std::vector<std::uint16_t> candidates;
  for (unsigned w = 0; w < 0x10000; ++w) {
    const auto& info = corvalis::m68k::opcodeInfo(static_cast<std::uint16_t>(w));
    if (info.pcExt != 0 || info.absWExt[0] != 0 || info.branch) {
      candidates.push_back(static_cast<std::uint16_t>(w));
    }
  }
  for (std::size_t p = 0; p + 1 < size; p += 2) {
    const unsigned roll = rng() % 8;
    std::uint16_t w = 0;
    if (roll < 3) {
      w = candidates[rng() % candidates.size()];
    } else if (roll < 5) {
      w = static_cast<std::uint16_t>(rng() % 64 - 32);  // a short displacement or address
    } else if (roll == 5 && p + 3 < size) {
      // A long near the image: a pointer, a flagged pointer or a displacement.
      const auto value =
          static_cast<std::uint32_t>(rng() % (size + 32)) | (rng() % 3 == 0 ? 0x80000000u : 0u);
      for (int k = 0; k < 4; ++k)
        bytes[p + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(value >> (24 - 8 * k));
      p += 2;
      continue;
    } else {
      continue;
    }
    bytes[p] = static_cast<std::uint8_t>(w >> 8);
    bytes[p + 1] = static_cast<std::uint8_t>(w);
  }
}

std::vector<OffsetRange> randomRanges(std::mt19937& rng, std::uint32_t size) {
  std::vector<OffsetRange> out;
  const auto pick = [&](std::uint32_t limit) { return static_cast<std::uint32_t>(rng() % limit); };
  const unsigned count = 1 + pick(5);
  for (unsigned i = 0; i < count; ++i) {
    const std::uint32_t first = pick(size + 32);
    out.push_back({first, first + pick(i == 0 ? 64 : 24)});
  }
  switch (pick(5)) {
    case 0:  // one touching the last, one overlapping it
      out.push_back({out.back().last + 1, out.back().last + 1 + pick(8)});
      out.push_back({out.back().first, out.back().last + pick(8)});
      break;
    case 1:  // the image's first bytes
      out.push_back({0, pick(16)});
      break;
    case 2:  // the image's last bytes and beyond
      out.push_back({size > 8 ? size - 1 - pick(8) : 0, size + pick(8)});
      break;
    case 3:  // everything
      out.push_back({0, size + 16});
      break;
    default:
      break;
  }
  return out;
}

// Up to 10 bytes from `at`, for a failure's message.
std::string bytesAt(const std::vector<std::uint8_t>& image, std::uint32_t at) {
  std::string out;
  for (std::size_t p = at; p < image.size() && p < at + std::size_t{10}; ++p) {
    out += "0123456789ABCDEF"[image[p] >> 4];
    out += "0123456789ABCDEF"[image[p] & 15];
    out += ' ';
  }
  return out;
}

std::vector<NaiveRef> triples(const std::vector<corvalis::Reference>& refs) {
  std::vector<NaiveRef> out;
  for (const auto& r : refs) out.push_back({r.target, r.at, r.kind});
  return out;
}

TEST(RefsScan, FindsWhatTheNaiveSearchFinds) {
  std::mt19937 rng(20240601);
  std::array<int, corvalis::kRefKindCount> perKind{};  // so that no kind goes untried
  for (int round = 0; round < 160; ++round) {
    SCOPED_TRACE(round);
    const std::size_t size = round % 10 == 0 ? rng() % 16 : 64 + rng() % 2000;
    const std::vector<std::uint8_t> image = randomImage(rng, size, round % 2 == 0);
    RefsQuery query;
    query.targets = randomRanges(rng, static_cast<std::uint32_t>(size));
    query.kinds = round % 3 == 0 ? RefKinds::all() : RefKinds::defaults();
    query.align = round % 4 == 1 ? 1 : 2;
    if (round % 5 == 2) query.base = 0x10;
    if (round % 5 == 4) {  // (xxx).W addresses from FFFF8000 on lead past 0x8000
      query.base = 0xFFFF0000;
      query.targets.push_back({0x7FE0, 0x8040});
    }
    if (round % 6 == 5 && size > 8) {
      query.within = {{static_cast<std::uint32_t>(size / 3), static_cast<std::uint32_t>(size / 2)},
                      {static_cast<std::uint32_t>(size - 3), 0xFFFFFFFF}};
    }

    const auto refs = corvalis::findReferences(image, query);
    const auto found = triples(refs);
    const auto expected = corvalis::testing::naiveReferences(image, query);
    const auto [a, b] = std::mismatch(found.begin(), found.end(), expected.begin(), expected.end());
    ASSERT_TRUE(a == found.end() && b == expected.end())
        << "first difference: found "
        << (a == found.end() ? "nothing" : ::testing::PrintToString(*a)) << ", expected "
        << (b == expected.end() ? "nothing" : ::testing::PrintToString(*b)) << "; bytes there "
        << bytesAt(image,
                   std::min(a == found.end() ? ~0u : a->at, b == expected.end() ? ~0u : b->at));
    for (const auto& r : refs) {
      ++perKind[static_cast<std::size_t>(r.kind)];
      ASSERT_LE(r.at + r.length, image.size());
      ASSERT_TRUE(std::equal(r.byteSpan().begin(), r.byteSpan().end(), image.begin() + r.at));
      const bool instruction =
          r.kind == RefKind::AbsW || r.kind == RefKind::Pc || r.kind == RefKind::Branch;
      ASSERT_EQ(r.isInstruction(), instruction);
    }
  }
  for (int k = 0; k < corvalis::kRefKindCount; ++k) {
    EXPECT_GE(perKind[static_cast<std::size_t>(k)], 20)
        << corvalis::refKindName(static_cast<RefKind>(k));
  }
}

// Images large enough that most of the scan lies far from every target,
// where relative kinds are skipped block by block, and bases that put the
// (xxx).W addresses in or out of the targets' reach.
TEST(RefsScan, FarFromTheTargetsFindsWhatTheNaiveSearchFinds) {
  std::mt19937 rng(7);
  struct Case {
    std::uint32_t base;
    bool lowTargets;  // a few targets that (xxx).W operands reach with base 0
  };
  for (const Case c : {Case{0, false}, Case{0, true}, Case{0x100, true}, Case{0xFFFF0000, false}}) {
    SCOPED_TRACE(c.base);
    const std::size_t size = std::size_t{3} << 16;
    const std::vector<std::uint8_t> image = randomImage(rng, size, true);
    RefsQuery query;
    query.kinds = RefKinds::all();
    query.base = c.base;
    const auto middle = static_cast<std::uint32_t>(size / 2 + rng() % 1000);
    query.targets = {{middle, middle + 24}, {middle + 200, middle + 201}};
    if (c.lowTargets) query.targets.push_back({0x180, 0x1A0});
    if (c.base == 0xFFFF0000) query.targets.push_back({0x8000, 0x8010});
    const auto found = triples(corvalis::findReferences(image, query));
    EXPECT_EQ(found, corvalis::testing::naiveReferences(image, query));
    EXPECT_GE(found.size(), 4u);
  }
}

// Targets scattered over every block, so that each block's relative targets
// are looked up in the window of the set that moves with the scan: over
// several 64 KiB steps, from offset 0 (where targets below it wrap) to the
// image's end, with targets past it too.
TEST(RefsScan, TargetsInEveryBlockFindWhatTheNaiveSearchFinds) {
  std::mt19937 rng(23);
  for (const bool code : {true, false}) {
    SCOPED_TRACE(code);
    const std::size_t size = (std::size_t{3} << 16) + 126;
    const std::vector<std::uint8_t> image = randomImage(rng, size, code);
    RefsQuery query;
    query.kinds = RefKinds::all();
    for (int i = 0; i < 150; ++i) {
      const auto t = static_cast<std::uint32_t>(rng() % (size + 0x20000));
      query.targets.push_back({t, t + static_cast<std::uint32_t>(rng() % 3)});
    }
    query.targets.push_back({0, 3});
    const auto found = triples(corvalis::findReferences(image, query));
    EXPECT_EQ(found, corvalis::testing::naiveReferences(image, query));
    EXPECT_GE(found.size(), 100u);
  }
}

// A large image is scanned in stretches on every core at once; their hits
// must join into exactly the list that small runs over its parts give.
TEST(RefsScan, ALargeImageListsWhatRunsOverItsPartsList) {
  std::mt19937 rng(11);
  const std::size_t size = std::size_t{16} << 20;
  const std::vector<std::uint8_t> image = randomImage(rng, size, false);
  RefsQuery query;
  query.kinds = RefKinds::all();
  query.align = 1;
  const auto middle = static_cast<std::uint32_t>(size / 2);
  // Every even offset from middle - 0x10000 to middle has a disp16 hit.
  query.targets = {{middle - 0x10000, middle + 0x10000}, {0x1000, 0x1100}, {0xF00000, 0xF00040}};
  const auto whole = triples(corvalis::findReferences(image, query));

  std::vector<NaiveRef> parts;
  constexpr std::uint32_t kPart = 0x300001;  // odd: parts start at odd and even offsets
  for (std::uint32_t first = 0; first < size; first += kPart) {
    RefsQuery part = query;
    part.within = {{first, first + kPart - 1}};
    const auto found = triples(corvalis::findReferences(image, part));
    parts.insert(parts.end(), found.begin(), found.end());
  }
  std::sort(parts.begin(), parts.end(), [](const NaiveRef& a, const NaiveRef& b) {
    return std::tie(a.target, a.at, a.kind) < std::tie(b.target, b.at, b.kind);
  });
  EXPECT_GT(whole.size(), 1000u);
  EXPECT_EQ(whole, parts);
}

TEST(RefsScan, DisplacementKindsListWhatTheDisplacementSearchesList) {
  std::mt19937 rng(99);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    const std::size_t size = 1 + rng() % 600;
    std::vector<std::uint8_t> image(size);
    for (std::size_t p = 0; p < size; ++p) {  // small values: displacements that match
      image[p] = static_cast<std::uint8_t>(p % 4 < 2 ? 0 : rng() % 8 == 0 ? rng() : rng() % 3);
    }
    const auto t = static_cast<std::int32_t>(rng() % (size + 1));
    const corvalis::Bytes bytes(image);
    for (const RefKind kind : {RefKind::Disp16, RefKind::Disp32}) {
      RefsQuery query;
      query.targets = {{static_cast<std::uint32_t>(t), static_cast<std::uint32_t>(t)}};
      query.kinds = RefKinds().with(kind);
      query.align = 1;
      auto classic = kind == RefKind::Disp16 ? corvalis::scanDisplacement16(bytes, t, {}).positions
                                             : corvalis::scanDisplacement32(bytes, t, {}).positions;
      std::vector<std::uint32_t> expected(classic.rbegin(), classic.rend());
      std::vector<std::uint32_t> found;
      for (const auto& r : corvalis::findReferences(image, query)) found.push_back(r.at);
      EXPECT_EQ(found, expected) << corvalis::refKindName(kind) << " to " << t;
    }
  }
}

}  // namespace
