// The listing cut into pieces and made on several threads against the same
// listing made whole on one: pieces of a few candidates put a seam between
// every pair of neighbours somewhere, so a displacement word folded into the
// instruction before it, a target whose references run over a seam, a line
// the filter drops at a seam and a relocation merged in at one all meet it.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "layout_writers.h"
#include "layouts/layouts.h"
#include "m68k/analysis.h"
#include "recording_window_ops.h"
#include "refs/layout_refs.h"
#include "refs/refs.h"
#include "refs/refs_evidence.h"
#include "refs/refs_format.h"

namespace {

using corvalis::Layout;
using corvalis::LayoutKind;
using corvalis::ListingSplit;
using corvalis::Reference;
using corvalis::RefFilter;
using corvalis::RefsFormat;
using corvalis::testing::Bytes;
using corvalis::testing::RecordingWindowOps;

constexpr std::uint32_t kCodeEnd = 0x1000;  // code, then data
constexpr std::uint32_t kImageEnd = 0x1800;
constexpr std::uint32_t kFirstTarget = 0x200;
constexpr std::uint32_t kTargets = 24;  // even offsets from kFirstTarget

// Code reached from 0 whose operands lead to a few targets, then data
// holding longs and words that lead there too, and the positions of the
// absolute longs a loader would relocate.
struct Sample {
  Bytes image;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> relocations;  // position, value
};

Sample sample() {
  Sample s;
  std::mt19937 random(11);
  const auto target = [&] {
    return kFirstTarget + 2 * static_cast<std::uint32_t>(random() % kTargets);
  };
  const auto word = [&](std::uint32_t w) {
    s.image.push_back(static_cast<std::uint8_t>(w >> 8));
    s.image.push_back(static_cast<std::uint8_t>(w));
  };
  const auto longWord = [&](std::uint32_t value, bool relocated) {
    if (relocated) s.relocations.emplace_back(static_cast<std::uint32_t>(s.image.size()), value);
    word(value >> 16);
    word(value & 0xFFFF);
  };
  const auto here = [&] { return static_cast<std::uint32_t>(s.image.size()); };
  while (here() + 8 < kCodeEnd) {
    const std::uint32_t to = target();
    switch (random() % 6) {
      case 0:  // lea d16(pc),a0: its displacement word is a disp16 to the same target
        word(0x41FA);
        word(to - here());
        break;
      case 1:  // beq.w, likewise
        word(0x6700);
        word(to - here());
        break;
      case 2:  // jsr (xxx).w
        word(0x4EB8);
        word(to);
        break;
      case 3:  // move.l #xxx,d0
        word(0x203C);
        longWord(to, true);
        break;
      case 4:  // bsr.s
        word(0x6100 | ((to - here() - 2) & 0xFF));
        break;
      default:
        word(0x4E71);
    }
  }
  while (here() < kCodeEnd) word(0x4E75);
  while (here() < kImageEnd) {
    switch (random() % 3) {
      case 0:
        longWord(target(), true);
        break;
      case 1:  // a word leading to a target from its own place
        word(target() - here());
        break;
      default:
        word(random() & 0xFFFF);
    }
  }
  return s;
}

std::unique_ptr<Layout> layoutOf(const corvalis::LayoutInput& input,
                                 std::optional<LayoutKind> kind) {
  auto chosen = corvalis::chooseLayout(input, kind);
  if (auto* error = std::get_if<std::string>(&chosen)) {
    ADD_FAILURE() << *error;
    return nullptr;
  }
  return std::move(std::get<corvalis::ChosenLayout>(chosen).layout);
}

struct Listed {
  std::string text;
  std::vector<std::string> messages;
  std::uint64_t count = 0;
  bool operator==(const Listed&) const = default;
};

class Listing {
 public:
  explicit Listing(std::unique_ptr<Layout> layout, bool unrelocated = false)
      : layout_(std::move(layout)), columns_(corvalis::refsColumnsFor(*layout_)) {
    query_.query.targets = {{kFirstTarget, kFirstTarget + 2 * kTargets}};
    query_.query.kinds = corvalis::RefKinds::all();
    query_.unrelocated = unrelocated;
    corvalis::m68k::AnalysisOptions options;
    options.entries = {0};
    map_ = corvalis::m68k::analyseCode(layout_->image(), options);
    evidence_ =
        std::make_unique<corvalis::RefEvidence>(layout_->image(), map_, layout_->relocates());
  }

  corvalis::ReferenceSource source(const RefFilter& filter) const {
    return corvalis::judgedReferenceSource(
        corvalis::layoutReferenceSource(*layout_, names_, query_), *evidence_, filter);
  }

  // Through the writer, cut as `split` says, pieces joined in order.
  Listed written(RefsFormat format, const RefFilter& filter, const ListingSplit& split) const {
    Listed out;
    RecordingWindowOps ops;
    corvalis::ReferenceWriter writer;
    writer.append = [&](std::string& piece, const Reference& ref) {
      corvalis::appendReference(piece, ref, format, columns_);
    };
    writer.write = [&](std::string_view piece) { out.text.append(piece); };
    out.count = corvalis::runReferenceSource(source(filter), ops, writer, split);
    out.messages = ops.messages;
    return out;
  }

  // One reference at a time, as the window and the page take them.
  Listed sunk(RefsFormat format, const RefFilter& filter) const {
    Listed out;
    RecordingWindowOps ops;
    out.count = corvalis::runReferenceSource(source(filter), ops, [&](const Reference& ref) {
      corvalis::appendReference(out.text, ref, format, columns_);
    });
    out.messages = ops.messages;
    return out;
  }

