// Reads at 1/2, 1/4 and 1/8 size, and smooth chroma upsampling, against
// tjDecompress2 with the same scaling factor (accurate IDCT; replicated chroma
// for plain reads, interpolated chroma with smoothing), on fixtures made at test
// time by libjpeg-turbo in the common colour models, samplings and odd sizes.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/jpeg_fixtures.h"
#include "support/rmx_decode.h"
#include "support/rmx_record.h"
#include "support/sizes.h"

using fixtures::FIXTURE_OPTIONS;
using fixtures::JPEG_MODEL;

namespace {

// Rows are top-down and packed without padding, `width * height * tjPixelSize` bytes in all;
// `compare` relies on this layout when it indexes pixels.
struct REFERENCE {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;
};

// tjDecompress2 at 1/scale: passing the reduced size selects the factor.
REFERENCE tjReference(const std::vector<uint8_t>& jpeg, int32_t scale, int pixelFormat, bool fancy) {
  REFERENCE ref;
  tjhandle tj = tjInitDecompress();
  int w = 0, h = 0, ss = 0, cs = 0;
  // `EXPECT_EQ` rather than `ASSERT_EQ`, because gtest's fatal assertions need a function
  // returning void. A failed header is reported and the function carries on to `tjDestroy`, so the
  // handle is still released.
  EXPECT_EQ(tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), &w, &h, &ss, &cs), 0);
  // Rounds up, as the library does: 67 columns at 1/8 give (67 + 7) / 8 = 9. tjDecompress2 takes
  // the largest factor whose result fits the requested size, so rounding down to 8 would make it
  // miss the intended factor.
  ref.width = (w + scale - 1) / scale;
  ref.height = (h + scale - 1) / scale;
  // tjDecompress2 writes into the caller's memory, so the full size must be set first. The pitch
  // of 0 passed below means packed rows, which is the size computed here.
  ref.pixels.assign(rmxtest::sizeProduct(ref.width, ref.height, tjPixelSize[pixelFormat]), 0);
  // The flag must be left out exactly when the read under test smooths; otherwise replicated
  // chroma would be measured against interpolated chroma.
  const int flags = TJFLAG_ACCURATEDCT | (fancy ? 0 : TJFLAG_FASTUPSAMPLE);
  EXPECT_EQ(tjDecompress2(tj, jpeg.data(), jpeg.size(), ref.pixels.data(), ref.width, 0, ref.height,
                          pixelFormat, flags),
            0)
      << tjGetErrorStr();
  tjDestroy(tj);
  return ref;
}

// Differences are taken per colour byte, not per pixel, so one channel that is off by 6 gives a
// `max` of 6 however close the others are.
struct PIXEL_DIFFERENCE {
  int32_t max = 0;
  double mean = 0;
};

// Compares the first `compared` bytes of each `ours`-sized pixel with the
// reference pixels of `theirs` bytes; bottom-up rows are taken in reverse.
PIXEL_DIFFERENCE compare(const std::vector<uint8_t>& ours, int32_t oursBytes, bool bottomUp,
                   const REFERENCE& ref, int32_t theirsBytes, int32_t compared) {
  PIXEL_DIFFERENCE d;
  int64_t sum = 0;
  int64_t n = 0;
  for (int32_t y = 0; y < ref.height; ++y) {
    // In a bottom-up image the top row is last in memory: with 19 rows, reference row 0 is found
    // in row 18 of `ours`.
    const int32_t oy = bottomUp ? ref.height - 1 - y : y;
    for (int32_t x = 0; x < ref.width; ++x) {
      for (int32_t c = 0; c < compared; ++c) {
        // Both images are indexed with the reference's width, so `ours` must have the same
        // dimensions and no row padding. `checkCase` asserts the sizes before it calls this.
        const int32_t a = ours[rmxtest::sizeProduct(oy * ref.width + x, oursBytes) + static_cast<size_t>(c)];
        const int32_t b = ref.pixels[rmxtest::sizeProduct(y * ref.width + x, theirsBytes) + static_cast<size_t>(c)];
        const int32_t diff = std::abs(a - b);
        if (diff > d.max) d.max = diff;
        sum += diff;
        ++n;
      }
    }
  }
  // An empty reference yields a mean of 0 instead of a division by zero.
  d.mean = n != 0 ? static_cast<double>(sum) / static_cast<double>(n) : 0;
  return d;
}

