#include "codec/mcu_raster.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

TEST(McuRaster, WalksEveryMcuOnceWithRestartsBetweenIntervals) {
  // 5 x 3 MCUs with an interval of 4: markers after MCUs 4, 8 and 12, none after 15.
  const MCU_RASTER raster{5, 3, 4};
  std::vector<int32_t> restartsAfter;
  std::vector<int64_t> intervalNumbers;
  int32_t column = 0;
  int32_t row = 0;
  int32_t visited = 0;
  do {
    ++visited;
    if (restartFollows(raster, column, row)) {
      restartsAfter.push_back(row * 5 + column + 1);
      intervalNumbers.push_back(restartIntervalNumber(raster, column, row));
    }
  } while (nextMcu(raster, &column, &row));
  EXPECT_EQ(visited, 15);
  EXPECT_EQ(restartsAfter, (std::vector<int32_t>{4, 8, 12}));
  EXPECT_EQ(intervalNumbers, (std::vector<int64_t>{0, 1, 2}));

  // An interval dividing the MCU count: no marker after the last MCU.
  EXPECT_TRUE(restartFollows(MCU_RASTER{5, 3, 5}, 4, 1));
  EXPECT_FALSE(restartFollows(MCU_RASTER{5, 3, 5}, 4, 2));
  EXPECT_FALSE(restartFollows(MCU_RASTER{5, 3, 0}, 0, 0));
  // MCU numbers past 2^31 do not wrap.
  EXPECT_TRUE(restartFollows(MCU_RASTER{65535, 65535, 65535}, 65534, 40000));
  EXPECT_EQ(restartIntervalNumber(MCU_RASTER{65535, 65535, 65535}, 65534, 40000), 40000);
}

TEST(McuRaster, StopAfterAnMcuRecordsTheResumePosition) {
  auto properties = std::make_unique<JPEG_PROPERTIES>();
  std::memset(properties.get(), 0, sizeof(JPEG_PROPERTIES));
  SCAN_RECORD scan{};
  const MCU_RASTER raster{3, 2, 0};
  EXPECT_EQ(stopAfterMcu(properties.get(), &scan, raster, 2, 0), RMX_STATUS_INTERRUPT_SUCCESS);
  EXPECT_EQ(scan.next_mcu_column, 0);
  EXPECT_EQ(scan.next_mcu_row, 1);
  EXPECT_EQ(properties->roi_left, 2);
  EXPECT_EQ(properties->roi_right, 2);
  EXPECT_EQ(properties->roi_top, 0);
  EXPECT_EQ(properties->roi_bottom, 0);
  EXPECT_EQ(stopAfterMcu(properties.get(), &scan, raster, 0, 1), RMX_STATUS_INTERRUPT_SUCCESS);
  EXPECT_EQ(scan.next_mcu_column, 1);
  EXPECT_EQ(scan.next_mcu_row, 1);
  // After the last MCU the scan is complete and starts over.
  EXPECT_EQ(stopAfterMcu(properties.get(), &scan, raster, 2, 1), RMX_STATUS_SUCCESS);
  EXPECT_EQ(scan.next_mcu_column, 0);
  EXPECT_EQ(scan.next_mcu_row, 0);
  EXPECT_EQ(properties->roi_top, 1);  // the report of the last interrupted MCU stays
}

}  // namespace
