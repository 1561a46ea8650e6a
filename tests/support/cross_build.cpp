#include "support/cross_build.h"

#include <cinttypes>
#include <cstdio>

#include "rmx.h"
#include "support/rmx_decode.h"

namespace rmxtest {

const std::vector<CrossRead>& crossReads() {
  static const std::vector<CrossRead> reads = {
      {3, RMX_COLOR_BGR, false, false},
      {3, RMX_COLOR_RGB, true, false},
      {4, RMX_COLOR_CMYK, false, false},
      {1, RMX_COLOR_GRAY, false, false},
      {3, RMX_COLOR_BGR, false, true},
      {3, RMX_COLOR_BGR, false, false, 2, 0},
      {3, RMX_COLOR_RGB, true, false, 4, 0},
      {1, RMX_COLOR_GRAY, false, false, 8, 0},
      {3, RMX_COLOR_BGR, false, false, 8, 0},
      {3, RMX_COLOR_BGR, false, false, 1, 1},
      {3, RMX_COLOR_RGB, true, true, 1, 1},
      {3, RMX_COLOR_BGR, false, false, 2, 1},
  };
  return reads;
}

std::string crossBuildDir() {
  std::string dir = RMX_TEST_BUILD_DIR;
  while (!dir.empty() && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
  const size_t slash = dir.find_last_of("/\\");
  return (slash == std::string::npos ? std::string(".") : dir.substr(0, slash)) + "/cross";
}

static uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
  uint64_t h = 14695981039346656037ull;
  for (uint8_t b : bytes) {
    h ^= b;
    h *= 1099511628211ull;
  }
  return h;
}

std::string crossDigestLine(const std::string& fixture, size_t read_index,
                            const std::vector<uint8_t>& jpeg) {
  const CrossRead& read = crossReads()[read_index];
  DecodeOptions options;
  options.pixel_channels = read.pixel_channels;
  options.pixel_color = read.pixel_color;
  options.bottom_up = read.bottom_up;
  options.interrupt_every_mcu = read.interrupt_every_mcu;
  options.scale = read.scale;
  options.smooth_upsampling = read.smooth_upsampling;
  const Decoded d = decode(jpeg, options);
  char line[256];
  std::snprintf(line, sizeof line, "%s %zu %" PRId32 " %" PRId32 " %" PRId32 " %016" PRIx64,
                fixture.c_str(), read_index, d.status, d.width, d.height, fnv1a(d.pixels));
  return line;
}

}  // namespace rmxtest
