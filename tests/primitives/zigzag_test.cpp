#include <gtest/gtest.h>

#include "primitives/zigzag.h"

TEST(Zigzag, InverseUndoesForward) {
  for (int p = 0; p < 64; ++p) EXPECT_EQ(kZigzagInverse[kZigzag32[p]], p);
  for (int p = 64; p < 72; ++p) EXPECT_EQ(kZigzag32[p], 63);
}