 private:
  std::unique_ptr<Layout> layout_;
  std::vector<std::string> names_ = {"even.bin", "odd.bin"};
  corvalis::LayoutRefsQuery query_;
  corvalis::RefsColumns columns_;
  corvalis::m68k::CodeMap map_;
  std::unique_ptr<corvalis::RefEvidence> evidence_;
};

RefFilter filterOf(unsigned where, bool sureOnly) {
  RefFilter filter;
  filter.where = where;
  filter.sureOnly = sureOnly;
  return filter;
}

TEST(RefsListing, PiecesOnSeveralThreadsGiveTheWholeListingOfOne) {
  const Sample s = sample();
  corvalis::testing::Program program;
  program.image = s.image;
  program.dataStart = kCodeEnd;
  program.bssStart = kImageEnd;
  program.bssEnd = kImageEnd + 0x40;
  program.relocations = s.relocations;
  const corvalis::testing::Written hunks = corvalis::testing::writeHunks(program, false);
  const corvalis::testing::Written pair = corvalis::testing::writePair(s.image);

  struct Case {
    std::string name;
    std::unique_ptr<Layout> layout;
    bool unrelocated = false;
  };
  std::vector<Case> cases;
  cases.push_back({"raw", layoutOf({s.image, "rom.bin", {}, ""}, LayoutKind::Raw)});
  cases.push_back(
      {"pair", layoutOf({pair.file, "even.bin", pair.odd, "odd.bin"}, LayoutKind::Pair)});
  cases.push_back({"hunk", layoutOf({hunks.file, "a.out", {}, ""}, std::nullopt)});
  cases.push_back(
      {"hunk, unrelocated too", layoutOf({hunks.file, "a.out", {}, ""}, std::nullopt), true});

  const std::vector<RefFilter> filters = {filterOf(0xF, false), filterOf(0xF, true),
                                          filterOf(1u << 0, false), filterOf(0b1100, false)};
  const std::vector<ListingSplit> splits = {{1, 1}, {3, 4}, {2, 3}, {1, 8}, {5, 2}, {7, 16}};
  for (Case& c : cases) {
    ASSERT_NE(c.layout, nullptr) << c.name;
    const Listing listing(std::move(c.layout), c.unrelocated);
    for (const RefsFormat format : {RefsFormat::Text, RefsFormat::Jsonl, RefsFormat::Csv}) {
      for (const RefFilter& filter : filters) {
        const Listed whole = listing.written(format, filter, {std::size_t{1} << 30, 1});
        SCOPED_TRACE(c.name + ", format " + std::to_string(static_cast<int>(format)) + ", where " +
                     std::to_string(filter.where) + (filter.sureOnly ? ", sure" : ""));
        // Enough lines that the pieces cut targets' runs, and the filter
        // keeps some and drops some.
        if (filter.where == 0xF && !filter.sureOnly) {
          EXPECT_GT(whole.count, 300u);
        }
        EXPECT_GT(whole.count, 10u);
        EXPECT_EQ(whole, listing.sunk(format, filter));
        for (const ListingSplit& split : splits) {
          SCOPED_TRACE(std::to_string(split.candidatesPerPiece) + " a piece, " +
                       std::to_string(split.threads) + " threads");
          EXPECT_EQ(listing.written(format, filter, split), whole);
        }
      }
    }
  }
}

// Nothing found, or everything found dropped by the filter.
TEST(RefsListing, NothingListedWritesNothingAndCountsNone) {
  const Sample s = sample();
  const Bytes zeros(64, 0);
  for (const bool found : {false, true}) {
    SCOPED_TRACE(found);
    const Bytes& image = found ? s.image : zeros;
    const Listing listing(layoutOf({image, "rom.bin", {}, ""}, LayoutKind::Raw));
    const Listed none = listing.written(RefsFormat::Text, filterOf(0, false), {3, 4});
    EXPECT_EQ(none.text, "");
    EXPECT_EQ(none.count, 0u);
    EXPECT_EQ(none.messages.back(), "0 ссылок на 0 адресов");
  }
}

// A failure while a piece is made, or while one is written, ends the run
// and reaches the caller; no thread is left waiting.
TEST(RefsListing, AFailureOnAnyThreadReachesTheCaller) {
  const Sample s = sample();
  const Listing listing(layoutOf({s.image, "rom.bin", {}, ""}, LayoutKind::Raw));
  RecordingWindowOps ops;
  for (const int failing : {0, 1, 57}) {
    SCOPED_TRACE(failing);
    std::atomic<int> appended = 0;
    corvalis::ReferenceWriter writer;
    writer.append = [&](std::string& piece, const Reference&) {
      piece += 'x';
      if (appended++ == failing) throw std::runtime_error("append");
    };
    writer.write = [](std::string_view) {};
    EXPECT_THROW(corvalis::runReferenceSource(listing.source({}), ops, writer, {3, 4}),
                 std::runtime_error);

    int written = 0;
    writer.append = [](std::string& piece, const Reference&) { piece += 'x'; };
    writer.write = [&](std::string_view) {
      if (written++ == failing) throw std::runtime_error("write");
    };
    EXPECT_THROW(corvalis::runReferenceSource(listing.source({}), ops, writer, {3, 4}),
                 std::runtime_error);
  }
}

}  // namespace
