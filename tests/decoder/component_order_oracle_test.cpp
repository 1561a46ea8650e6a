// Sequential images whose one-component scans come in any order (jpegtran
// -scans writes them) decode to the pixels of the same scans in frame order,
// and to those of the interleaved original up to the colour conversion, which
// one-component scans run over the whole image with its own arithmetic.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "rmx.h"
#include "support/jpeg_fixtures.h"
#include "support/rmx_decode.h"

namespace {

using fixtures::FIXTURE_OPTIONS;
using fixtures::JPEG_MODEL;

std::vector<uint8_t> recodeWithScans(const std::vector<uint8_t>& jpeg, const std::string& script) {
  const std::string path =
      fixtures::writeTempFile(std::vector<uint8_t>(script.begin(), script.end()), "order");
  std::vector<uint8_t> out = fixtures::runJpegTool("jpegtran -scans " + path, jpeg);
  std::remove(path.c_str());
  return out;
}

}  // namespace

TEST(ComponentOrderOracle, OneComponentScansInEveryOrderEqualTheInterleavedImage) {
  struct LAYOUT {
    const char* name;
    int32_t channels;
    int32_t color;
    bool bottom_up;
  };
  const std::vector<LAYOUT> colour = {{"BGR", 3, RMX_COLOR_BGR, false},
                                      {"RGB bottom-up", 3, RMX_COLOR_RGB, true},
                                      {"RGBA", 4, RMX_COLOR_CMYK, false},
                                      {"grey", 1, RMX_COLOR_GRAY, false},
                                      {"packed 4:2:2", 2, RMX_COLOR_YCBCR, false}};
  const std::vector<LAYOUT> cmyk = {{"CMYK", 4, RMX_COLOR_CMYK, false}};
  struct IMAGE {
    const char* name;
    FIXTURE_OPTIONS fixture;
    std::vector<std::string> orders;
    const std::vector<LAYOUT>* layouts;
  };
  FIXTURE_OPTIONS s420;
  s420.width = 45;
  s420.height = 29;
  s420.h[0] = s420.v[0] = 2;
  FIXTURE_OPTIONS s422 = s420;
  s422.v[0] = 1;
  FIXTURE_OPTIONS rgb;
  rgb.model = JPEG_MODEL::RGB_PIXEL;
  rgb.width = 19;
  rgb.height = 21;
  FIXTURE_OPTIONS ycck = s420;
  ycck.model = JPEG_MODEL::Ycck;
  ycck.h[3] = ycck.v[3] = 2;
  const std::vector<std::string> all3 = {"0;1;2", "0;2;1", "1;0;2", "1;2;0", "2;0;1", "2;1;0"};
  const IMAGE images[] = {{"4:2:0", s420, all3, &colour},
                          {"4:2:2", s422, all3, &colour},
                          {"RGB", rgb, all3, &colour},
                          {"YCCK 4:2:0", ycck, {"3;2;1;0", "1;3;0;2", "0;1;2;3"}, &cmyk}};
  const auto scriptOf = [](const std::string& order) {
    std::string script;
    for (char c : order) script += c == ';' ? std::string(": 0-63, 0, 0;") : std::string(1, c);
    return script + ": 0-63, 0, 0;";
  };
  for (const IMAGE& image : images) {
    const std::vector<uint8_t> interleaved = fixtures::makeFixture(image.fixture);
    const std::vector<uint8_t> inOrder =
        recodeWithScans(interleaved, scriptOf(image.orders.size() == 6 ? "0;1;2" : "0;1;2;3"));
    for (const std::string& order : image.orders) {
      const std::vector<uint8_t> scans = recodeWithScans(interleaved, scriptOf(order));
      ASSERT_FALSE(scans.empty()) << order;
      for (const LAYOUT& layout : *image.layouts) {
        SCOPED_TRACE(std::string(image.name) + " order " + order + " into " + layout.name);
        rmxtest::DECODE_OPTIONS read;
        read.pixel_channels = layout.channels;
        read.pixel_color = layout.color;
        read.bottom_up = layout.bottom_up;
        const rmxtest::DECODED original = rmxtest::decode(interleaved, read);
        const rmxtest::DECODED expected = rmxtest::decode(inOrder, read);
        const rmxtest::DECODED ours = rmxtest::decode(scans, read);
        ASSERT_EQ(ours.status, expected.status);
        ASSERT_EQ(ours.status, original.status);
        if (expected.status != 0) continue;  // a layout this image does not serve
        EXPECT_EQ(ours.pixels, expected.pixels);
        ASSERT_EQ(ours.pixels.size(), original.pixels.size());
        int32_t worst = 0;
        for (size_t i = 0; i < ours.pixels.size(); ++i) {
          worst = std::max(worst, std::abs(ours.pixels[i] - original.pixels[i]));
        }
        EXPECT_LE(worst, 2);
      }
    }
  }
}

// Scans that carry several components each (T.81 allows up to four): a 4:2:2
// image coded as Y then Cb and Cr, or as Y and Cb then Cr, reads into packed
// Y Cb Y Cr pixels exactly as its one interleaved scan does (the same
// coefficients; no colour conversion), smoothed or not, and into every other
// layout as the same image in one-component scans.
TEST(ComponentOrderOracle, ScansOfSeveralComponentsEqualTheInterleavedImage) {
  FIXTURE_OPTIONS s422;
  s422.width = 45;
  s422.height = 29;
  s422.h[0] = 2;
  const std::vector<uint8_t> interleaved = fixtures::makeFixture(s422);
  const std::vector<uint8_t> oneEach = recodeWithScans(interleaved, "0: 0-63, 0, 0; 1: 0-63, 0, 0; 2: 0-63, 0, 0;");
  struct LAYOUT {
    const char* name;
    int32_t channels;
    int32_t color;
  };
  const LAYOUT packed{"packed 4:2:2", 2, RMX_COLOR_YCBCR};
  const LAYOUT others[] = {{"BGR", 3, RMX_COLOR_BGR}, {"RGBA", 4, RMX_COLOR_CMYK}, {"grey", 1, RMX_COLOR_GRAY}};
  for (const char* script : {"0: 0-63, 0, 0; 1 2: 0-63, 0, 0;", "0 1: 0-63, 0, 0; 2: 0-63, 0, 0;"}) {
    const std::vector<uint8_t> scans = recodeWithScans(interleaved, script);
    ASSERT_FALSE(scans.empty()) << script;
    for (const int32_t smooth : {0, 1}) {
      rmxtest::DECODE_OPTIONS read;
      read.pixel_channels = packed.channels;
      read.pixel_color = packed.color;
      read.smooth_upsampling = smooth;
      const rmxtest::DECODED expected = rmxtest::decode(interleaved, read);
      const rmxtest::DECODED ours = rmxtest::decode(scans, read);
      ASSERT_EQ(expected.status, 0);
      ASSERT_EQ(ours.status, 0) << script;
      EXPECT_TRUE(ours.pixels == expected.pixels) << script << (smooth != 0 ? ", smoothed" : "");
    }
    for (const LAYOUT& layout : others) {
      rmxtest::DECODE_OPTIONS read;
      read.pixel_channels = layout.channels;
      read.pixel_color = layout.color;
      const rmxtest::DECODED expected = rmxtest::decode(oneEach, read);
      const rmxtest::DECODED ours = rmxtest::decode(scans, read);
      ASSERT_EQ(expected.status, 0) << layout.name;
      ASSERT_EQ(ours.status, 0) << script << " into " << layout.name;
      EXPECT_TRUE(ours.pixels == expected.pixels) << script << " into " << layout.name;
    }
  }
}
