// The scan at the edges the random images rarely reach: the quick pass's
// reach, a reference repeated within one instruction, a long that ends on
// the image's last byte; and the count message's Russian plurals.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "refs/refs.h"

namespace {

using corvalis::RefKind;
using corvalis::RefKinds;
using corvalis::RefsQuery;

struct Found {
  std::uint32_t at;
  RefKind kind;
  std::uint32_t target;
  bool operator==(const Found&) const = default;
};

std::vector<Found> find(const std::vector<std::uint8_t>& image, std::uint32_t target,
                        RefKinds kinds, int align = 2) {
  RefsQuery query;
  query.targets = {{target, target}};
  query.kinds = kinds;
  query.align = align;
  std::vector<Found> out;
  for (const auto& r : corvalis::findReferences(image, query)) {
    out.push_back({r.at, r.kind, r.target});
  }
  return out;
}

void PrintTo(const Found& f, std::ostream* out) {
  *out << corvalis::refKindName(f.kind) << " at " << std::hex << f.at << " to " << f.target;
}

TEST(RefsScanEdges, ABranchFarBackInALongRunOfCodeIsFound) {
  // 256 KiB of NOPs; a bra.w 0x6000 bytes back, beyond a quarter of the
  // reach the quick pass allows relative references.
  std::vector<std::uint8_t> image(256 * 1024);
  for (std::size_t p = 0; p < image.size(); p += 2) {
    image[p] = 0x4E;
    image[p + 1] = 0x71;
  }
  const std::uint32_t target = 0x20000;
  const std::uint32_t at = target + 0x6000 - 2;  // bra.w: PC + 2 - 0x6000
  image[at] = 0x60;
  image[at + 1] = 0x00;
  image[at + 2] = 0xA0;
  image[at + 3] = 0x00;
  EXPECT_EQ(find(image, target, RefKinds().with(RefKind::Branch)),
            (std::vector<Found>{{at, RefKind::Branch, target}}));
}

TEST(RefsScanEdges, AnInstructionWithTwoOperandsToOneTargetIsListedOnce) {
  const std::vector<std::uint8_t> image = {0x31, 0xF8, 0x00, 0x10, 0x00, 0x10};  // move.w $10,$10
  EXPECT_EQ(find(image, 0x10, RefKinds().with(RefKind::AbsW)),
            (std::vector<Found>{{0, RefKind::AbsW, 0x10}}));
}

TEST(RefsScanEdges, ALongEndingOnTheLastByteIsRead) {
  struct Case {
    std::vector<std::uint8_t> image;
    int align;
    std::vector<Found> found;
  };
  const Case cases[] = {
      // At an odd offset: the last four bytes of seven.
      {{0x11, 0x22, 0x33, 0x00, 0x00, 0x00, 0x20}, 1, {{3, RefKind::Abs32, 0x20}}},
      {{0x11, 0x22, 0x33, 0x00, 0x00, 0x00, 0x20}, 2, {}},
      // At an even one: the last four of six, and none past the end.
      {{0x11, 0x22, 0x00, 0x00, 0x00, 0x20}, 2, {{2, RefKind::Abs32, 0x20}}},
      {{0x11, 0x22, 0x00, 0x00, 0x00}, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image.size());
    EXPECT_EQ(find(c.image, 0x20, RefKinds().with(RefKind::Abs32), c.align), c.found);
  }
}

TEST(RefsCountMessage, SaysTheNumbersWithTheirRussianPlurals) {
  const std::pair<std::uint64_t, std::string> cases[] = {
      {0, "0 ссылок на 0 адресов"},       {1, "1 ссылка на 1 адрес"},
      {2, "2 ссылки на 2 адреса"},        {4, "4 ссылки на 4 адреса"},
      {5, "5 ссылок на 5 адресов"},       {11, "11 ссылок на 11 адресов"},
      {12, "12 ссылок на 12 адресов"},    {14, "14 ссылок на 14 адресов"},
      {21, "21 ссылка на 21 адрес"},      {22, "22 ссылки на 22 адреса"},
      {101, "101 ссылка на 101 адрес"},   {111, "111 ссылок на 111 адресов"},
      {112, "112 ссылок на 112 адресов"},
  };
  for (const auto& [n, text] : cases) EXPECT_EQ(corvalis::referenceCountMessage(n, n), text);
}

}  // namespace
