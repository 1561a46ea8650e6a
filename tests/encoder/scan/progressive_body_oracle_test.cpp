// Progressive writes as libjpeg-turbo sees them: for every scan script the
// coefficients equal those of our baseline write of the same image, the stream
// decodes without a warning to the baseline's pixels, and every DHT segment is
// the optimal table of the symbols its scan codes, recounted here from the
// coefficients libjpeg-turbo decoded.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <turbojpeg.h>

#include "primitives/huffman_statistics.h"
#include "support/jpeg_fixtures.h"
#include "support/jpeg_scan_walker.h"
#include "support/libjpeg_strict.h"
#include "support/raw_sample_planes.h"
#include "support/rmx_encode.h"
#include "support/sizes.h"

namespace {

struct LAYOUT {
  const char* name;
  int32_t pixel_color;
  int32_t pixel_channels;
  int32_t pixel_subsampling;
  int32_t jpeg_color;
  int32_t jpeg_channels;
  int32_t code;
};

// One layout or more per script: grey, two components, RGB (and other), YCbCr
// at each subsampling code, CMYK (and other), YCCK.
const LAYOUT kLayouts[] = {
    {"grey", RMX_COLOR_GRAY, 1, 0, RMX_COLOR_GRAY, 1, RMX_SUBSAMPLING_NONE},
    {"grey from RGB", RMX_COLOR_RGB, 3, 0, RMX_COLOR_GRAY, 1, RMX_SUBSAMPLING_NONE},
    {"two components", RMX_COLOR_OTHER, 4, 0, RMX_COLOR_OTHER, 2, RMX_SUBSAMPLING_NONE},
    {"RGB", RMX_COLOR_RGB, 3, 0, RMX_COLOR_RGB, 3, RMX_SUBSAMPLING_NONE},
    {"three other", RMX_COLOR_OTHER, 3, 0, RMX_COLOR_OTHER, 3, RMX_SUBSAMPLING_NONE},
    {"YCbCr 4:4:4", RMX_COLOR_BGR, 3, 0, RMX_COLOR_YCBCR, 3, RMX_SUBSAMPLING_NONE},
    {"YCbCr 4:2:0", RMX_COLOR_RGB, 3, 0, RMX_COLOR_YCBCR, 3, RMX_SUBSAMPLING_420},
    {"YCbCr 4:2:2", RMX_COLOR_RGB, 3, 0, RMX_COLOR_YCBCR, 3, RMX_SUBSAMPLING_422},
    {"packed YCbYCr", RMX_COLOR_YCBCR, 3, 2, RMX_COLOR_YCBCR, 3, RMX_SUBSAMPLING_422},
    {"CMYK", RMX_COLOR_CMYK, 4, 0, RMX_COLOR_CMYK, 4, RMX_SUBSAMPLING_NONE},
    {"CMYK 4:2:0:4", RMX_COLOR_CMYK, 4, 0, RMX_COLOR_CMYK, 4, RMX_SUBSAMPLING_4204},
    {"four other", RMX_COLOR_OTHER, 4, 0, RMX_COLOR_OTHER, 4, RMX_SUBSAMPLING_NONE},
    {"YCCK", RMX_COLOR_CMYK, 4, 0, RMX_COLOR_YCCK, 4, RMX_SUBSAMPLING_NONE},
    {"YCCK 4:2:0:4", RMX_COLOR_CMYK, 4, 0, RMX_COLOR_YCCK, 4, RMX_SUBSAMPLING_4204},
    {"YCCK 4:2:2:4", RMX_COLOR_CMYK, 4, 0, RMX_COLOR_YCCK, 4, RMX_SUBSAMPLING_4224},
};

const int32_t kSizes[][2] = {{1, 1}, {7, 9}, {20, 20}, {20, 8}, {33, 31}, {130, 67}};

rmxtest::WRITE_REQUEST request(const LAYOUT& l, int32_t width, int32_t height, int32_t quality, uint32_t seed,
                              int32_t pad = 0, bool bottomUp = false) {
  rmxtest::WRITE_REQUEST r;
  r.pixel_width = width;
  r.pixel_height = height;
  r.pixel_color = l.pixel_color;
  r.pixel_channels = l.pixel_channels;
  r.pixel_subsampling = l.pixel_subsampling;
  r.jpeg_color = l.jpeg_color;
  r.jpeg_channels = l.jpeg_channels;
  r.jpeg_subsampling = l.code;
  r.quality = quality;
  r.pixel_row_pad = pad;
  r.bottom_up = bottomUp;
  const int32_t step = rmxtest::pixelRowBytes(r) + pad;
  r.pixels = fixtures::makePixels(step, height, 1, seed);
  return r;
}

// Blocks inside the image must match whole; the blocks an interleaved scan
// codes past the edges carry only their DC in a progressive stream.
void expectSameCoefficients(const libjpeg::COEFFICIENT_PLANES& a, const libjpeg::COEFFICIENT_PLANES& b) {
  ASSERT_EQ(a.components.size(), b.components.size());
  for (size_t c = 0; c < a.components.size(); ++c) {
    const auto& x = a.components[c];
    const auto& y = b.components[c];
    ASSERT_EQ(x.padded_across, y.padded_across);
    ASSERT_EQ(x.padded_down, y.padded_down);
    int32_t differing = 0;
    for (int by = 0; by < x.padded_down; ++by) {
      for (int bx = 0; bx < x.padded_across; ++bx) {
        const bool inside = bx < x.blocks_across && by < x.blocks_down;
        const size_t n = inside ? 64 : 1;
        if (std::memcmp(x.block(bx, by), y.block(bx, by), n * sizeof(int16_t)) != 0) ++differing;
      }
    }
    EXPECT_EQ(differing, 0) << "component " << c;
  }
}

TEST(ProgressiveWriteOracle, CoefficientsEqualTheBaselineWriteForEveryScript) {
  int32_t turn = 0;
  for (const LAYOUT& l : kLayouts) {
    for (const auto& size : kSizes) {
      const int32_t quality = (turn % 3 == 0) ? 50 : (turn % 3 == 1 ? 75 : 95);
      // Padded rows and bottom-up buffers in turn: the input routines' whole range.
      const int32_t pad = turn % 4 == 1 ? 5 : 0;
      const bool bottomUp = turn % 4 == 2;
      rmxtest::WRITE_REQUEST r = request(l, size[0], size[1], quality, static_cast<uint32_t>(++turn), pad, bottomUp);
      SCOPED_TRACE(testing::Message() << l.name << " " << size[0] << "x" << size[1] << " q" << quality << " pad "
                                      << pad << (bottomUp ? " bottom-up" : ""));
      const rmxtest::WRITE_RESULT baseline = rmxtest::writeJpeg(r);
      ASSERT_EQ(baseline.status, 0);
      r.progressive_scan_count = 1;
      const rmxtest::WRITE_RESULT progressive = rmxtest::writeJpeg(r);
      ASSERT_EQ(progressive.status, 0);
      ASSERT_EQ(progressive.reported_size, static_cast<int32_t>(progressive.jpeg.size()));

      const libjpeg::COEFFICIENT_PLANES expected = libjpeg::readCoefficientsStrict(baseline.jpeg);
      const libjpeg::COEFFICIENT_PLANES actual = libjpeg::readCoefficientsStrict(progressive.jpeg);
      ASSERT_TRUE(expected.ok);
      ASSERT_TRUE(actual.ok);
      EXPECT_EQ(actual.warnings, 0);
      expectSameCoefficients(expected, actual);

      // A full decode: no warning, the baseline's pixels.
      const libjpeg::LIBJPEG_VIEW a = libjpeg::decodeStrict(baseline.jpeg, JCS_UNKNOWN);
      const libjpeg::LIBJPEG_VIEW b = libjpeg::decodeStrict(progressive.jpeg, JCS_UNKNOWN);
      ASSERT_TRUE(b.ok);
      EXPECT_EQ(b.warnings, 0);
      EXPECT_EQ(b.width, size[0]);
      EXPECT_EQ(b.height, size[1]);
      EXPECT_TRUE(a.pixels == b.pixels);
    }
  }
}

// tjDecompress2 of the progressive stream gives the baseline stream's pixels.
TEST(ProgressiveWriteOracle, TurboJpegPixelsEqualTheBaselineWrite) {
  struct CASE {
    const LAYOUT* layout;
    int pixel_format;
  };
  const CASE cases[] = {{&kLayouts[0], TJPF_GRAY}, {&kLayouts[3], TJPF_RGB},  {&kLayouts[6], TJPF_BGR},
                        {&kLayouts[7], TJPF_RGB},  {&kLayouts[9], TJPF_CMYK}, {&kLayouts[14], TJPF_CMYK}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.layout->name);
    rmxtest::WRITE_REQUEST r = request(*c.layout, 61, 45, 75, 7);
    const rmxtest::WRITE_RESULT baseline = rmxtest::writeJpeg(r);
    r.progressive_scan_count = 1;
    const rmxtest::WRITE_RESULT progressive = rmxtest::writeJpeg(r);
    ASSERT_EQ(baseline.status, 0);
    ASSERT_EQ(progressive.status, 0);
    std::vector<uint8_t> pixels[2];
    const std::vector<uint8_t>* streams[2] = {&baseline.jpeg, &progressive.jpeg};
    for (int k = 0; k < 2; ++k) {
      tjhandle tj = tjInitDecompress();
      pixels[k].assign(rmxtest::sizeProduct(61, 45, tjPixelSize[c.pixel_format]), 0);
      EXPECT_EQ(tjDecompress2(tj, streams[k]->data(), streams[k]->size(), pixels[k].data(), 61, 0, 45,
                              c.pixel_format, TJFLAG_ACCURATEDCT),
                0)
          << tjGetErrorStr2(tj);
      tjDestroy(tj);
    }
    EXPECT_TRUE(pixels[0] == pixels[1]);
  }
}

