// Coefficients decoded by our block decoders from libjpeg-turbo-made files equal
// what jpeg_read_coefficients reads: sequential and progressive scans, grey and
// colour, interleaved and not, with restart intervals and optimised tables.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "support/coefficient_scan_driver.h"
#include "support/libjpeg_oracle.h"
#include "support/libjpeg_session.h"
#include "support/sizes.h"

namespace {

struct FIXTURE {
  const char* name;
  int32_t width, height, components;
  // Only component 0 gets these factors, so the chroma subsampling rests on the other components
  // staying at 1x1: 2,1 gives 4:2:2 and 2,2 gives 4:2:0.
  int32_t h0, v0;          // luma sampling (chroma 1x1)
  int32_t quality;
  int32_t restart_interval;
  // encode() looks at non_interleaved only when progressive is false, because both choose the scan
  // script.
  bool progressive, optimize, noisy, non_interleaved;
};

std::vector<uint8_t> makePixels(const FIXTURE& f) {
  std::vector<uint8_t> pixels(rmxtest::sizeProduct(f.width, f.height, f.components));
  // The seed comes from the fixture alone, so each run encodes the same pixels.
  uint32_t seed = 0x12345u + static_cast<uint32_t>(f.width * 31 + f.quality);
  for (int32_t y = 0; y < f.height; ++y) {
    for (int32_t x = 0; x < f.width; ++x) {
      for (int32_t c = 0; c < f.components; ++c) {
        seed = seed * 1664525u + 1013904223u;
        // The remainder is 0..96 and the checker step 0 or 40, so v lies in 80..216 before noise.
        // Noise of -60..59 can push it to 275, hence the clamp below.
        int32_t v = 128 + (x * (3 + c) + y * (5 - c)) % 97 - 48 + ((x / 9 + y / 7) % 2) * 40;
        const int32_t noise = f.noisy ? 120 : 12;
        // Takes the upper bits because the low bits of such a generator repeat after short
        // periods.
        v += static_cast<int32_t>((seed >> 20) % static_cast<uint32_t>(noise)) - noise / 2;
        pixels[rmxtest::sizeProduct(y * f.width + x, f.components) + static_cast<size_t>(c)] =
            static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
      }
    }
  }
  return pixels;
}

std::vector<uint8_t> encode(const FIXTURE& f) {
  libjpeg::COMPRESSOR c(f.width, f.height, f.components, f.components == 1 ? JCS_GRAYSCALE : JCS_RGB);
  jpeg_compress_struct& cinfo = c.cinfo;
  jpeg_set_quality(&cinfo, f.quality, TRUE);
  cinfo.comp_info[0].h_samp_factor = f.h0;
  cinfo.comp_info[0].v_samp_factor = f.v0;
  // libjpeg counts this in MCUs. In a scan of one component an MCU is a single block, so 3 there
  // means a restart after every three blocks.
  cinfo.restart_interval = static_cast<unsigned int>(f.restart_interval);
  cinfo.optimize_coding = f.optimize ? TRUE : FALSE;
  // cinfo keeps only a pointer to the script, so the array has to outlive the compress call at the
  // end.
  jpeg_scan_info scripts[4];
  if (f.progressive) {
    jpeg_simple_progression(&cinfo);
  } else if (f.non_interleaved) {
    for (int k = 0; k < f.components; ++k) {
      // One scan per component with the full band 0..63 and no successive approximation, which
      // keeps the file sequential.
      scripts[k] = jpeg_scan_info{1, {k, 0, 0, 0}, 0, 63, 0, 0};
    }
    cinfo.scan_info = scripts;
    cinfo.num_scans = f.components;
  }
  return c.compress(makePixels(f));
}

// Most sizes are not whole MCUs. At 161x123 in 4:2:0, luma is 21 blocks wide but 11 MCUs code 22,
// so the decoder must parse a padding block that belongs to no plane.
const FIXTURE kFixtures[] = {
    {"grey baseline", 203, 157, 1, 1, 1, 75, 0, false, false, false, false},
    {"grey baseline restarts", 203, 157, 1, 1, 1, 90, 7, false, false, false, false},
    {"colour 4:2:0 noisy q100", 161, 123, 3, 2, 2, 100, 0, false, false, true, false},
    {"colour 4:2:2 optimised restarts", 250, 90, 3, 2, 1, 85, 5, false, true, false, false},
    {"colour 4:4:4 non-interleaved", 77, 64, 3, 1, 1, 95, 3, false, false, true, true},
    {"grey progressive", 203, 157, 1, 1, 1, 80, 0, true, false, false, false},
    {"colour 4:2:0 progressive", 161, 123, 3, 2, 2, 90, 0, true, false, true, false},
    {"colour 4:2:2 progressive restarts", 250, 90, 3, 2, 1, 100, 4, true, false, true, false},
    {"colour 4:4:4 progressive q50", 120, 88, 3, 1, 1, 50, 0, true, false, false, false},
};

}  // namespace

TEST(HuffmanDecodeOracle, CoefficientsEqualLibjpegTurbo) {
  for (const FIXTURE& f : kFixtures) {
    SCOPED_TRACE(f.name);
    const std::vector<uint8_t> jpeg = encode(f);
    const std::vector<oracle::COMPONENT_COEFFICIENTS> expected = oracle::readCoefficients(jpeg);
    std::vector<scandriver::PLANE> planes;
    EXPECT_EQ(scandriver::decodeImage(jpeg, planes), 0);
    ASSERT_EQ(planes.size(), expected.size());
    for (size_t c = 0; c < planes.size(); ++c) {
      scandriver::PLANE& p = planes[c];
      // The expected blocks are indexed below with the decoded plane's width, so a mismatch here
      // must end the test.
      ASSERT_EQ(p.w_blocks, expected[c].width_in_blocks);
      ASSERT_EQ(p.h_blocks, expected[c].height_in_blocks);
      int32_t mismatches = 0;
      for (int32_t by = 0; by < p.h_blocks; ++by) {
        for (int32_t bx = 0; bx < p.w_blocks; ++bx) {
          const int16_t* want =
              &expected[c].blocks[rmxtest::sizeProduct(by * p.w_blocks + bx, 64)];
          const COEF_BLOCK* got = p.at(bx, by);
          for (int i = 0; i < 64; ++i) {
            // The count rises only on a difference, through short-circuiting. The first three per
            // component are printed and the rest only counted.
            if (got->v[i] != want[i] && mismatches++ < 3) {
              ADD_FAILURE() << "component " << c << " block " << bx << "," << by << " coef " << i
                            << ": " << got->v[i] << " != " << want[i];
            }
          }
        }
      }
      EXPECT_EQ(mismatches, 0) << "component " << c;
    }
  }
}
