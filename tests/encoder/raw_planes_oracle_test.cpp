// Raw planes in place of pixels, checked against libjpeg-turbo's own reading of
// the stream: coefficients written are exactly the coefficients read back.
#include <gtest/gtest.h>

#include <random>

#include "support/libjpeg_oracle.h"
#include "support/rmx_encode.h"
#include "support/sizes.h"

namespace {

struct SAMPLING_OF {
  int32_t h[4];
  int32_t v[4];
};
SAMPLING_OF samplingOf(int32_t code) {
  switch (code) {
    case RMX_SUBSAMPLING_420: return {{2, 1, 1, 2}, {2, 1, 1, 2}};
    case RMX_SUBSAMPLING_422: return {{2, 1, 1, 2}, {1, 1, 1, 1}};
    case RMX_SUBSAMPLING_4204: return {{2, 1, 1, 2}, {2, 1, 1, 2}};
    case RMX_SUBSAMPLING_4224: return {{2, 1, 1, 2}, {1, 1, 1, 1}};
    default: return {{1, 1, 1, 1}, {1, 1, 1, 1}};
  }
}

enum class COEFFICIENT_PATTERN { Random, ZeroBlocks, LongZeroRuns, Extremes, AllOnes };

struct RAW_CASE {
  int32_t channels;
  int32_t color;
  int32_t subsampling;
  int32_t width;
  int32_t height;
  int32_t restart_interval;
  bool interrupt_every_mcu;
  COEFFICIENT_PATTERN pattern;
};

// One coefficient of block `k` at natural position `pos`.
int16_t coefficient(COEFFICIENT_PATTERN pattern, std::mt19937& rng, int64_t k, int32_t pos) {
  switch (pattern) {
    case COEFFICIENT_PATTERN::ZeroBlocks:
      if (k % 3 != 0) return 0;
      return static_cast<int16_t>(static_cast<int32_t>(rng() % 41) - 20);
    case COEFFICIENT_PATTERN::LongZeroRuns:
      // A lone value at the block's far end: runs of 16 zeros and more before it.
      if (pos == 0) return static_cast<int16_t>(static_cast<int32_t>(rng() % 201) - 100);
      return pos == 63 || pos == 47 ? static_cast<int16_t>(static_cast<int32_t>(rng() % 7) - 3) : 0;
    case COEFFICIENT_PATTERN::Extremes:
      if (pos == 0) return static_cast<int16_t>(k % 2 == 0 ? 1023 : -1023);
      return static_cast<int16_t>(rng() % 2 == 0 ? 1023 : -1023);
    case COEFFICIENT_PATTERN::AllOnes:
      // Magnitude bits of all ones make 0xFF bytes in the coded data.
      return static_cast<int16_t>(pos == 0 ? 255 : (rng() % 2 == 0 ? 255 : 127));
    case COEFFICIENT_PATTERN::Random:
    default:
      if (pos == 0) return static_cast<int16_t>(static_cast<int32_t>(rng() % 2047) - 1023);
      return rng() % 3 == 0 ? static_cast<int16_t>(static_cast<int32_t>(rng() % 201) - 100) : 0;
  }
}

TEST(RawPlanesOracle, CoefficientsWrittenAreTheCoefficientsLibjpegReads) {
  const RAW_CASE cases[] = {
      {3, RMX_COLOR_YCBCR, RMX_SUBSAMPLING_420, 33, 31, 0, false, COEFFICIENT_PATTERN::Random},
      {3, RMX_COLOR_YCBCR, RMX_SUBSAMPLING_422, 40, 17, 3, false, COEFFICIENT_PATTERN::ZeroBlocks},
      {1, RMX_COLOR_GRAY, RMX_SUBSAMPLING_NONE, 17, 17, 1, true, COEFFICIENT_PATTERN::LongZeroRuns},
      {3, RMX_COLOR_YCBCR, RMX_SUBSAMPLING_NONE, 24, 16, 2, true, COEFFICIENT_PATTERN::Extremes},
      {4, RMX_COLOR_CMYK, RMX_SUBSAMPLING_4204, 32, 32, 1, false, COEFFICIENT_PATTERN::AllOnes},
      {4, RMX_COLOR_YCCK, RMX_SUBSAMPLING_4224, 48, 8, 5, true, COEFFICIENT_PATTERN::Random},
  };
  for (const RAW_CASE& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels, code " << c.subsampling << ", " << c.width
                                    << "x" << c.height << ", restart " << c.restart_interval);
    const SAMPLING_OF s = samplingOf(c.subsampling);
    const int32_t maxH = s.h[0];
    const int32_t maxV = s.v[0];
    const int32_t mcusPerRow = (c.width + 8 * maxH - 1) / (8 * maxH);
    const int32_t mcuRows = (c.height + 8 * maxV - 1) / (8 * maxV);
    std::mt19937 rng(static_cast<uint32_t>(c.width * 131 + c.height));
    const size_t channels = static_cast<size_t>(c.channels);
    std::vector<std::vector<int16_t>> planes(channels);
    RAW_PLANES raw{};
    raw.plane_kind = 0;
    for (size_t i = 0; i < channels; ++i) {
      const int64_t w = static_cast<int64_t>(mcusPerRow) * s.h[i] * 8;
      const int64_t h = static_cast<int64_t>(mcuRows) * s.v[i] * 8;
      planes[i].resize(static_cast<size_t>(w * h));
      for (int64_t by = 0; by < h / 8; ++by) {
        for (int64_t bx = 0; bx < w / 8; ++bx) {
          for (int32_t pos = 0; pos < 64; ++pos) {
            planes[i][static_cast<size_t>((by * 8 + pos / 8) * w + bx * 8 + pos % 8)] =
                coefficient(c.pattern, rng, by * (w / 8) + bx, pos);
          }
        }
      }
      raw.planes[i] = planes[i].data();
    }
    rmxtest::WRITE_REQUEST request;
    request.raw_planes = &raw;
    request.pixel_width = c.width;
    request.pixel_height = c.height;
    request.jpeg_channels = c.channels;
    request.jpeg_color = c.color;
    request.pixel_color = c.color == RMX_COLOR_GRAY ? RMX_COLOR_GRAY : (c.channels == 4 ? RMX_COLOR_CMYK : RMX_COLOR_YCBCR);
    request.pixel_channels = c.channels;
    request.jpeg_subsampling = c.subsampling;
    request.restart_interval = c.restart_interval;
    request.interrupt_every_mcu = c.interrupt_every_mcu;
    const rmxtest::WRITE_RESULT written = rmxtest::writeJpeg(request);
    ASSERT_EQ(written.status, 0);
    const std::vector<oracle::COMPONENT_COEFFICIENTS> read = oracle::readCoefficients(written.jpeg);
    ASSERT_EQ(static_cast<int32_t>(read.size()), c.channels);
    for (size_t i = 0; i < channels; ++i) {
      const int64_t w = static_cast<int64_t>(mcusPerRow) * s.h[i] * 8;
      EXPECT_EQ(read[i].h_sampling, s.h[i]);
      EXPECT_EQ(read[i].v_sampling, s.v[i]);
      for (int32_t by = 0; by < read[i].height_in_blocks; ++by) {
        for (int32_t bx = 0; bx < read[i].width_in_blocks; ++bx) {
          for (int32_t pos = 0; pos < 64; ++pos) {
            const int16_t expected = planes[i][static_cast<size_t>((by * 8 + pos / 8) * w + bx * 8 + pos % 8)];
            const int16_t got =
                read[i].blocks[rmxtest::sizeProduct(by * read[i].width_in_blocks + bx, 64) + static_cast<size_t>(pos)];
            ASSERT_EQ(got, expected) << "component " << i << " block " << bx << "," << by << " pos " << pos;
          }
        }
      }
    }
  }
}

}  // namespace
