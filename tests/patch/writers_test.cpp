// The IPS and BPS writers, checked by applying what they write with the
// independent appliers; the Mega Drive header fix against sums done by hand.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "patch/bps_writer.h"
#include "patch/ips_writer.h"
#include "patch/mega_drive.h"
#include "patch_applier.h"

namespace {

using corvalis::testing::Bytes;

Bytes randomBytes(std::size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  Bytes out(size);
  for (auto& b : out) b = static_cast<std::uint8_t>(gen() & 0xFF);
  return out;
}

struct Case {
  const char* name;
  Bytes source;
  Bytes target;
};

std::vector<Case> cases() {
  std::vector<Case> out;
  const Bytes base = randomBytes(0x30000, 1);
  out.push_back({"identical", base, base});
  Bytes scattered = base;
  for (std::size_t i = 0; i < scattered.size(); i += 997) scattered[i] ^= 0x5A;
  out.push_back({"scattered bytes", base, scattered});
  Bytes near = base;  // changes 1 to 6 bytes apart: merged or not
  for (std::size_t gap = 1; gap <= 7; ++gap)
    near[0x1000 + gap * 16] ^= 1, near[0x1000 + gap * 17] ^= 1;
  out.push_back({"changes close together", base, near});
  Bytes wide = base;  // one change wider than an IPS record
  for (std::size_t i = 0x100; i < 0x100 + 0x1FFFF; ++i)
    wide[i] = static_cast<std::uint8_t>(~wide[i]);
  out.push_back({"a change over 64 KiB", base, wide});
  Bytes grown = base;
  grown.resize(base.size() + 0x12345, 0xFF);
  grown[base.size() + 0x200] = 0;
  out.push_back({"grown with a gap of equal bytes", base, grown});
  out.push_back({"from nothing", Bytes{}, Bytes(100, 0)});
  return out;
}

TEST(PatchWriters, IpsAndBpsTurnTheSourceIntoTheTarget) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const auto ips = corvalis::writeIps(c.source, c.target);
    ASSERT_TRUE(ips.has_value());
    EXPECT_EQ(corvalis::testing::applyIps(c.source, *ips), c.target);
    const std::string bps = corvalis::writeBps(c.source, c.target);
    EXPECT_EQ(corvalis::testing::applyBps(c.source, bps), c.target);
  }
}

TEST(PatchWriters, IpsNeverBeginsARecordAtTheEofMarker) {
  constexpr std::size_t kEof = 0x454F46;
  Bytes source(kEof + 0x100, 0);
  for (std::size_t first : {kEof, kEof - 0x10000 + 1}) {
    SCOPED_TRACE(first);
    Bytes target = source;
    // A change from `first` on: the second one is split by the record
    // limit exactly at the marker.
    for (std::size_t i = first; i <= kEof + 3; ++i) target[i] = 0xAA;
    const auto ips = corvalis::writeIps(source, target);
    ASSERT_TRUE(ips.has_value());
    EXPECT_EQ(corvalis::testing::applyIps(source, *ips), target);
    EXPECT_EQ(ips->find(std::string("EOF")), ips->size() - 3);
  }
}

TEST(PatchWriters, IpsRefusesImagesOver16MiB) {
  const Bytes source(16, 0);
  EXPECT_TRUE(corvalis::writeIps(source, Bytes(0x1000000, 1)).has_value());
  EXPECT_FALSE(corvalis::writeIps(source, Bytes(0x1000001, 1)).has_value());
}

TEST(PatchWriters, BpsCarriesTheThreeChecksums) {
  const Bytes source = randomBytes(5000, 2);
  Bytes target = source;
  target[100] ^= 0xFF;
  const std::string bps = corvalis::writeBps(source, target);
  ASSERT_TRUE(corvalis::testing::applyBps(source, bps).has_value());
  // "123456789" has the CRC-32 CBF43926: the source's own, in the footer.
  const Bytes check = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  const std::string checked = corvalis::writeBps(check, check);
  EXPECT_EQ(checked.substr(checked.size() - 12, 4), std::string("\x26\x39\xF4\xCB", 4));
  Bytes other = source;
  other[0] ^= 1;
  EXPECT_FALSE(corvalis::testing::applyBps(other, bps).has_value());  // wrong source
  std::string broken = bps;
  broken[6] ^= 1;
  EXPECT_FALSE(corvalis::testing::applyBps(source, broken).has_value());  // damaged patch
}

Bytes megaDrive(std::size_t size) {
  Bytes image(size, 0);
  std::copy_n("SEGA MEGA DRIVE ", 16, image.begin() + 0x100);
  return image;
}

TEST(MegaDrive, ChecksumSumsBigEndianWordsFromTheHeaderOn) {
  Bytes image = megaDrive(0x205);
  // Words 1234 + FFFF, and the odd last byte 80 as 8000: 0x29233 -> 9233.
  image[0x200] = 0x12, image[0x201] = 0x34, image[0x202] = 0xFF, image[0x203] = 0xFF;
  image[0x204] = 0x80;
  image[0x1FF] = 0x77;  // before 0x200: not summed
  EXPECT_TRUE(corvalis::isMegaDriveImage(image));
  EXPECT_EQ(corvalis::megaDriveChecksum(image), 0x9233);
  EXPECT_FALSE(corvalis::isMegaDriveImage(Bytes(0x200, 0)));
}

TEST(MegaDrive, RomEndFollowsGrowthOnlyWhenItNamedTheOldEnd) {
  for (const std::uint32_t romEnd : {0x3FFu, 0x7FFFFu}) {
    SCOPED_TRACE(romEnd);
    Bytes image = megaDrive(0x600);  // grown from 0x400 by 0x200 bytes of 01
    std::fill(image.begin() + 0x400, image.end(), 0x01);
    image[0x1A4] = static_cast<std::uint8_t>(romEnd >> 24);
    image[0x1A5] = static_cast<std::uint8_t>(romEnd >> 16);
    image[0x1A6] = static_cast<std::uint8_t>(romEnd >> 8);
    image[0x1A7] = static_cast<std::uint8_t>(romEnd);
    const corvalis::HeaderFix fix = corvalis::fixMegaDriveHeader(image, 0x400);
    const std::uint32_t expected = romEnd == 0x3FF ? 0x5FF : romEnd;
    EXPECT_EQ(fix.romEndChanged, romEnd == 0x3FF);
    EXPECT_EQ(image[0x1A6] << 8 | image[0x1A7], static_cast<int>(expected & 0xFFFF));
    // 0x100 words of 0101 from 0x400: 0x10100 -> 0100.
    EXPECT_EQ(image[0x18E] << 8 | image[0x18F], 0x0100);
  }
}

}  // namespace
