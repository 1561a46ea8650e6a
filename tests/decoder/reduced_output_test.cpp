// The fast 1/2, 1/4 and 1/8 output the sink table chooses against what it
// stands in for: dequantisation, the reduced transforms of the read's scale
// (one size larger for the chroma of 4:2:0) and the generic reduced stores with
// the in-place conversion. The same quantised MCUs handed to the sink must give
// the same bytes, one by one and in runs, for whole and cut MCUs, top-down,
// bottom-up, into a region's buffer and for a window of the grid.
#include "decoder/reduced_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "decoder/eighth_output.h"
#include "decoder/mcu_sink.h"

#include "decoder/output_selection.h"
#include "decoder/scaled_output.h"
#include "decoder_test_record.h"
#include "primitives/idct.h"
#include "primitives/quantise.h"

namespace {

uint32_t nextRandom(uint32_t* seed) {
  *seed = *seed * 1103515245u + 12345u;
  return *seed >> 8;
}

// Quantised coefficients as photographs give them, denser and larger: a DC
// that with its table reaches past the byte range on both sides, AC values
// thinning out with frequency.
void fillQuantised(COEF_BLOCK* blocks, int32_t count, uint32_t seed) {
  for (int32_t b = 0; b < count; ++b) {
    for (int32_t i = 0; i < 64; ++i) {
      const int32_t range = i == 0 ? 200 : (i < 20 ? 40 : 6);
      const uint32_t r = nextRandom(&seed);
      blocks[b].v[i] = (i > 0 && r % 3 == 0) ? int16_t{0}
                                             : static_cast<int16_t>(static_cast<int32_t>(r % static_cast<uint32_t>(2 * range + 1)) - range);
    }
  }
}

// Two random dequantisation tables: the luma's for an MCU's first `lumaBlocks`
// blocks, the chroma's for the others.
struct RANDOM_DEQUANTS {
  DEQUANT_TABLE tables[2];
  const DEQUANT_TABLE* of[6];
  RANDOM_DEQUANTS(int32_t lumaBlocks, int32_t blockCount, uint32_t* seed) {
    for (DEQUANT_TABLE& t : tables) {
      for (int16_t& q : t.v) q = static_cast<int16_t>(1 + nextRandom(seed) % 24);
    }
    for (int32_t i = 0; i < blockCount && i < 6; ++i) of[i] = &tables[i < lumaBlocks ? 0 : 1];
  }
};

// What the generic path does to block i of the MCU before its stores.
void transformAsGeneric(COEF_BLOCK* block, const DEQUANT_TABLE* table, int32_t scale, bool larger) {
  dequantiseBlockChecked(block, table);
  const int32_t size = larger ? scale / 2 : scale;
  if (size == 1) idct8x8Checked(block);
  if (size == 2) idct8x8To4x4Checked(block);
  if (size == 4) idct8x8To2x2Checked(block);
  if (size == 8) idct8x8To1x1Checked(block);
}

}  // namespace

