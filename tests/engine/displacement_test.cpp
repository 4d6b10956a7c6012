// The 16-bit and 32-bit displacement searches: a stored word or long that
// equals its own distance to the target.

#include "engine_fixture.h"

namespace engine_test {
namespace {

using corvalis::SearchKind;

TEST_P(SearchTable, ListsExactlyTheExpectedLines) {
  runCase(GetParam());
}

const SearchCase kDisplacement16Cases[] = {
    {.name = "word_0100_below_target",
     .kind = SearchKind::Displacement16,
     .image = {0x1100, 0xFF, {{0x0F00, {0x01, 0x00}}}},
     .address = "1000",
     .lines = {"\n$ 00000F00  (01 00)"},
     .messages = {found(1)},
     .max = 0x1000,
     .position = 0x1000},
    {.name = "target_zero_examines_position_zero_alone",
     .kind = SearchKind::Displacement16,
     .image = {2, 0x00, {}},
     .address = "0",
     .lines = {"\n$ 00000000  (00 00)"},
     .messages = {found(1)},
     .max = 0,
     .position = 0},
    {.name = "zero_word_at_even_target_itself",
     .kind = SearchKind::Displacement16,
     .image = {0x20, 0xFF, {{0x10, {0x00, 0x00}}}},
     .address = "10",
     .lines = {"\n$ 00000010  (00 00)"},
     .messages = {found(1)},
     .max = 0x10,
     .position = 0x10},
    {.name = "odd_target_starts_one_below",
     .kind = SearchKind::Displacement16,
     .image = {0x1100, 0xFF, {{0x1000, {0x00, 0x01}}}},
     .address = "1001",
     .lines = {"\n$ 00001000  (00 01)"},
     .messages = {found(1)},
     .max = 0x1001,
     .position = 0x1001},
    // 0x11 would match with displacement 0 and 0x0D with 4, were odd
    // positions examined.
    {.name = "odd_target_never_examines_odd_positions",
     .kind = SearchKind::Displacement16,
     .image = {0x20, 0xFF, {{0x11, {0x00, 0x00}}, {0x0D, {0x00, 0x04}}}},
     .address = "11",
     .messages = {kNothingFound},
     .max = 0x11,
     .position = 0x11},
    {.name = "even_target_never_examines_odd_positions",
     .kind = SearchKind::Displacement16,
     .image = {0x20, 0xFF, {{0x0F, {0x00, 0x11}}}},
     .address = "20",
     .messages = {kNothingFound},
     .max = 0x20,
     .position = 0x20},
    // Position 0 lies 0x10000 below: out of reach, though 00 00 is the low
    // half of that distance.
    {.name = "even_target_reaches_down_to_fffe",
     .kind = SearchKind::Displacement16,
     .image = {0x10000, 0x00, {{2, {0xFF, 0xFE}}}},
     .address = "10000",
     .lines = {"\n$ 00000002  (FF FE)"},
     .messages = {found(1)},
     .max = 0xFFFF,
     .position = 0xFFFF},
    {.name = "odd_target_reaches_down_to_ffff",
     .kind = SearchKind::Displacement16,
     .image = {0x10001, 0x00, {{0, {0x00, 0x01}}, {2, {0xFF, 0xFF}}}},
     .address = "10001",
     .lines = {"\n$ 00000002  (FF FF)"},
     .messages = {found(1)},
     .max = 0xFFFF,
     .position = 0xFFFF},
    // The first position examined is the last byte: its word would need a
    // byte past the end.
    {.name = "odd_target_at_end_of_image",
     .kind = SearchKind::Displacement16,
     .image = {0x11, 0x00, {}},
     .address = "11",
     .messages = {kNothingFound},
     .max = 0x11,
     .position = 0x11},
    {.name = "several_matches_by_falling_position",
     .kind = SearchKind::Displacement16,
     .image = {0x22, 0xFF, {{0x20, {0x00, 0x00}}, {0x10, {0x00, 0x10}}, {0x02, {0x00, 0x1E}}}},
     .address = "20",
     .lines = {"\n$ 00000020  (00 00)", "\n$ 00000010  (00 10)", "\n$ 00000002  (00 1E)"},
     .messages = {found(3)},
     .max = 0x20,
     .position = 0x20},
};

INSTANTIATE_TEST_SUITE_P(Displacement16, SearchTable, ::testing::ValuesIn(kDisplacement16Cases),
                         caseName);

const SearchCase kDisplacement32Cases[] = {
    {.name = "long_below_target",
     .kind = SearchKind::Displacement32,
     .image = {0x23460, 0xAB, {{0x100, {0x00, 0x02, 0x33, 0x56}}}},
     .address = "23456",
     .lines = {"\n$ 00000100  (00 02 33 56)"},
     .messages = {found(1)},
     .max = 0x23456,
     .position = 0x23456},
    {.name = "target_zero_examines_position_zero_alone",
     .kind = SearchKind::Displacement32,
     .image = {4, 0x00, {}},
     .address = "0",
     .lines = {"\n$ 00000000  (00 00 00 00)"},
     .messages = {found(1)},
     .max = 0,
     .position = 0},
    // An odd target is searched at odd positions only: the long at 8 holds
    // its distance but is never examined.
    {.name = "odd_target_examines_odd_positions",
     .kind = SearchKind::Displacement32,
     .image = {0x20,
               0xAB,
               {{0x11, {0x00, 0x00, 0x00, 0x00}},
                {0x03, {0x00, 0x00, 0x00, 0x0E}},
                {0x08, {0x00, 0x00, 0x00, 0x09}}}},
     .address = "11",
     .lines = {"\n$ 00000011  (00 00 00 00)", "\n$ 00000003  (00 00 00 0E)"},
     .messages = {found(2)},
     .max = 0x11,
     .position = 0x11},
    {.name = "target_at_end_of_image",
     .kind = SearchKind::Displacement32,
     .image = {0x10, 0xAB, {{0x0A, {0x00, 0x00, 0x00, 0x06}}, {0x0E, {0x00, 0x00}}}},
     .address = "10",
     .lines = {"\n$ 0000000A  (00 00 00 06)"},
     .messages = {found(1)},
     .max = 0x10,
     .position = 0x10},
    // Position 2 lies 0x1000002 below the target: no 32-bit form, even
    // though its low 24 bits are stored there.
    {.name = "distance_beyond_ffffff_never_matches",
     .kind = SearchKind::Displacement32,
     .image = {0x1000004,
               0xAB,
               {{0x02, {0x00, 0x00, 0x00, 0x02}}, {0x06, {0x00, 0xFF, 0xFF, 0xFE}}}},
     .address = "1000004",
     .lines = {"\n$ 00000006  (00 FF FF FE)"},
     .messages = {found(1)},
     .max = 0x1000004,
     .position = 0x1000004},
};

INSTANTIATE_TEST_SUITE_P(Displacement32, SearchTable, ::testing::ValuesIn(kDisplacement32Cases),
                         caseName);

}  // namespace
}  // namespace engine_test