// `h0` and `v0` are the sampling factors of component 0: 2, 2 gives 4:2:0 and 2, 1 gives 4:2:2 as
// long as chroma stays at 1x1. Components 1 and 2 are not touched and keep the defaults of
// `FIXTURE_OPTIONS`.
FIXTURE_OPTIONS fixture(JPEG_MODEL model, int32_t w, int32_t h, int32_t h0, int32_t v0) {
  FIXTURE_OPTIONS o;
  o.model = model;
  o.width = w;
  o.height = h;
  o.h[0] = h0;
  o.v[0] = v0;
  // The fourth component gets the factors of the first, so both are stored at the same resolution
  // and only components 1 and 2 are subsampled.
  if (model == JPEG_MODEL::CMYK_PIXEL || model == JPEG_MODEL::Ycck) {
    o.h[3] = h0;
    o.v[3] = v0;
  }
  return o;
}

// One fixture and the output format to read it into. `tj_format` must have the same byte order as
// `pixel_color` over the first `compared` bytes, since they are compared position by position.
struct CASE {
  const char* name;
  FIXTURE_OPTIONS fixture;
  int32_t pixel_channels;
  int32_t pixel_color;
  int tj_format;
  // This is 3 for four-byte RGB output, because the fourth byte of TJPF_RGBX carries no colour;
  // `checkCase` tests that byte of our output separately.
  int32_t compared;  // bytes per pixel compared with the reference
};

// Progressive forms of the common samplings, restart intervals included.
std::vector<CASE> progressiveCases() {
  FIXTURE_OPTIONS grey = fixture(JPEG_MODEL::Gray, 61, 37, 1, 1);
  // With 16x16 MCUs, 67x41 takes 5 columns and 3 rows; the last column has 3 visible pixels and
  // the last row 9, so clipping is exercised on both edges.
  FIXTURE_OPTIONS s420 = fixture(JPEG_MODEL::YCbCr, 67, 41, 2, 2);
  FIXTURE_OPTIONS s422 = fixture(JPEG_MODEL::YCbCr, 53, 27, 2, 1);
  FIXTURE_OPTIONS s444 = fixture(JPEG_MODEL::YCbCr, 45, 23, 1, 1);
  FIXTURE_OPTIONS restarts = fixture(JPEG_MODEL::YCbCr, 75, 43, 2, 2);
  restarts.restart_interval = 2;
  // Goes through pointers so that the named options themselves change. It has to come before the
  // return, which copies them into the cases.
  for (FIXTURE_OPTIONS* o : {&grey, &s420, &s422, &s444, &restarts}) o->progressive = true;
  return {
      {"progressive grey 61x37", grey, 1, RMX_COLOR_GRAY, TJPF_GRAY, 1},
      {"progressive 4:2:0 into BGR 67x41", s420, 3, RMX_COLOR_BGR, TJPF_BGR, 3},
      {"progressive 4:2:2 into RGB 53x27", s422, 3, RMX_COLOR_RGB, TJPF_RGB, 3},
      {"progressive 4:4:4 into BGR 45x23", s444, 3, RMX_COLOR_BGR, TJPF_BGR, 3},
      {"progressive 4:2:0 restart 2 into BGR 75x43", restarts, 3, RMX_COLOR_BGR, TJPF_BGR, 3},
  };
}

