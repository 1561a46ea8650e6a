// The quantisation tables we write at every quality are those libjpeg-turbo
// writes for the same quality, DQT segment for DQT segment.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "support/libjpeg_session.h"
#include "support/raw_sample_planes.h"
#include "support/rmx_encode.h"

namespace {

// Every DQT segment of a stream's header, marker included.
std::vector<std::vector<uint8_t>> dqtSegments(const std::vector<uint8_t>& jpeg) {
  std::vector<std::vector<uint8_t>> out;
  size_t i = 2;
  while (i + 3 < jpeg.size() && jpeg[i] == 0xFF && jpeg[i + 1] != 0xD9 && jpeg[i + 1] != 0xDA) {
    const size_t length = static_cast<size_t>(jpeg[i + 2]) << 8 | jpeg[i + 3];
    if (jpeg[i + 1] == 0xDB) out.emplace_back(jpeg.begin() + static_cast<ptrdiff_t>(i),
                                              jpeg.begin() + static_cast<ptrdiff_t>(i + 2 + length));
    i += 2 + length;
  }
  return out;
}

std::vector<uint8_t> libjpegTables(int quality) {
  libjpeg::COMPRESSOR c(8, 8, 3, JCS_RGB);
  jpeg_set_quality(&c.cinfo, quality, TRUE);
  return c.tables();
}

TEST(CodingTablesOracle, DqtEqualsLibjpegAtEveryQuality) {
  rmxtest::SAMPLE_PLANES planes;
  rmxtest::makeSamplePlanes(&planes, 3, 0, 8, 8, 1);
  rmxtest::WRITE_REQUEST r;
  r.raw_planes = &planes.raw;
  r.pixel_width = 8;
  r.pixel_height = 8;
  r.pixel_color = RMX_COLOR_YCBCR;
  r.mode = RMX_MODE_WRITE_TABLES_BUFFER;
  for (int quality = 1; quality <= 100; ++quality) {
    r.quality = quality;
    const rmxtest::WRITE_RESULT ours = rmxtest::writeJpeg(r);
    ASSERT_EQ(ours.status, 0);
    const auto expected = dqtSegments(libjpegTables(quality));
    ASSERT_EQ(expected.size(), 2u);
    EXPECT_EQ(dqtSegments(ours.jpeg), expected) << "quality " << quality;
  }
}

}  // namespace