TEST(ReducedOutput, FastStoresEqualTheGenericStoresByteForByte) {
  const YCC_OR_GREY_LAYOUT layouts[] = {
      {"4:2:0 into BGR", 2, 2, 3, RMX_COLOR_BGR},   {"4:2:0 into RGB", 2, 2, 3, RMX_COLOR_RGB},
      {"4:2:0 into RGB255", 2, 2, 4, RMX_COLOR_CMYK}, {"4:2:0 into grey", 2, 2, 1, RMX_COLOR_GRAY},
      {"4:2:2 into BGR", 2, 1, 3, RMX_COLOR_BGR},   {"4:2:2 into RGB255", 2, 1, 4, RMX_COLOR_CMYK},
      {"4:2:2 into grey", 2, 1, 1, RMX_COLOR_GRAY}, {"4:4:4 into BGR", 1, 1, 3, RMX_COLOR_BGR},
      {"4:4:4 into RGB", 1, 1, 3, RMX_COLOR_RGB},   {"4:4:4 into RGB255", 1, 1, 4, RMX_COLOR_CMYK},
      {"4:4:4 into grey", 1, 1, 1, RMX_COLOR_GRAY}, {"grey into grey", 0, 0, 1, RMX_COLOR_GRAY},
      {"grey into BGR", 0, 0, 3, RMX_COLOR_BGR},
  };
  // 38 x 22 pixels: at 1/2 19 x 11, at 1/4 10 x 6, so the last MCU column and
  // row are cut; the region (in reduced pixels) cuts MCUs on all four sides.
  // kWindow: the sinks output only the MCUs of a window inside the grid.
  enum TARGET { kTopDown, kBottomUp, kRegion, kWindow };
  for (const YCC_OR_GREY_LAYOUT& l : layouts) {
    for (int32_t scale : {2, 4}) {
      for (TARGET target : {kTopDown, kBottomUp, kRegion, kWindow}) {
        SCOPED_TRACE(testing::Message() << l.name << " at 1/" << scale << " target " << target);
        const bool grey = l.h == 0;
        const int32_t width = (38 + scale - 1) / scale;
        const int32_t height = (22 + scale - 1) / scale;
        TEST_RECORD fast;
        TEST_RECORD inRuns;
        TEST_RECORD generic;
        for (TEST_RECORD* r : {&fast, &inRuns, &generic}) {
          r->setLayout(38, 22, l);
          (*r)->io_mode = scale == 2 ? RMX_MODE_READ_HALF_BUFFER : RMX_MODE_READ_QUARTER_BUFFER;
          if (target == kRegion) {
            (*r)->roi_left = 1;
            (*r)->roi_top = 1;
            (*r)->roi_right = width - 1;
            (*r)->roi_bottom = height - 1;
            r->setPixels(width - 2, height - 2, l.channels);
          } else {
            r->setPixels(width, target == kBottomUp ? -height : height, l.channels);
          }
          ASSERT_EQ(describeFrame(r->get()), 0);
        }
        const int32_t lumaBlocks = grey ? 1 : l.h * l.v;
        const int32_t blockCount = grey ? 1 : lumaBlocks + 2;
        uint32_t seed = 99;
        const RANDOM_DEQUANTS random(lumaBlocks, blockCount, &seed);
        const DEQUANT_TABLE* const* dequants = random.of;
        MCU_SINK sink;
        MCU_SINK runs;
        ASSERT_EQ(selectSink(fast.get(), &fast.scan, fast.blockLayout(dequants), scale, &sink), 0);
        ASSERT_EQ(selectSink(inRuns.get(), &inRuns.scan, inRuns.blockLayout(dequants), scale, &runs), 0);
        ASSERT_EQ(sink.kind, MCU_SINK_KIND::kReduced);
        // MCUs of one block each (4:4:4, grey) also come two at a time.
        ASSERT_EQ(sink.reduced.pair != nullptr, l.h == 0 || (l.h == 1 && l.v == 1));
        const bool larger = l.h == 2 && l.v == 2;

        const int32_t perRow = grey ? 5 : (38 + 8 * l.h - 1) / (8 * l.h);
        const int32_t rows = grey ? 3 : (22 + 8 * l.v - 1) / (8 * l.v);
        MCU_RANGE window{0, perRow, 0, rows};
        if (target == kWindow) {
          window = {1, perRow - 1, 1, rows};
          sink.window = runs.window = window;
        }
        // The MCUs one after another, as decoded runs hold them.
        std::vector<COEF_BLOCK> quantised(static_cast<size_t>(rows * perRow * blockCount));
        for (int32_t row = 0; row < rows; ++row) {
          fillQuantised(quantised.data() + row * perRow * blockCount, perRow * blockCount, ++seed);
          for (int32_t col = 0; col < perRow; ++col) {
            const COEF_BLOCK* mcu = quantised.data() + (row * perRow + col) * blockCount;
            putMcu(&sink, mcu, col, row);
            if (col < window.first_column || col >= window.end_column || row < window.first_row) continue;
            for (int32_t i = 0; i < blockCount; ++i) {
              generic.blocks()[i] = mcu[i];
              transformAsGeneric(generic.blocks() + i, dequants[i], scale, larger && i >= lumaBlocks);
            }
            writeScaledMcu(generic.get(), &generic->stream, &generic.scan, col, row, 8 / scale,
                           larger ? 1 : 0);
          }
        }
        // Runs of a few lengths, starting at odd and even columns and crossing rows.
        const int32_t lengths[] = {3, 1, 6, 2, 5, 4};
        for (int32_t index = 0, k = 0; index < rows * perRow; index += lengths[k], k = (k + 1) % 6) {
          const int32_t count = std::min(lengths[k], rows * perRow - index);
          putMcuRun(&runs, quantised.data() + index * blockCount, count, index % perRow, index / perRow);
        }
        EXPECT_EQ(fast.pixels, generic.pixels);
        EXPECT_EQ(inRuns.pixels, generic.pixels);
        EXPECT_EQ(runs.output_mcus, sink.output_mcus);
      }
    }
  }
}