// Raw planes: quantised coefficients are coded exactly as given, samples go
// through the same transform and quantiser as the baseline write.
TEST(ProgressiveWriteOracle, RawPlanesGiveTheBaselineCoefficients) {
  for (const int32_t code : {RMX_SUBSAMPLING_NONE, RMX_SUBSAMPLING_420}) {
    rmxtest::SAMPLE_PLANES samples;
    rmxtest::makeSamplePlanes(&samples, 3, code, 37, 29, 5);
    rmxtest::WRITE_REQUEST r;
    r.pixel_width = 37;
    r.pixel_height = 29;
    r.jpeg_subsampling = code;
    r.raw_planes = &samples.raw;
    const rmxtest::WRITE_RESULT baseline = rmxtest::writeJpeg(r);
    r.progressive_scan_count = 1;
    const rmxtest::WRITE_RESULT fromSamples = rmxtest::writeJpeg(r);
    ASSERT_EQ(baseline.status, 0);
    ASSERT_EQ(fromSamples.status, 0);
    const libjpeg::COEFFICIENT_PLANES expected = libjpeg::readCoefficientsStrict(baseline.jpeg);
    expectSameCoefficients(expected, libjpeg::readCoefficientsStrict(fromSamples.jpeg));

    // The baseline's coefficients as caller planes (padding blocks included).
    std::vector<std::vector<int16_t>> planes;
    RAW_PLANES raw{};
    raw.plane_kind = RMX_PLANE_KIND_COEFFICIENTS;
    for (const auto& k : expected.components) {
      std::vector<int16_t> plane(rmxtest::sizeProduct(k.padded_across, k.padded_down, 64));
      const size_t width = rmxtest::sizeProduct(k.padded_across, 8);
      for (int by = 0; by < k.padded_down; ++by) {
        for (int bx = 0; bx < k.padded_across; ++bx) {
          for (int y = 0; y < 8; ++y) {
            std::memcpy(&plane[static_cast<size_t>(by * 8 + y) * width + rmxtest::sizeProduct(bx, 8)],
                        k.block(bx, by) + 8 * y, 8 * sizeof(int16_t));
          }
        }
      }
      planes.push_back(std::move(plane));
    }
    for (size_t c = 0; c < planes.size(); ++c) raw.planes[c] = planes[c].data();
    r.raw_planes = &raw;
    const rmxtest::WRITE_RESULT fromCoefficients = rmxtest::writeJpeg(r);
    ASSERT_EQ(fromCoefficients.status, 0);
    expectSameCoefficients(expected, libjpeg::readCoefficientsStrict(fromCoefficients.jpeg));
  }
}