// The plain grey case must stay first: the region test takes it as `scaledCases()[0]`.
std::vector<CASE> scaledCases() {
  std::vector<CASE> cases = {
      {"grey 61x37", fixture(JPEG_MODEL::Gray, 61, 37, 1, 1), 1, RMX_COLOR_GRAY, TJPF_GRAY, 1},
      {"grey into BGR 17x9", fixture(JPEG_MODEL::Gray, 17, 9, 1, 1), 3, RMX_COLOR_BGR, TJPF_BGR, 3},
      {"4:4:4 into BGR 45x23", fixture(JPEG_MODEL::YCbCr, 45, 23, 1, 1), 3, RMX_COLOR_BGR, TJPF_BGR, 3},
      {"4:2:0 into BGR 67x41", fixture(JPEG_MODEL::YCbCr, 67, 41, 2, 2), 3, RMX_COLOR_BGR, TJPF_BGR, 3},
      {"4:2:0 into RGB 33x17", fixture(JPEG_MODEL::YCbCr, 33, 17, 2, 2), 3, RMX_COLOR_RGB, TJPF_RGB, 3},
      {"4:2:0 into grey 35x19", fixture(JPEG_MODEL::YCbCr, 35, 19, 2, 2), 1, RMX_COLOR_GRAY, TJPF_GRAY, 1},
      {"4:2:0 into RGB+255 29x21", fixture(JPEG_MODEL::YCbCr, 29, 21, 2, 2), 4, RMX_COLOR_CMYK, TJPF_RGBX, 3},
      {"4:2:2 into BGR 53x27", fixture(JPEG_MODEL::YCbCr, 53, 27, 2, 1), 3, RMX_COLOR_BGR, TJPF_BGR, 3},
      {"4:2:2 into RGB 9x5", fixture(JPEG_MODEL::YCbCr, 9, 5, 2, 1), 3, RMX_COLOR_RGB, TJPF_RGB, 3},
      {"RGB into RGB 31x15", fixture(JPEG_MODEL::RGB_PIXEL, 31, 15, 1, 1), 3, RMX_COLOR_RGB, TJPF_RGB, 3},
      {"CMYK 4:4:4 27x19", fixture(JPEG_MODEL::CMYK_PIXEL, 27, 19, 1, 1), 4, RMX_COLOR_CMYK, TJPF_CMYK, 4},
      {"CMYK 4:2:0 27x19", fixture(JPEG_MODEL::CMYK_PIXEL, 27, 19, 2, 2), 4, RMX_COLOR_CMYK, TJPF_CMYK, 4},
  };
  // 75 pixels make five 16-pixel MCU columns, so an interval of 3 puts restarts at varying places
  // within the MCU rows.
  FIXTURE_OPTIONS restarts = fixture(JPEG_MODEL::YCbCr, 75, 43, 2, 2);
  restarts.restart_interval = 3;
  cases.push_back({"4:2:0 restart 3 into BGR 75x43", restarts, 3, RMX_COLOR_BGR, TJPF_BGR, 3});
  FIXTURE_OPTIONS multiScan = fixture(JPEG_MODEL::YCbCr, 41, 25, 1, 1);
  // No pixel's colour is complete until the scans of all three components have been read.
  multiScan.non_interleaved = true;
  cases.push_back({"4:4:4 one scan per component into BGR 41x25", multiScan, 3, RMX_COLOR_BGR, TJPF_BGR, 3});
  for (CASE c : progressiveCases()) cases.push_back(c);
  return cases;
}

// Reads `c` at each scale, top-down and bottom-up, and compares with the
// reference; with smoothing also interrupted after every MCU, which must give
// the very same bytes.
void checkCase(const CASE& c, const std::vector<int32_t>& scales, int32_t smooth, int32_t maxDiff,
               double meanAtEighth) {
  const std::vector<uint8_t> jpeg = fixtures::makeFixture(c.fixture);
  for (int32_t scale : scales) {
    // One reference serves both row orders, as `compare` does the flipping.
    const REFERENCE ref = tjReference(jpeg, scale, c.tj_format, smooth != 0);
    for (bool bottomUp : {false, true}) {
      rmxtest::DECODE_OPTIONS o;
      o.pixel_channels = c.pixel_channels;
      o.pixel_color = c.pixel_color;
      o.scale = scale;
      o.bottom_up = bottomUp;
      o.smooth_upsampling = smooth;
      const rmxtest::DECODED ours = rmxtest::decode(jpeg, o);
      // A fatal assertion leaves only `checkCase`; the calling test goes on with its next case.
      ASSERT_EQ(ours.status, 0) << c.name << " 1/" << scale;
      ASSERT_EQ(ours.width, ref.width) << c.name;
      ASSERT_EQ(ours.height, ref.height) << c.name;
      const PIXEL_DIFFERENCE d = compare(ours.pixels, c.pixel_channels, bottomUp, ref,
                                   tjPixelSize[c.tj_format], c.compared);
      if (!bottomUp) {
        std::printf("%s %-44s 1/%d max %d mean %.3f\n", smooth ? "smooth" : "scaled", c.name, scale,
                    d.max, d.mean);
      }
      // The 1x1 transform drops the half unit the reference adds, and the
      // in-place conversion rounds differently: small, mostly one-sided offsets.
      EXPECT_LE(d.max, maxDiff) << c.name << " 1/" << scale << (bottomUp ? " bottom-up" : "");
      // `meanAtEighth` matters only at scale 8; 1/2, 1/4 and full size are held to a mean of 1.0.
      EXPECT_LE(d.mean, scale == 8 ? meanAtEighth : 1.0) << c.name << " 1/" << scale;
      // Picks out RGB output in four-byte pixels, as real CMYK cases compare 4 bytes. Bytes 3, 7,
      // 11 and so on must all be 255.
      if (c.pixel_color == RMX_COLOR_CMYK && c.compared == 3) {
        for (size_t i = 3; i < ours.pixels.size(); i += 4) ASSERT_EQ(ours.pixels[i], 255) << c.name;
      }
      // Both results come from the same decoder with otherwise equal options, so no tolerance is
      // allowed here.
      if (smooth != 0) {
        o.interrupt_every_mcu = true;
        const rmxtest::DECODED stepped = rmxtest::decode(jpeg, o);
        ASSERT_EQ(stepped.status, 0) << c.name;
        EXPECT_EQ(stepped.pixels, ours.pixels) << c.name << " interrupted 1/" << scale;
      }
    }
  }
}

}  // namespace

