// Progressive output size against cjpeg -progressive -optimize on real photos.
//
// For each photo (small, medium, large PPM masters), sampling (4:2:0, cjpeg's
// default, and 4:4:4) and quality 50, 75 and 90, rmxWrite writes a progressive
// YCbCr JPEG into memory and libjpeg-turbo compresses the same pixels as cjpeg
// -progressive -optimize does (its defaults, the accurate integer transform, the
// simple progression script, optimised tables). Printed per case: both sizes,
// their ratio (<= 1.0: rmx no larger) and the PSNR of each against the input,
// both decoded by libjpeg-turbo. Both sides use the same quantisation tables,
// so the sizes differ by the scan scripts and the entropy coding alone.
//
// Usage: progressive_size_bench [PHOTO_DIR]   (default /tmp/photos)
#include <turbojpeg.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bench_files.h"
#include "rmx.h"
#include "support/libjpeg_session.h"
#include "support/sizes.h"

namespace {

double psnr(const std::vector<uint8_t>& jpeg, const std::vector<uint8_t>& rgb, int width, int height) {
  tjhandle tj = tjInitDecompress();
  std::vector<uint8_t> out(rgb.size());
  const int rc = tjDecompress2(tj, jpeg.data(), static_cast<unsigned long>(jpeg.size()), out.data(), width, 0,
                               height, TJPF_RGB, TJFLAG_ACCURATEDCT);
  tjDestroy(tj);
  if (rc != 0) return 0;
  double se = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    const double d = double(out[i]) - double(rgb[i]);
    se += d * d;
  }
  const double mse = se / double(out.size());
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

std::vector<uint8_t> rmxProgressive(const std::vector<uint8_t>& rgb, int width, int height, bool subsample,
                                    int quality, int32_t* status) {
  std::vector<uint8_t> out(rmxtest::sizeProduct(width, height, 3) + 65536);
  CODEC_PROPERTIES props;
  std::memset(&props, 0, sizeof(props));
  rmxInit(&props);
  props.pixel_buffer = const_cast<uint8_t*>(rgb.data());
  props.pixel_width = width;
  props.pixel_height = height;
  props.pixel_channels = 3;
  props.pixel_color = RMX_COLOR_RGB;
  props.jpeg_buffer = out.data();
  props.jpeg_buffer_size = static_cast<int32_t>(out.size());
  props.jpeg_width = width;
  props.jpeg_height = height;
  props.jpeg_channels = 3;
  props.jpeg_color = RMX_COLOR_YCBCR;
  props.jpeg_subsampling = subsample ? 1 : 0;
  props.jpeg_quality = quality;
  props.jpeg_properties.progressive_scan_count = 1;
  *status = rmxWrite(&props, RMX_MODE_WRITE_IMAGE_BUFFER);
  out.resize(*status == 0 ? static_cast<size_t>(props.jpeg_buffer_size) : 0);
  rmxFree(&props);
  return out;
}

// cjpeg -quality Q -progressive -optimize [-sample 1x1].
std::vector<uint8_t> cjpegProgressive(const std::vector<uint8_t>& rgb, int width, int height, bool subsample,
                                      int quality) {
  libjpeg::COMPRESSOR c(width, height, 3, JCS_RGB);
  jpeg_set_quality(&c.cinfo, quality, TRUE);
  c.cinfo.dct_method = JDCT_ISLOW;
  c.cinfo.optimize_coding = TRUE;
  if (!subsample) {
    for (int k = 0; k < 3; ++k) c.cinfo.comp_info[k].h_samp_factor = c.cinfo.comp_info[k].v_samp_factor = 1;
  }
  jpeg_simple_progression(&c.cinfo);
  return c.compress(rgb);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : "/tmp/photos";
  std::printf("%-20s %10s %10s %7s %7s %7s\n", "photo", "rmx B", "cjpeg B", "size", "rmx dB", "cj dB");
  int failures = 0;
  for (const char* photo : {"small", "medium", "large"}) {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    if (!bench::readPpm(dir + "/" + photo + ".ppm", width, height, rgb)) {
      std::printf("%-20s missing (make it with scripts/bench.sh)\n", photo);
      ++failures;
      continue;
    }
    for (const bool subsample : {true, false}) {
      for (const int quality : {50, 75, 90}) {
        char name[64];
        std::snprintf(name, sizeof name, "%s %s q%d", photo, subsample ? "4:2:0" : "4:4:4", quality);
        int32_t status = 0;
        const std::vector<uint8_t> ours = rmxProgressive(rgb, width, height, subsample, quality, &status);
        if (status != 0) {
          std::printf("%-20s rmxWrite failed: %d %s\n", name, status, rmxErrorStr(status));
          ++failures;
          continue;
        }
        const std::vector<uint8_t> theirs = cjpegProgressive(rgb, width, height, subsample, quality);
        std::printf("%-20s %10zu %10zu %7.4f %7.2f %7.2f\n", name, ours.size(), theirs.size(),
                    double(ours.size()) / double(theirs.size()), psnr(ours, rgb, width, height),
                    psnr(theirs, rgb, width, height));
        std::fflush(stdout);
      }
    }
  }
  return failures == 0 ? 0 : 1;
}