// The 1/8 read: each MCU's quantised blocks through the fast 1/8 routine (its
// luma DC samples, its chroma's DC or 2x2 samples), one by one and in runs.
TEST(ReducedOutput, EighthFromQuantisedBlocksEqualsTheGenericStores) {
  const YCC_OR_GREY_LAYOUT layouts[] = {
      {"4:2:0 into BGR", 2, 2, 3, RMX_COLOR_BGR},  {"4:2:0 into RGB", 2, 2, 3, RMX_COLOR_RGB},
      {"4:2:0 into grey", 2, 2, 1, RMX_COLOR_GRAY}, {"4:2:2 into BGR", 2, 1, 3, RMX_COLOR_BGR},
      {"4:2:2 into RGB", 2, 1, 3, RMX_COLOR_RGB},  {"4:2:2 into grey", 2, 1, 1, RMX_COLOR_GRAY},
      {"4:4:4 into BGR", 1, 1, 3, RMX_COLOR_BGR},  {"4:4:4 into RGB", 1, 1, 3, RMX_COLOR_RGB},
      {"4:4:4 into grey", 1, 1, 1, RMX_COLOR_GRAY}, {"grey into grey", 0, 0, 1, RMX_COLOR_GRAY},
      {"grey into RGB", 0, 0, 3, RMX_COLOR_RGB},   {"grey into BGR", 0, 0, 3, RMX_COLOR_BGR},
  };
  // 76 x 44 pixels: 10 x 6 at 1/8, so a 4:2:0 MCU column and row are cut; the
  // region cuts MCUs on all sides.
  for (const YCC_OR_GREY_LAYOUT& l : layouts) {
    for (int32_t target : {0, 1, 2}) {  // top-down, bottom-up, a region
      const bool region = target == 2;
      SCOPED_TRACE(testing::Message() << l.name << " target " << target);
      const bool grey = l.h == 0;
      TEST_RECORD fast;
      TEST_RECORD inRuns;
      TEST_RECORD generic;
      for (TEST_RECORD* r : {&fast, &inRuns, &generic}) {
        r->setLayout(76, 44, l);
        (*r)->io_mode = RMX_MODE_READ_EIGHTH_BUFFER;
        if (region) {
          (*r)->roi_left = 1;
          (*r)->roi_top = 1;
          (*r)->roi_right = 9;
          (*r)->roi_bottom = 5;
          r->setPixels(8, 4, l.channels);
        } else {
          r->setPixels(10, target == 1 ? -6 : 6, l.channels);
        }
        ASSERT_EQ(describeFrame(r->get()), 0);
      }
      const int32_t lumaBlocks = grey ? 1 : l.h * l.v;
      const int32_t blockCount = grey ? 1 : lumaBlocks + 2;
      uint32_t seed = 5;
      const RANDOM_DEQUANTS random(lumaBlocks, blockCount, &seed);
      const DEQUANT_TABLE* const* dequants = random.of;
      MCU_SINK sink;
      MCU_SINK runs;
      ASSERT_EQ(selectSink(fast.get(), &fast.scan, fast.blockLayout(dequants), 8, &sink), 0);
      ASSERT_EQ(selectSink(inRuns.get(), &inRuns.scan, inRuns.blockLayout(dequants), 8, &runs), 0);
      // 4:2:0 into colour from the quantised blocks (two MCUs at a time), the
      // others from the DC samples in the MCU buffer.
      const bool larger = l.h == 2 && l.v == 2;
      if (larger && l.channels == 3) {
        ASSERT_EQ(sink.kind, MCU_SINK_KIND::kReduced);
        ASSERT_NE(sink.reduced.pair, nullptr);
      } else {
        ASSERT_EQ(sink.kind, MCU_SINK_KIND::kDirect);
        ASSERT_NE(sink.routine, fast.workspace.decoder_mcu_routine);
      }
      const int32_t perRow = grey ? 10 : (76 + 8 * l.h - 1) / (8 * l.h);
      const int32_t rows = grey ? 6 : (44 + 8 * l.v - 1) / (8 * l.v);
      // The MCUs one after another, as decoded runs hold them.
      std::vector<COEF_BLOCK> quantised(static_cast<size_t>(rows * perRow * blockCount));
      for (int32_t row = 0; row < rows; ++row) {
        fillQuantised(quantised.data() + row * perRow * blockCount, perRow * blockCount, ++seed);
        for (int32_t col = 0; col < perRow; ++col) {
          const COEF_BLOCK* mcu = quantised.data() + (row * perRow + col) * blockCount;
          putMcu(&sink, mcu, col, row);
          for (int32_t i = 0; i < blockCount; ++i) {
            generic.blocks()[i] = mcu[i];
            transformAsGeneric(generic.blocks() + i, dequants[i], 8, larger && i >= lumaBlocks);
          }
          writeScaledMcu(generic.get(), &generic->stream, &generic.scan, col, row, 1, larger ? 1 : 0);
        }
      }
      // Runs of a few lengths, starting at odd and even columns and crossing rows.
      const int32_t lengths[] = {3, 1, 6, 2, 5, 4};
      for (int32_t index = 0, k = 0; index < rows * perRow; index += lengths[k], k = (k + 1) % 6) {
        const int32_t count = std::min(lengths[k], rows * perRow - index);
        putMcuRun(&runs, quantised.data() + index * blockCount, count, index % perRow, index / perRow);
      }
      EXPECT_EQ(fast.pixels, generic.pixels);
      EXPECT_EQ(inRuns.pixels, generic.pixels);
      EXPECT_EQ(runs.output_mcus, sink.output_mcus);
    }
  }
}