TEST(ScaledReadOracle, EachScaleIsCloseToTjDecompressAtThatScale) {
  // A byte may differ by up to 6; the mean limit is 2.5 at 1/8 and 1.0 at the other two scales.
  for (const CASE& c : scaledCases()) checkCase(c, {2, 4, 8}, 0, 6, 2.5);
}

namespace {

// Each case has chroma at half width, since otherwise there is nothing to interpolate. The sizes
// include exactly one MCU (16x16) and edges where one pixel spills into a new MCU (17x33).
std::vector<CASE> smoothingCases() {
  std::vector<CASE> cases = {
      {"4:2:0 into BGR 67x41", fixture(JPEG_MODEL::YCbCr, 67, 41, 2, 2), 3, RMX_COLOR_BGR, TJPF_BGR, 3},
      {"4:2:0 into RGB 16x16", fixture(JPEG_MODEL::YCbCr, 16, 16, 2, 2), 3, RMX_COLOR_RGB, TJPF_RGB, 3},
      {"4:2:0 into RGB 17x33", fixture(JPEG_MODEL::YCbCr, 17, 33, 2, 2), 3, RMX_COLOR_RGB, TJPF_RGB, 3},
      {"4:2:0 into RGB+255 9x7", fixture(JPEG_MODEL::YCbCr, 9, 7, 2, 2), 4, RMX_COLOR_CMYK, TJPF_RGBX, 3},
      {"4:2:2 into BGR 53x27", fixture(JPEG_MODEL::YCbCr, 53, 27, 2, 1), 3, RMX_COLOR_BGR, TJPF_BGR, 3},
      {"4:2:2 into RGB 18x5", fixture(JPEG_MODEL::YCbCr, 18, 5, 2, 1), 3, RMX_COLOR_RGB, TJPF_RGB, 3},
  };
  FIXTURE_OPTIONS restarts = fixture(JPEG_MODEL::YCbCr, 75, 43, 2, 2);
  restarts.restart_interval = 2;
  cases.push_back({"4:2:0 restart 2 into BGR 75x43", restarts, 3, RMX_COLOR_BGR, TJPF_BGR, 3});
  // A vertical factor of 1 makes 4:2:2 and 2 makes 4:2:0, so separate scans are tried with both.
  for (int32_t v0 : {1, 2}) {
    FIXTURE_OPTIONS multiScan = fixture(JPEG_MODEL::YCbCr, 45, 27, 2, v0);
    multiScan.non_interleaved = true;
    cases.push_back({v0 == 2 ? "4:2:0 one scan per component into BGR 45x27"
                             : "4:2:2 one scan per component into BGR 45x27",
                     multiScan, 3, RMX_COLOR_BGR, TJPF_BGR, 3});
  }
  for (CASE c : progressiveCases()) {
    // Drops the grey and 4:4:4 cases, which have no subsampled chroma.
    if (c.fixture.h[0] == 2) cases.push_back(c);
  }
  return cases;
}

}  // namespace

TEST(ScaledReadOracle, SmoothingIsCloseToTjDecompressWithFancyUpsampling) {
  // Full size; and 1/2, 1/4 of the 4:2:2 images, whose rows are smoothed at
  // reduced scale too (libjpeg-turbo interpolates them the same way).
  for (const CASE& c : smoothingCases()) {
    // A vertical factor of 1 means 4:2:2 here, as every smoothing case has a horizontal factor of
    // 2. The 4:2:0 cases are compared at full size only.
    checkCase(c, c.fixture.v[0] == 1 ? std::vector<int32_t>{1, 2, 4} : std::vector<int32_t>{1}, 1, 4, 1.0);
  }
}

