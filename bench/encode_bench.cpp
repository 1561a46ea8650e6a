// Encode speed against libjpeg-turbo on real photographs.
//
// For each photo (small, medium, large PPM masters) and each sampling (4:2:0 and
// 4:4:4), in one process and one thread, rmxWrite into memory and tjCompress2
// (default flags) code the same B,G,R pixels at quality 75 into a YCbCr JPEG,
// taking turns call by call so that clock changes and cache state hit both alike,
// each call timed by the processor time of the thread. The median time of each
// gives megapixels per second. Printed per case: speed,
// output bytes and PSNR (each output decoded by libjpeg-turbo against the input
// pixels) for both, and the ratios rmx over libjpeg-turbo (speed >= 1.0: rmx at
// least as fast; size <= 1.02: at most 2% larger). The "prog" rows write
// progressive JPEG on both sides: rmx with its scan scripts and optimal tables,
// tjCompress2 with TJFLAG_PROGRESSIVE (which also optimises its tables).
//
// Usage: encode_bench [PHOTO_DIR]   (default /tmp/photos; make the files with the
// photo script of scripts/bench.sh)
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "rmx.h"
#include "support/sizes.h"

namespace {

// A binary PPM (P6, maxval 255) as B,G,R pixels.
bool readPpmAsBgr(const std::string& path, int& width, int& height, std::vector<uint8_t>& bgr) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  int maxval = 0;
  const bool header = std::fscanf(f, "P6 %d %d %d", &width, &height, &maxval) == 3 &&
                      std::fgetc(f) != EOF && maxval == 255 && width > 0 && height > 0;
  bgr.resize(header ? rmxtest::sizeProduct(width, height, 3) : 0);
  const bool ok = header && std::fread(bgr.data(), 1, bgr.size(), f) == bgr.size();
  std::fclose(f);
  for (size_t i = 0; ok && i < bgr.size(); i += 3) std::swap(bgr[i], bgr[i + 2]);
  return ok;
}

// PSNR of a JPEG decoded by libjpeg-turbo against the B,G,R input.
double psnr(const uint8_t* jpeg, size_t size, const std::vector<uint8_t>& bgr, int width,
            int height) {
  tjhandle tj = tjInitDecompress();
  std::vector<uint8_t> out(bgr.size());
  const int rc = tjDecompress2(tj, jpeg, static_cast<unsigned long>(size), out.data(), width, 0,
                               height, TJPF_BGR, TJFLAG_ACCURATEDCT);
  tjDestroy(tj);
  if (rc != 0) return 0;
  double se = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    const double d = double(out[i]) - double(bgr[i]);
    se += d * d;
  }
  const double mse = se / double(out.size());
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

struct Result {
  bool ok = false;
  int32_t rmx_status = 0;
  double rmx_mps = 0, tj_mps = 0;
  size_t rmx_bytes = 0, tj_bytes = 0;
  double rmx_psnr = 0, tj_psnr = 0;
};

Result benchCase(const std::vector<uint8_t>& bgr, int width, int height, bool subsample, bool progressive) {
  Result res;
  constexpr int kQuality = 75;
  const size_t room = tjBufSize(width, height, TJSAMP_444);
  std::vector<uint8_t> rmx_out(room), tj_out(room);
  tjhandle tj = tjInitCompress();

  CODEC_PROPERTIES props;
  std::memset(&props, 0, sizeof(props));
  rmxInit(&props);
  auto rmxEncode = [&]() {
    props.pixel_buffer = const_cast<uint8_t*>(bgr.data());
    props.pixel_width = width;
    props.pixel_height = height;
    props.pixel_row_pad = 0;
    props.pixel_channels = 3;
    props.pixel_color = RMX_COLOR_BGR;
    props.pixel_subsampling = 0;
    props.jpeg_buffer = rmx_out.data();
    props.jpeg_buffer_size = static_cast<int32_t>(room);
    props.jpeg_width = width;
    props.jpeg_height = height;
    props.jpeg_channels = 3;
    props.jpeg_color = RMX_COLOR_YCBCR;
    props.jpeg_subsampling = subsample ? 1 : 0;
    props.jpeg_quality = kQuality;
    props.jpeg_properties.progressive_scan_count = progressive ? 1 : 0;
    const int32_t status = rmxWrite(&props, RMX_MODE_WRITE_IMAGE_BUFFER);
    res.rmx_bytes = static_cast<size_t>(props.jpeg_buffer_size);
    return status;
  };
  auto tjEncode = [&]() {
    unsigned char* dst = tj_out.data();
    unsigned long size = static_cast<unsigned long>(room);
    const int rc = tjCompress2(tj, bgr.data(), width, 0, height, TJPF_BGR, &dst, &size,
                               subsample ? TJSAMP_420 : TJSAMP_444, kQuality,
                               TJFLAG_NOREALLOC | (progressive ? TJFLAG_PROGRESSIVE : 0));
    res.tj_bytes = size;
    return rc;
  };

  res.rmx_status = rmxEncode();
  if (res.rmx_status != 0 || tjEncode() != 0) {
    rmxFree(&props);
    tjDestroy(tj);
    return res;
  }
  res.rmx_psnr = psnr(rmx_out.data(), res.rmx_bytes, bgr, width, height);
  res.tj_psnr = psnr(tj_out.data(), res.tj_bytes, bgr, width, height);
  const double megapixels = double(width) * height / 1e6;
  const int turns = std::max(7, static_cast<int>(1.0 / (megapixels * 0.02 + 1e-3)));
  const bench::Medians m = bench::takeTurns(turns, rmxEncode, tjEncode);
  res.rmx_mps = megapixels / m.rmx;
  res.tj_mps = megapixels / m.tj;
  res.ok = true;
  rmxFree(&props);
  tjDestroy(tj);
  return res;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : "/tmp/photos";
  std::printf("%-19s %6s %9s %9s %6s %9s %9s %6s %7s %7s\n", "photo", "MP", "rmx MP/s",
              "tj MP/s", "speed", "rmx B", "tj B", "size", "rmx dB", "tj dB");
  int failures = 0;
  for (const char* photo : {"small", "medium", "large"}) {
    int width = 0, height = 0;
    std::vector<uint8_t> bgr;
    if (!readPpmAsBgr(dir + "/" + photo + ".ppm", width, height, bgr)) {
      std::printf("%-14s missing (make it with scripts/bench.sh)\n", photo);
      ++failures;
      continue;
    }
    for (const int kind : {0, 1, 2, 3}) {
      const bool subsample = (kind & 1) == 0;
      const bool progressive = kind >= 2;
      const std::string name =
          std::string(photo) + (subsample ? " 4:2:0" : " 4:4:4") + (progressive ? " prog" : "");
      const Result r = benchCase(bgr, width, height, subsample, progressive);
      if (!r.ok) {
        std::printf("%-19s rmxWrite failed: %d %s\n", name.c_str(), r.rmx_status,
                    rmxErrorStr(r.rmx_status));
        ++failures;
        continue;
      }
      std::printf("%-19s %6.2f %9.1f %9.1f %6.2f %9zu %9zu %6.3f %7.2f %7.2f\n", name.c_str(),
                  double(width) * height / 1e6, r.rmx_mps, r.tj_mps, r.rmx_mps / r.tj_mps,
                  r.rmx_bytes, r.tj_bytes, double(r.rmx_bytes) / double(r.tj_bytes), r.rmx_psnr,
                  r.tj_psnr);
      std::fflush(stdout);
    }
  }
  return failures == 0 ? 0 : 1;
}
