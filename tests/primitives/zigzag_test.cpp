/*
 * Checks the zig-zag tables, the reordering function and the bit-mask conversion for agreement on
 * one scan order. The tables are compared with an order computed independently, and the later
 * tests then use those tables as their reference.
 */
#include <gtest/gtest.h>

#include "primitives/zigzag.h"
#include "primitives/zigzag_mask.h"

namespace {

// The zig-zag walk of T.81 figure A.6, traced step by step: along anti-diagonals,
// upward-right on even diagonals, downward-left on odd ones.
struct WALK {
  // Filled exactly once per entry, since each cell of the 8x8 block lies on one of the 15
  // diagonals.
  int z[64];
  WALK() {
    int p = 0;
    for (int d = 0; d < 15; ++d) {
      for (int j = 0; j <= d; ++j) {
        // On diagonal 2 the row runs 2, 1, 0, giving indices 16, 9, 2.
        int row = (d % 2 == 0) ? d - j : j;
        int col = d - row;
        // Diagonals past 7 stick out of the block, so for d = 8 the cell at row 8 is skipped and
        // the walk continues at row 7, column 1.
        if (row < 8 && col < 8) z[p++] = 8 * row + col;
      }
    }
  }
};

}  // namespace

TEST(Zigzag, EveryFormMatchesTheWalk) {
  const WALK walk;
  // Written out by hand to check the walk itself before it judges the tables.
  const int firstSixteen[16] = {0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5};
  for (int p = 0; p < 16; ++p) EXPECT_EQ(walk.z[p], firstSixteen[p]);
  for (int p = 0; p < 64; ++p) {
    EXPECT_EQ(kZigzagBytes[p], walk.z[p]) << p;
    EXPECT_EQ(kZigzag32[p], walk.z[p]) << p;
    EXPECT_EQ(kZigzagInverse[walk.z[p]], p) << p;
  }
  for (int j = 0; j < 64; ++j) {
    EXPECT_EQ(kZigzagReversedPadded[8 + j], walk.z[63 - j]) << j;
    // Offsets are in bytes of 16-bit coefficients, hence the doubling: coefficient 63 is at 126.
    EXPECT_EQ(kZigzagReversedOffsetsLeadPad[8 + j], 2 * walk.z[63 - j]) << j;
    EXPECT_EQ(kZigzagReversedOffsetsTailPad[j], 2 * walk.z[63 - j]) << j;
  }
  for (int g = 0; g < 8; ++g) {
    EXPECT_EQ(kZigzag32[64 + g], 63);
    // Guards name coefficient 63: an index or an even byte offset inside the block.
    EXPECT_EQ(kZigzagReversedPadded[g], 63);
    EXPECT_EQ(kZigzagReversedOffsetsLeadPad[g], 126);
    EXPECT_EQ(kZigzagReversedOffsetsTailPad[64 + g], 126);
  }
}

TEST(Zigzag, ToNaturalReordersAndChecksPointers) {
  int16_t zig[64], nat[64];
  for (int p = 0; p < 64; ++p) zig[p] = static_cast<int16_t>(1000 + p);
  for (int16_t& v : nat) v = -1;
  EXPECT_EQ(zigzagToNatural(nullptr, nat), PRIMITIVE_STATUS_NULL_POINTER);
  EXPECT_EQ(zigzagToNatural(zig, nullptr), PRIMITIVE_STATUS_NULL_POINTER);
  for (int16_t v : nat) EXPECT_EQ(v, -1);  // nothing written on failure
  ASSERT_EQ(zigzagToNatural(zig, nat), PRIMITIVE_STATUS_OK);
  for (int p = 0; p < 64; ++p) EXPECT_EQ(nat[kZigzag32[p]], 1000 + p);
}

TEST(Zigzag, NaturalMasksCarryIntoZigzagOrder) {
  for (int p = 0; p < 64; ++p) {
    // Natural bit 8, for example, must move to zig-zag bit 2.
    EXPECT_EQ(zigzag_mask::naturalToZigzag(uint64_t{1} << kZigzagBytes[p]), uint64_t{1} << p) << p;
  }
  int16_t block[64] = {};
  // A negative value must count as nonzero. Zig-zag position 5 is natural index 2, so the two
  // orders differ here.
  block[kZigzagBytes[5]] = -1;
  block[kZigzagBytes[63]] = 7;
  EXPECT_EQ(zigzag_mask::nonzeroZigzagMask(block), (uint64_t{1} << 5) | (uint64_t{1} << 63));
}
