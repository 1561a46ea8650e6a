// Entropy-decoding speed: every scan of a JPEG file decoded into whole-image
// coefficient planes by our block decoders, side by side with libjpeg-turbo's
// jpeg_read_coefficients on the same bytes (which also parses the headers and
// fills its coefficient arrays: the like-for-like call).
//
// The files are synthetic photo-like colour and grey images compressed by
// libjpeg-turbo, baseline and progressive, at a few qualities. Figures are
// megabytes of compressed input per second and megapixels per second.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <random>
#include <vector>

#include <jpeglib.h>

#include "support/coefficient_scan_driver.h"
#include "support/sizes.h"

namespace {

struct CASE {
  const char* name;
  int width, height, components, quality;
  bool progressive;
};

std::vector<uint8_t> makeJpeg(const CASE& c) {
  std::vector<uint8_t> pixels(rmxtest::sizeProduct(c.width, c.height, c.components));
  std::mt19937 rng(42);
  std::normal_distribution<double> noise(0.0, 6.0);
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      for (int k = 0; k < c.components; ++k) {
        double v = 128 + 60 * std::sin(x * 0.013 + k) * std::cos(y * 0.021) +
                   30 * std::sin((x + y) * 0.11 + k * 0.5);
        if (((x / 97) + (y / 61)) % 3 == 0) v += 40;  // edges
        v += 20 * std::sin(x * 0.9) * std::sin(y * 0.7);  // fine texture
        v += noise(rng);
        pixels[rmxtest::sizeProduct(y * c.width + x, c.components) + static_cast<size_t>(k)] =
            static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
      }
    }
  }
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = static_cast<JDIMENSION>(c.width);
  cinfo.image_height = static_cast<JDIMENSION>(c.height);
  cinfo.input_components = c.components;
  cinfo.in_color_space = c.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, c.quality, TRUE);
  if (c.progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  const size_t stride = rmxtest::sizeProduct(c.width, c.components);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = pixels.data() + stride * cinfo.next_scanline;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::vector<uint8_t> jpeg(out, out + size);
  jpeg_destroy_compress(&cinfo);
  free(out);
  return jpeg;
}

void libjpegReadCoefficients(const std::vector<uint8_t>& jpeg) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&cinfo, TRUE);
  jpeg_read_coefficients(&cinfo);
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
}

template <typename F>
double bestSeconds(int runs, F&& f) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (s < best) best = s;
  }
  return best;
}

}  // namespace

// With an argument, times only our decoder on the first case matching it (for
// profiling and quick comparisons).
int main(int argc, char** argv) {
  const CASE cases[] = {
      {"colour 4:2:0 q75 baseline", 2048, 2048, 3, 75, false},
      {"colour 4:2:0 q90 baseline", 2048, 2048, 3, 90, false},
      {"colour 4:2:0 q98 baseline", 2048, 2048, 3, 98, false},
      {"grey q90 baseline", 2048, 2048, 1, 90, false},
      {"colour 4:2:0 q90 progressive", 2048, 2048, 3, 90, true},
      {"grey q90 progressive", 2048, 2048, 1, 90, true},
  };
  std::printf("%-30s %9s %10s %10s %10s %10s %7s\n", "case", "KB", "ours MB/s", "ours Mpx/s",
              "turbo MB/s", "turbo Mpx/s", "ratio");
  for (const CASE& c : cases) {
    if (argc > 1 && std::strstr(c.name, argv[1]) == nullptr) continue;
    const std::vector<uint8_t> jpeg = makeJpeg(c);
    // The stream is walked once outside the timing: a decoder meets the markers
    // as it goes, the walker has to search the data for them.
    const jpegwalk::STREAM stream = jpegwalk::walkJpeg(jpeg.data(), jpeg.size());
    std::vector<scandriver::PLANE> planes;
    if (scandriver::decodeImage(jpeg, stream, planes) != 0) {
      std::printf("%s: decoding reported failures\n", c.name);
      return 1;
    }
    if (argc > 1) {
      const double t = bestSeconds(60, [&] { scandriver::decodeImage(jpeg, stream, planes); });
      std::printf("%s: ours %.3f ms\n", c.name, t * 1e3);
      return 0;
    }
    double ours = 1e30, turbo = 1e30;
    for (int round = 0; round < 5; ++round) {  // interleaved: both see the same load
      ours = std::min(ours, bestSeconds(3, [&] { scandriver::decodeImage(jpeg, stream, planes); }));
      turbo = std::min(turbo, bestSeconds(3, [&] { libjpegReadCoefficients(jpeg); }));
    }
    const double mb = static_cast<double>(jpeg.size()) / 1e6;
    const double mpx = static_cast<double>(c.width) * c.height / 1e6;
    std::printf("%-30s %9.0f %10.1f %10.1f %10.1f %10.1f %7.2f\n", c.name, static_cast<double>(jpeg.size()) / 1024.0,
                mb / ours, mpx / ours, mb / turbo, mpx / turbo, turbo / ours);
  }
  return 0;
}