// Symbol counting written out plainly from T.81 G.1.2 (independent of the
// library's counters): DC categories, and the AC scans' run/size symbols, ZRLs
// and end-of-band runs, with the refinement scans' correction bits deciding
// when a pending run must be coded.
struct REFERENCE_COUNTER {
  int32_t eob_run = 0;
  int32_t correction_bits = 0;

  static int32_t category(int32_t magnitude) {
    int32_t n = 0;
    while (magnitude != 0) {
      ++n;
      magnitude >>= 1;
    }
    return n;
  }
  void flushRun(HUFF_SYMBOL_COUNTS& counts) {
    if (eob_run > 0) ++counts.count[(category(eob_run) - 1) << 4];
    eob_run = 0;
    correction_bits = 0;
  }
  // |coefficient| >> al at zig-zag position k (T.81 G.1.2.2's point transform).
  static int32_t magnitude(const int16_t* block, int32_t k, int32_t al) {
    const int32_t v = zigzagValue(block, k);
    return (v < 0 ? -v : v) >> al;
  }
  static int32_t zigzagValue(const int16_t* block, int32_t k) {
    static const uint8_t kNatural[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                         12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                         35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                         58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
    return block[kNatural[k]];
  }
  void acFirst(const int16_t* block, int32_t ss, int32_t se, int32_t al, HUFF_SYMBOL_COUNTS& counts) {
    int32_t run = 0;
    for (int32_t k = ss; k <= se; ++k) {
      const int32_t a = magnitude(block, k, al);
      if (a == 0) {
        ++run;
        continue;
      }
      flushRun(counts);
      for (; run > 15; run -= 16) ++counts.count[0xF0];
      ++counts.count[run * 16 + category(a)];
      run = 0;
    }
    if (run > 0 && ++eob_run == 0x7FFF) flushRun(counts);
  }
  void acRefine(const int16_t* block, int32_t ss, int32_t se, int32_t al, HUFF_SYMBOL_COUNTS& counts) {
    int32_t last = -1;  // the last newly significant position
    for (int32_t k = ss; k <= se; ++k) {
      if (magnitude(block, k, al) == 1) last = k;
    }
    int32_t run = 0;
    int32_t pendingBits = 0;
    for (int32_t k = ss; k <= se; ++k) {
      const int32_t a = magnitude(block, k, al);
      if (a == 0) {
        ++run;
        continue;
      }
      while (run > 15 && k <= last) {
        flushRun(counts);
        ++counts.count[0xF0];
        run -= 16;
        pendingBits = 0;
      }
      if (a > 1) {
        ++pendingBits;
        continue;
      }
      flushRun(counts);
      ++counts.count[run * 16 + 1];
      run = 0;
      pendingBits = 0;
    }
    if (run > 0 || pendingBits > 0) {
      ++eob_run;
      correction_bits += pendingBits;
      if (eob_run == 0x7FFF || correction_bits > 937) flushRun(counts);
    }
  }
};

// The symbols of one scan, counted from decoded coefficients in the scan's
// block order (T.81 A.2.2 for one component, A.2.3 interleaved).
void recountScan(const libjpeg::COEFFICIENT_PLANES& planes, const jpegwalk::SCAN& scan, HUFF_SYMBOL_COUNTS counts[4]) {
  const bool dc = scan.ss == 0;
  REFERENCE_COUNTER counter;
  int32_t predictors[4] = {};
  auto count = [&](size_t j, const int16_t* values) {
    if (dc) {
      if (scan.ah != 0) return;
      const int32_t value = values[0] >> scan.al;  // arithmetic shift (T.81 G.1.2.1)
      const int32_t diff = value - predictors[j];
      predictors[j] = value;
      ++counts[static_cast<size_t>(scan.dc_table[j])].count[REFERENCE_COUNTER::category(diff < 0 ? -diff : diff)];
    } else if (scan.ah == 0) {
      counter.acFirst(values, scan.ss, scan.se, scan.al, counts[static_cast<size_t>(scan.ac_table[j])]);
    } else {
      counter.acRefine(values, scan.ss, scan.se, scan.al, counts[static_cast<size_t>(scan.ac_table[j])]);
    }
  };
  if (scan.components.size() == 1) {
    const auto& k = planes.components[scan.components[0]];
    for (int by = 0; by < k.blocks_down; ++by) {
      for (int bx = 0; bx < k.blocks_across; ++bx) count(0, k.block(bx, by));
    }
  } else {
    const int mcusAcross = (planes.width + 8 * planes.max_h - 1) / (8 * planes.max_h);
    const int mcusDown = (planes.height + 8 * planes.max_v - 1) / (8 * planes.max_v);
    for (int my = 0; my < mcusDown; ++my) {
      for (int mx = 0; mx < mcusAcross; ++mx) {
        for (size_t j = 0; j < scan.components.size(); ++j) {
          const auto& k = planes.components[scan.components[j]];
          for (int y = 0; y < k.v; ++y) {
            for (int x = 0; x < k.h; ++x) count(j, k.block(mx * k.h + x, my * k.v + y));
          }
        }
      }
    }
  }
  if (!dc) counter.flushRun(counts[scan.ac_table[0]]);
}

TEST(ProgressiveWriteOracle, EveryDhtIsTheOptimalTableOfItsScansSymbols) {
  int32_t scansChecked = 0;
  for (const LAYOUT& l : kLayouts) {
    for (const auto& size : {kSizes[2], kSizes[5]}) {
      SCOPED_TRACE(testing::Message() << l.name << " " << size[0] << "x" << size[1]);
      rmxtest::WRITE_REQUEST r = request(l, size[0], size[1], 75, 3);
      r.progressive_scan_count = 1;
      const rmxtest::WRITE_RESULT written = rmxtest::writeJpeg(r);
      ASSERT_EQ(written.status, 0);
      const jpegwalk::STREAM stream = jpegwalk::walkJpeg(written.jpeg.data(), written.jpeg.size());
      ASSERT_TRUE(stream.ok);
      const libjpeg::COEFFICIENT_PLANES planes = libjpeg::readCoefficientsStrict(written.jpeg);
      ASSERT_TRUE(planes.ok);
      for (const jpegwalk::SCAN& scan : stream.scans) {
        HUFF_SYMBOL_COUNTS counts[4];
        std::memset(counts, 0, sizeof(counts));
        recountScan(planes, scan, counts);
        for (const auto& segment : scan.dht_segments) {
          ASSERT_EQ(segment.size(), 1u);  // one table per segment
          const int32_t tableClass = segment[0] >> 4;
          const int32_t id = segment[0] & 15;
          uint8_t bits[16] = {};
          uint8_t huffval[256] = {};
          ASSERT_EQ(buildOptimalHuffTable(&counts[id], bits, huffval), PRIMITIVE_STATUS_OK);
          const jpegwalk::HUFFMAN_TABLE_BYTES& sent = tableClass == 0 ? scan.dc[id] : scan.ac[id];
          EXPECT_EQ(std::memcmp(bits, sent.bits, 16), 0) << "class " << tableClass << " id " << id;
          EXPECT_EQ(std::memcmp(huffval, sent.huffval, 256), 0) << "class " << tableClass << " id " << id;
        }
        ++scansChecked;
      }
    }
  }
  EXPECT_GT(scansChecked, 0);
}

}  // namespace
