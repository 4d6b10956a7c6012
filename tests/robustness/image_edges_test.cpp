// The image's last bytes: targets at its size and just below, matches that
// end on its last byte, and forms that would need a byte past it. Nothing
// past the end is read (AddressSanitizer watches the engine's own buffer;
// the sentinel below watches the scans).

#include <gtest/gtest.h>

#include <vector>

#include "image/conversions.h"
#include "image/user_error.h"
#include "literal/literal_searches.h"
#include "robustness_support.h"
#include "search/scans.h"

namespace robustness {
namespace {

using corvalis::SearchKind;

std::string imageOf(std::size_t size, std::size_t at, const std::string& tail) {
  std::string bytes(size, '\xEE');
  bytes.replace(at, tail.size(), tail);
  return bytes;
}

// Runs `kind` through the engine and through the literal searches and
// returns the engine's list after checking that the two runs agree.
std::string agreedList(SearchKind kind, const fs::path& image, const Fields& fields) {
  WindowRun product = runInWindow(kind, image, fields);
  WindowRun literal;
  literal.state.RomFileName = image;
  literal.ops.list = product.ops.list;
  literal.ops.address = fields.address;
  literal.ops.depth = fields.depth;
  literal.ops.reach = fields.reach;
  try {
    literal.outcome = corvalis::literal::runSearch(kind, literal.state, literal.ops).outcome;
  } catch (const corvalis::UserError& e) {
    literal.error = e.what();
  }
  EXPECT_EQ(product.ops.list, literal.ops.list);
  EXPECT_EQ(product.ops.messages, literal.ops.messages);
  EXPECT_EQ(product.ops.progressMax, literal.ops.progressMax);
  EXPECT_EQ(product.ops.progressPosition, literal.ops.progressPosition);
  EXPECT_EQ(product.error.has_value(), literal.error.has_value());
  EXPECT_EQ(product.outcome.matches, literal.outcome.matches);
  return product.ops.list;
}

struct LastBytesMatch {
  SearchKind kind;
  std::size_t size;
  std::string target;
  std::size_t at;  // where the match's bytes start; they end on the last byte
  std::string bytes;
  std::string line;  // the result line it gives
};

const LastBytesMatch kLastBytes[] = {
    {SearchKind::Displacement16, 0x40, "40", 0x3E, std::string("\x00\x02", 2),
     "\n$ 0000003E  (00 02)"},
    {SearchKind::Displacement32, 0x40, "40", 0x3C, std::string("\x00\x00\x00\x04", 4),
     "\n$ 0000003C  (00 00 00 04)"},
    {SearchKind::Call, 0x40, "40", 0x3C, std::string("\x61\x00\x00\x02", 4),
     "\n$ 0000003C  (61 00 00 02)"},
    {SearchKind::Upward16, 0x41, "41", 0x3E, std::string("\x00\x03", 2),
     "\n$ 0000003E  =>  $ 0000003E  (00 03)"},
    {SearchKind::Upward32, 0x40, "40", 0x3C, std::string("\x00\x00\x00\x04", 4),
     "\n$ 0000003C  =>  $ 0000003C  (00 00 00 04)"},
    {SearchKind::Downward16, 0x40, "3E", 0x3E, std::string("\x00\x02", 2),
     "\n$ 0000003C  =>  $ 0000003E  (0002)"},
    {SearchKind::Downward32, 0x40, "3C", 0x3C, std::string("\x00\x00\x00\x02", 4),
     "\n$ 0000003A  =>  $ 0000003C  (00 00 00 02)"},
};

TEST(ImageEdges, MatchesEndingOnTheLastByteAreFound) {
  TempDir dir;
  const fs::path image = dir.path() / "rom.bin";
  for (const LastBytesMatch& c : kLastBytes) {
    SCOPED_TRACE(std::string(corvalis::searchKindName(c.kind)));
    writeFile(image, imageOf(c.size, c.at, c.bytes));
    const std::string list = agreedList(c.kind, image, {c.target, "40", "18"});
    EXPECT_NE(list.find(c.line), std::string::npos) << list;
  }
}

// Targets at the size and just below it, on images whose last bytes start
// forms that would end past the image.
TEST(ImageEdges, TargetsAtTheSizeAndJustBelowAgreeWithTheLiteralSearches) {
  TempDir dir;
  const fs::path image = dir.path() / "rom.bin";
  const std::string tails[] = {std::string(4, '\0'), std::string("\x61\x00\x00", 3),
                               std::string("\x00\x00", 2), std::string(1, '\0'),
                               std::string("\x00\x01", 2)};
  for (std::size_t size : {0x40u, 0x41u, 0x10003u}) {
    for (const std::string& tail : tails) {
      writeFile(image, imageOf(size, size - tail.size(), tail));
      for (std::size_t below : {0u, 1u, 2u, 3u}) {
        const std::string target = corvalis::IntToHex(static_cast<std::int64_t>(size - below), 1);
        for (SearchKind kind : kAllKinds) {
          SCOPED_TRACE(std::string(corvalis::searchKindName(kind)) + " size " +
                       std::to_string(size) + " target " + target + " tail of " +
                       std::to_string(tail.size()));
          agreedList(kind, image, {target, "40", "18"});
        }
      }
    }
  }
}

// The pure scans over a span that stops one byte (or a few) before bytes
// that would complete a match: the same scan over the longer span finds it,
// the shorter one must not, and every hit it gives lies inside its span.
struct Sentinel {
  std::string name;
  std::size_t size;
  std::int32_t target;
  std::string tail;   // the span's last bytes
  std::string after;  // the sentinel bytes just past the span
  std::int32_t depth = 8;
  std::int32_t reach = 0x18;
};

const Sentinel kSentinels[] = {
    {"disp16", 0x41, 0x41, std::string(1, '\0'), "\x01"},
    {"disp32", 0x40, 0x3F, std::string(3, '\0'), "\x02"},
    {"disp32", 0x40, 0x40, std::string(2, '\0'), std::string("\x00\x02", 2)},
    {"disp32", 0x40, 0x3F, std::string(1, '\0'), std::string(3, '\0')},
    {"call", 0x40, 0x3F, std::string("\x61\x00\x00", 3), std::string(1, '\0')},
    {"call", 0x40, 0x40, std::string("\x61\x00", 2), std::string(2, '\0')},
    {"up16", 0x41, 0x41, std::string(1, '\0'), "\x01"},
    {"up32", 0x41, 0x41, std::string(3, '\0'), "\x03"},
    {"up32", 0x40, 0x40, std::string(2, '\0'), std::string("\x00\x02", 2)},
    {"up32", 0x41, 0x41, std::string(1, '\0'), std::string("\x00\x00\x01", 3)},
    {"down16", 0x41, 0x41, std::string(1, '\0'), "\x01"},
    {"down32", 0x41, 0x3E, std::string(3, '\0'), "\x02"},
    {"down32", 0x40, 0x3E, std::string(2, '\0'), std::string("\x00\x02", 2)},
    {"down32", 0x41, 0x41, std::string(1, '\0'), std::string("\x00\x00\x03", 3)},
};

// Where each hit's bytes end, one past its last byte.
std::vector<std::int64_t> hitEnds(const std::string& kind, corvalis::Bytes image,
                                  std::int32_t target, std::int32_t depth, std::int32_t reach) {
  std::vector<std::int64_t> ends;
  auto pointer = [&](const corvalis::PointerScan& scan, int width) {
    for (auto p : scan.positions) ends.push_back(p + width);
  };
  auto table = [&](const corvalis::TableScan& scan, int width) {
    for (const auto& hit : scan.hits) ends.push_back(hit.entry + width);
  };
  if (kind == "disp16") pointer(corvalis::scanDisplacement16(image, target, {}), 2);
  if (kind == "disp32") pointer(corvalis::scanDisplacement32(image, target, {}), 4);
  if (kind == "call") pointer(corvalis::scanCalls(image, target, {}), 4);
  if (kind == "up16") table(corvalis::scanUpward16(image, target, depth, {}), 2);
  if (kind == "up32") table(corvalis::scanUpward32(image, target, depth, {}), 4);
  if (kind == "down16") table(corvalis::scanDownward16(image, target, depth, {}), 2);
  if (kind == "down32") table(corvalis::scanDownward32(image, target, depth, reach, {}), 4);
  return ends;
}

TEST(ImageEdges, ScansNeverUseTheSentinelPastTheirSpan) {
  for (const Sentinel& c : kSentinels) {
    SCOPED_TRACE(c.name + " size " + std::to_string(c.size) + " target " +
                 std::to_string(c.target) + " tail of " + std::to_string(c.tail.size()));
    std::vector<std::uint8_t> buffer(c.size, 0xEE);
    for (std::size_t i = 0; i < c.tail.size(); ++i) {
      buffer[c.size - c.tail.size() + i] = static_cast<std::uint8_t>(c.tail[i]);
    }
    for (char s : c.after) buffer.push_back(static_cast<std::uint8_t>(s));
    const corvalis::Bytes whole(buffer.data(), buffer.size());
    const corvalis::Bytes span = whole.first(c.size);

    const auto longer = hitEnds(c.name, whole, c.target, c.depth, c.reach);
    const auto size = static_cast<std::int64_t>(c.size);
    bool straddles = false;
    for (auto end : longer) straddles = straddles || end > size;
    ASSERT_TRUE(straddles) << "the sentinel would not make a match: the case is wrong";

    std::vector<std::int64_t> inside;
    for (auto end : longer) {
      if (end <= size) inside.push_back(end);
    }
    const auto shorter = hitEnds(c.name, span, c.target, c.depth, c.reach);
    for (auto end : shorter) EXPECT_LE(end, size) << "a hit uses a byte past the span";
    EXPECT_EQ(shorter, inside);

    // An exact copy, so that AddressSanitizer stops a read past it.
    const std::vector<std::uint8_t> exact(buffer.begin(), buffer.begin() + size);
    EXPECT_EQ(
        hitEnds(c.name, corvalis::Bytes(exact.data(), exact.size()), c.target, c.depth, c.reach),
        inside);
  }
}

}  // namespace
}  // namespace robustness