namespace {

// A region of a w x h image from eighths of its size, at least one pixel each way.
struct REGION {
  // Left and top are inclusive, right and bottom exclusive.
  int32_t l, t, r, b;
};
std::vector<REGION> regionsOf(int32_t w, int32_t h) {
  const int32_t eighths[][4] = {{1, 2, 5, 6}, {0, 0, 8, 3}, {5, 4, 8, 8}, {3, 3, 4, 4}, {0, 5, 2, 8}};
  std::vector<REGION> out;
  for (const auto& e : eighths) {
    // For 67x41 the first entry gives left 8, top 10, right 41, bottom 30.
    REGION g{w * e[0] / 8, h * e[1] / 8, w * e[2] / 8, h * e[3] / 8};
    // Small images can round a region to nothing: at width 2, 3/8 and 4/8 both give 0, so the
    // right edge becomes 1. The result stays inside the image because no left or top edge exceeds
    // 5/8 of the size.
    g.r = std::max(g.r, g.l + 1);
    g.b = std::max(g.b, g.t + 1);
    out.push_back(g);
  }
  return out;
}

}  // namespace

TEST(ScaledReadOracle, RegionsEqualTheCropOfTheWholeReadAtEachScaleAndWithSmoothing) {
  // The region is given in output pixels of the scaled image. Every region of a
  // fixture is read on one record, then again on another interrupted after
  // every MCU; each equals the crop of the whole read with the same options.
  std::vector<CASE> cases = smoothingCases();
  cases.push_back(scaledCases()[0]);  // grey
  struct READ {
    int32_t scale;
    int32_t smooth;
  };
  for (const CASE& c : cases) {
    std::vector<uint8_t> jpeg = fixtures::makeFixture(c.fixture);
    const bool twoWay = c.fixture.h[0] == 2 && c.fixture.v[0] == 2;
    std::vector<READ> reads = {{1, 0}, {2, 0}, {4, 0}, {8, 0}, {1, 1}};
    // Smoothing at 1/2 is left out for 4:2:0 and added for the rest, grey included.
    if (!twoWay) reads.push_back({2, 1});
    for (const READ& read : reads) {
      rmxtest::DECODE_OPTIONS o;
      o.pixel_channels = c.pixel_channels;
      o.pixel_color = c.pixel_color;
      o.scale = read.scale;
      o.smooth_upsampling = read.smooth;
      const rmxtest::DECODED whole = rmxtest::decode(jpeg, o);
      ASSERT_EQ(whole.status, 0) << c.name;
      for (bool interrupt : {false, true}) {
        // Declared outside the region loop so that each region after the first meets the state
        // left by the one before it; a leftover would show up as a wrong crop.
        rmxtest::RECORD record;
        for (const REGION& g : regionsOf(whole.width, whole.height)) {
          SCOPED_TRACE(::testing::Message() << c.name << " 1/" << read.scale << " smooth " << read.smooth
                                            << " interrupt " << interrupt << " region " << g.l << ","
                                            << g.t << "," << g.r << "," << g.b);
          // A fresh copy keeps the region and the interrupt setting out of `o`, which describes
          // the whole read.
          rmxtest::DECODE_OPTIONS ro = o;
          ro.interrupt_every_mcu = interrupt;
          ro.region[0] = g.l;
          ro.region[1] = g.t;
          ro.region[2] = g.r;
          ro.region[3] = g.b;
          const rmxtest::DECODED part = rmxtest::decodeOn(record, jpeg, ro);
          // A region can grow to the whole image: 9x7 at 1/8 is 2x1, where the full-width entry
          // becomes 0,0,2,1. Such a read must end with 0 like an ordinary one, not with the region
          // status.
          const bool all = g.l == 0 && g.t == 0 && g.r >= whole.width && g.b >= whole.height;
          // Region reads of one-scan-per-component images end at EOI with 0.
          const bool regionStatus = all || c.fixture.non_interleaved ? part.status == 0
                                                                     : part.status == RMX_STATUS_ROI_SUCCESS;
          ASSERT_TRUE(regionStatus) << part.status;
          std::vector<uint8_t> crop;
          const size_t px = static_cast<size_t>(c.pixel_channels);
          for (int32_t y = g.t; y < g.b; ++y) {
            // Offsets are counted in pixels and then scaled to bytes. A region 33 pixels wide in a
            // three-byte format copies 99 bytes per row.
            const uint8_t* row = whole.pixels.data() + static_cast<size_t>(y * whole.width + g.l) * px;
            crop.insert(crop.end(), row, row + static_cast<size_t>(g.r - g.l) * px);
          }
          // Comparing the vectors checks the size as well, so the region's pixels must be packed
          // to its own width.
          EXPECT_EQ(part.pixels, crop);
        }
      }
    }
  }
}
