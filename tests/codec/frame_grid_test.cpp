/*
 * Checks how a frame's size and sampling factors become a grid of MCUs, how a scan of one
 * component gets a grid of its own blocks instead, and which sampling shapes are recognised. A
 * small FRAME builds the header from a list of components; the tests then compare the results with
 * tables of expected values.
 */
#include "codec/frame_grid.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The header points into this object's own vector, so a copied FRAME would still refer to the
// original's components, and resizing the vector would leave the pointer stale.
struct FRAME {
  std::vector<FRAME_COMPONENT> components;
  FRAME_HEADER header{};
  FRAME(int32_t width, int32_t height, std::vector<FRAME_COMPONENT> c) : components(std::move(c)) {
    header.frame_width = width;
    header.frame_height = height;
    header.component_count = static_cast<int32_t>(components.size());
    header.components = components.data();
  }
};

FRAME_COMPONENT factors(int32_t h, int32_t v) { return FRAME_COMPONENT{0, h, v, 0}; }

TEST(FrameGrid, GridFollowsTheLargestFactors) {
  struct CASE {
    int32_t width, height;
    std::vector<FRAME_COMPONENT> components;
    FRAME_GRID expected;
  };
  const CASE cases[] = {
      {8, 8, {factors(1, 1)}, {1, 1, 1, 1}},
      {9, 17, {factors(1, 1), factors(1, 1), factors(1, 1)}, {1, 1, 2, 3}},
      {33, 17, {factors(2, 2), factors(1, 1), factors(1, 1)}, {2, 2, 3, 2}},
      {33, 17, {factors(2, 1), factors(1, 1), factors(1, 1)}, {2, 1, 3, 3}},
      // Largest factors from any component, not only the first.
      {100, 50, {factors(1, 1), factors(4, 1), factors(1, 3)}, {4, 3, 4, 3}},
      // One component counts as 1x1 whatever it declares.
      {17, 17, {factors(4, 4)}, {1, 1, 3, 3}},
      {65535, 65535, {factors(1, 1)}, {1, 1, 8192, 8192}},
  };
  // An MCU spans 8 * max_h by 8 * max_v samples and partial ones count as whole. For 100x50 with
  // largest factors 4 and 3 that is 100 / 32, rounded up to 4, and 50 / 24, rounded up to 3.
  for (const CASE& c : cases) {
    FRAME f(c.width, c.height, c.components);
    const FRAME_GRID g = frameGrid(f.header);
    EXPECT_EQ(g.max_h, c.expected.max_h) << c.width << "x" << c.height;
    EXPECT_EQ(g.max_v, c.expected.max_v);
    EXPECT_EQ(g.mcus_per_row, c.expected.mcus_per_row);
    EXPECT_EQ(g.mcu_rows, c.expected.mcu_rows);
  }
}

TEST(FrameGrid, OneComponentScanWalksItsOwnBlocks) {
  FRAME f(33, 17, {factors(2, 2), factors(1, 1), factors(1, 1)});
  SCAN_COMPONENT luma{0, 2, 2, nullptr, nullptr, nullptr};
  SCAN_COMPONENT chroma{1, 1, 1, nullptr, nullptr, nullptr};
  SCAN_RECORD scan{};
  scan.scan_component_count = 1;
  scan.scan_components = &luma;
  // Alone in its scan, luma is not padded to whole MCUs: 5 by 3 blocks, where the frame's 3 by 2
  // MCUs of 2x2 blocks would give 6 by 4.
  FRAME_GRID g = scanGrid(f.header, scan);
  EXPECT_EQ(g.mcus_per_row, 5);  // 33 luma samples: 5 blocks across
  EXPECT_EQ(g.mcu_rows, 3);
  scan.scan_components = &chroma;
  // The component's own size is rounded up first, then its blocks: 33 / 2 gives 17 samples and 3
  // blocks, 17 / 2 gives 9 samples and 2 block rows.
  g = scanGrid(f.header, scan);
  EXPECT_EQ(g.mcus_per_row, 3);  // 17 chroma samples
  EXPECT_EQ(g.mcu_rows, 2);
  SCAN_COMPONENT all[3] = {luma, chroma, chroma};
  scan.scan_component_count = 3;
  scan.scan_components = all;
  // With several components the scan is interleaved and uses the frame's MCU grid again.
  g = scanGrid(f.header, scan);
  EXPECT_EQ(g.mcus_per_row, 3);
  EXPECT_EQ(g.mcu_rows, 2);
}

TEST(FrameGrid, SamplingShapes) {
  struct CASE {
    std::vector<FRAME_COMPONENT> components;
    SAMPLING_SHAPE expected;
  };
  // A fourth component adds its flag to the three-component one only when it has the first's
  // factors. A single component counts as 1x1 even when it declares 3x3, and mixed or
  // vertical-only factors match no shape.
  const CASE cases[] = {
      {{factors(1, 1), factors(1, 1), factors(1, 1)}, {true, false, false, false, false}},
      {{factors(2, 2), factors(1, 1), factors(1, 1)}, {false, true, false, false, false}},
      {{factors(2, 1), factors(1, 1), factors(1, 1)}, {false, false, true, false, false}},
      {{factors(2, 2), factors(1, 1), factors(1, 1), factors(2, 2)}, {false, true, false, true, false}},
      {{factors(2, 1), factors(1, 1), factors(1, 1), factors(2, 1)}, {false, false, true, false, true}},
      {{factors(2, 2), factors(1, 1), factors(1, 1), factors(1, 1)}, {false, true, false, false, false}},
      {{factors(1, 2), factors(1, 1), factors(1, 1)}, {false, false, false, false, false}},
      {{factors(2, 2), factors(2, 1), factors(1, 1)}, {false, false, false, false, false}},
      {{factors(3, 3)}, {true, false, false, false, false}},
  };
  // The rows have no names, so the index tells which one failed.
  int index = 0;
  for (const CASE& c : cases) {
    FRAME f(16, 16, c.components);
    const SAMPLING_SHAPE s = classifySampling(f.header);
    EXPECT_EQ(s.all_one, c.expected.all_one) << index;
    EXPECT_EQ(s.s420, c.expected.s420) << index;
    EXPECT_EQ(s.s422, c.expected.s422) << index;
    EXPECT_EQ(s.s4204, c.expected.s4204) << index;
    EXPECT_EQ(s.s4224, c.expected.s4224) << index;
    ++index;
  }
}

}  // namespace
