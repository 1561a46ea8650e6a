// Decode speed against libjpeg-turbo on real photographs.
//
// For each case (a photo and a pixel layout), in one process and one thread,
// rmxRead from memory and tjDecompress2 (accurate integer IDCT, fast upsampling
// so that both libraries replicate chroma) decode the same bytes into the same
// pixel layout, taking turns call by call so that clock changes and cache state
// hit both alike, each call timed by the processor time of the thread. The
// median time of each gives megapixels per second; the ratio is the median over
// turns of rmx's speed over libjpeg-turbo's in that turn (>= 1.0: rmx at least
// as fast), which follows a load that changes during the run. The largest byte
// difference between the two outputs is printed as a sanity check.
//
// Usage: decode_bench [PHOTO_DIR [FILTER]]   (default /tmp/photos; make the files
// with the photo script of scripts/bench.sh). FILTER keeps the cases whose name
// contains it.
#include <turbojpeg.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "rmx.h"
#include "support/sizes.h"

namespace {

// Points the record at the compressed bytes and at a tightly packed pixel buffer.
void setReadTarget(CODEC_PROPERTIES* props, const std::vector<uint8_t>& jpeg, std::vector<uint8_t>& pixels,
                   int width, int height, int channels, int32_t color) {
  props->jpeg_buffer = const_cast<uint8_t*>(jpeg.data());
  props->jpeg_buffer_size = static_cast<int32_t>(jpeg.size());
  props->pixel_buffer = pixels.data();
  props->pixel_width = width;
  props->pixel_height = height;
  props->pixel_row_pad = 0;
  props->pixel_channels = channels;
  props->pixel_color = color;
}

int maxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int most = 0;
  for (size_t i = 0; i < a.size(); ++i) most = std::max(most, std::abs(int(a[i]) - int(b[i])));
  return most;
}

bool readFile(const std::string& path, std::vector<uint8_t>& out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  out.resize(size > 0 ? static_cast<size_t>(size) : 0);
  const size_t got = std::fread(out.data(), 1, out.size(), f);
  std::fclose(f);
  return size > 0 && got == out.size();
}

struct Result {
  bool ok;
  double rmx_mps, tj_mps;
  double ratio;  // median over turns of the turn's libjpeg-turbo time / rmx time
  int max_diff;
  int32_t rmx_status;
};

// One row of the table: the photo kind and the pixel layout both libraries write.
struct Case {
  const char* kind;       // file name part: <size>_<kind>.jpg
  const char* layout;     // printed
  int32_t channels;       // rmx pixel_channels
  int32_t color;          // rmx pixel_color
  int tj_format;          // the same bytes from libjpeg-turbo
};

constexpr Case kCases[] = {
    {"420_q75", "BGR", 3, RMX_COLOR_BGR, TJPF_BGR},
    {"444_q90", "BGR", 3, RMX_COLOR_BGR, TJPF_BGR},
    {"grey_q75", "grey", 1, RMX_COLOR_GRAY, TJPF_GRAY},
    {"grey_q75", "BGR", 3, RMX_COLOR_BGR, TJPF_BGR},
    // 4-byte pixels R,G,B,255 from YCbCr.
    {"420_q75", "RGB255", 4, RMX_COLOR_CMYK, TJPF_RGBA},
    {"420_q75_rst", "BGR", 3, RMX_COLOR_BGR, TJPF_BGR},
    // The same layouts from progressive files (scripts/bench.sh makes the ones
    // the photo script does not).
    {"420_q75_prog", "BGR", 3, RMX_COLOR_BGR, TJPF_BGR},
    {"444_q90_prog", "BGR", 3, RMX_COLOR_BGR, TJPF_BGR},
    {"grey_q75_prog", "grey", 1, RMX_COLOR_GRAY, TJPF_GRAY},
    {"grey_q75_prog", "BGR", 3, RMX_COLOR_BGR, TJPF_BGR},
    {"420_q75_prog", "RGB255", 4, RMX_COLOR_CMYK, TJPF_RGBA},
    {"420_q75_rst_prog", "BGR", 3, RMX_COLOR_BGR, TJPF_BGR},
};

Result benchFile(const std::vector<uint8_t>& jpeg, const Case& c) {
  Result res{false, 0, 0, 0, 0, 0};
  tjhandle tj = tjInitDecompress();
  int width = 0, height = 0, subsamp = 0, colorspace = 0;
  if (tjDecompressHeader3(tj, jpeg.data(), static_cast<unsigned long>(jpeg.size()), &width,
                          &height, &subsamp, &colorspace) != 0) {
    tjDestroy(tj);
    return res;
  }
  const bool grey = colorspace == TJCS_GRAY;
  const int channels = c.channels;
  const size_t bytes = rmxtest::sizeProduct(width, height, channels);
  std::vector<uint8_t> tj_pixels(bytes), rmx_pixels(bytes);
  const int flags = TJFLAG_ACCURATEDCT | TJFLAG_FASTUPSAMPLE;

  CODEC_PROPERTIES props;
  std::memset(&props, 0, sizeof(props));
  rmxInit(&props);
  auto rmxDecode = [&]() {
    setReadTarget(&props, jpeg, rmx_pixels, width, height, channels, c.color);
    props.jpeg_channels = grey ? 1 : 3;
    props.jpeg_color = grey ? RMX_COLOR_GRAY : RMX_COLOR_YCBCR;
    return rmxRead(&props, RMX_MODE_READ_IMAGE_BUFFER);
  };
  auto tjDecode = [&]() {
    return tjDecompress2(tj, jpeg.data(), static_cast<unsigned long>(jpeg.size()),
                         tj_pixels.data(), width, 0, height, c.tj_format, flags);
  };

  // Warm up both, check they agree, then take turns.
  res.rmx_status = rmxDecode();
  if (res.rmx_status != 0 || tjDecode() != 0) {
    rmxFree(&props);
    tjDestroy(tj);
    return res;
  }
  res.max_diff = maxDifference(tj_pixels, rmx_pixels);
  const double megapixels = double(width) * height / 1e6;
  // About two seconds per file, at least 15 turns.
  const int turns = std::max(15, static_cast<int>(1.0 / (megapixels * 0.01 + 1e-3)));
  const bench::Medians m = bench::takeTurns(turns, rmxDecode, tjDecode);
  res.rmx_mps = megapixels / m.rmx;
  res.tj_mps = megapixels / m.tj;
  res.ratio = m.ratio;
  res.ok = true;
  rmxFree(&props);
  tjDestroy(tj);
  return res;
}

}  // namespace

// Reads at 1/2, 1/4 and 1/8 size against tjDecompress2 with the same scaling
// factor (accurate IDCT, fast upsampling), and smooth chroma upsampling against
// tjDecompress2's default fancy upsampling, into B,G,R (grey: one byte).
namespace scaled_bench {

struct Timing {
  double rmx_mps = 0;
  double tj_mps = 0;
  double ratio = 0;
  int max_diff = 0;
  int32_t status = 0;
};

Timing run(const std::vector<uint8_t>& jpeg, int scale, bool smooth) {
  Timing t;
  tjhandle tj = tjInitDecompress();
  int width = 0, height = 0, subsamp = 0, colorspace = 0;
  tjDecompressHeader3(tj, jpeg.data(), static_cast<unsigned long>(jpeg.size()), &width, &height,
                      &subsamp, &colorspace);
  const int w = (width + scale - 1) / scale;
  const int h = (height + scale - 1) / scale;
  const bool grey = colorspace == TJCS_GRAY;
  const int channels = grey ? 1 : 3;
  const size_t bytes = rmxtest::sizeProduct(w, h, channels);
  std::vector<uint8_t> tj_pixels(bytes), rmx_pixels(bytes);
  const int flags = TJFLAG_ACCURATEDCT | (smooth ? 0 : TJFLAG_FASTUPSAMPLE);
  const int32_t mode = scale == 2   ? RMX_MODE_READ_HALF_BUFFER
                       : scale == 4 ? RMX_MODE_READ_QUARTER_BUFFER
                       : scale == 8 ? RMX_MODE_READ_EIGHTH_BUFFER
                                    : RMX_MODE_READ_IMAGE_BUFFER;
  CODEC_PROPERTIES props;
  std::memset(&props, 0, sizeof(props));
  rmxInit(&props);
  props.jpeg_properties.smooth_upsampling = smooth ? 1 : 0;
  auto rmxDecode = [&]() {
    setReadTarget(&props, jpeg, rmx_pixels, w, h, channels, grey ? RMX_COLOR_GRAY : RMX_COLOR_BGR);
    return rmxRead(&props, mode);
  };
  auto tjDecode = [&]() {
    return tjDecompress2(tj, jpeg.data(), static_cast<unsigned long>(jpeg.size()), tj_pixels.data(),
                         w, 0, h, grey ? TJPF_GRAY : TJPF_BGR, flags);
  };
  t.status = rmxDecode();
  if (t.status == 0 && tjDecode() == 0) {
    t.max_diff = maxDifference(tj_pixels, rmx_pixels);
    // Timed on the full image's pixel count, so the figures compare across scales.
    const double megapixels = double(width) * height / 1e6;
    const int turns = std::max(9, static_cast<int>(0.5 / (megapixels * 0.004 / scale + 1e-3)));
    const bench::Medians m = bench::takeTurns(turns, rmxDecode, tjDecode);
    t.rmx_mps = megapixels / m.rmx;
    t.tj_mps = megapixels / m.tj;
    t.ratio = m.ratio;
  }
  rmxFree(&props);
  tjDestroy(tj);
  return t;
}

// The photo of `size` and `kind`; a 4:2:2 one is made from the size's PPM
// master when the photo folder has none.
bool loadPhoto(const std::string& dir, const std::string& size, const std::string& kind,
               std::vector<uint8_t>& jpeg) {
  if (readFile(dir + "/" + size + "_" + kind + ".jpg", jpeg)) return true;
  if (kind != "422_q75") return false;
  int w = 0, h = 0, pf = TJPF_RGB;
  unsigned char* rgb = tjLoadImage((dir + "/" + size + ".ppm").c_str(), &w, 1, &h, &pf, 0);
  if (rgb == nullptr) return false;
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  const bool ok = tjCompress2(tj, rgb, w, 0, h, pf, &out, &outSize, TJSAMP_422, 75, 0) == 0;
  if (ok) jpeg.assign(out, out + outSize);
  tjFree(out);
  tjFree(rgb);
  tjDestroy(tj);
  return ok;
}

int runAll(const std::string& dir, const std::string& filter) {
  struct Row {
    const char* kind;
    int scale;
    bool smooth;
  };
  const Row rows[] = {
      {"420_q75", 2, false}, {"420_q75", 4, false}, {"420_q75", 8, false},
      {"422_q75", 2, false}, {"422_q75", 4, false}, {"422_q75", 8, false},
      {"444_q90", 2, false}, {"444_q90", 4, false}, {"444_q90", 8, false},
      {"grey_q75", 2, false}, {"grey_q75", 4, false}, {"grey_q75", 8, false},
      {"420_q75", 1, true},  {"422_q75", 1, true},
      {"420_q75_prog", 2, false}, {"420_q75_prog", 4, false}, {"420_q75_prog", 8, false},
      {"420_q75_prog", 1, true},
  };
  std::printf("\n%-22s %8s %12s %12s %7s %5s\n", "reduced / smoothed", "read", "rmx MP/s",
              "turbo MP/s", "ratio", "diff");
  int failures = 0;
  for (const char* size : {"small", "medium", "large"}) {
    for (const Row& row : rows) {
      std::vector<uint8_t> jpeg;
      const std::string name = std::string(size) + "_" + row.kind;
      char read[16];
      std::snprintf(read, sizeof read, row.smooth ? "smooth" : "1/%d", row.scale);
      // The filter matches the photo's name or the read ("smooth", "1/2").
      if (!filter.empty() && (name + " " + read).find(filter) == std::string::npos) continue;
      if (!loadPhoto(dir, size, row.kind, jpeg)) {
        std::printf("%-22s missing\n", name.c_str());
        ++failures;
        continue;
      }
      const Timing t = run(jpeg, row.scale, row.smooth);
      if (t.status != 0) {
        std::printf("%-22s %8s rmxRead failed: %d\n", name.c_str(), read, t.status);
        ++failures;
        continue;
      }
      std::printf("%-22s %8s %12.1f %12.1f %7.2f %5d\n", name.c_str(), read, t.rmx_mps, t.tj_mps, t.ratio,
                  t.max_diff);
      std::fflush(stdout);
    }
  }
  return failures;
}

}  // namespace scaled_bench

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : "/tmp/photos";
  const std::string filter = argc > 2 ? argv[2] : "";
  const char* sizes[] = {"small", "medium", "large"};
  std::printf("%-30s %8s %12s %12s %7s %5s\n", "file -> pixels", "MP", "rmx MP/s", "turbo MP/s",
              "ratio", "diff");
  int failures = 0;
  for (const Case& c : kCases) {
    for (const char* size : sizes) {
      const std::string name = std::string(size) + "_" + c.kind + ".jpg";
      const std::string label = name + " -> " + c.layout;
      if (!filter.empty() && label.find(filter) == std::string::npos) continue;
      std::vector<uint8_t> jpeg;
      if (!readFile(dir + "/" + name, jpeg)) {
        std::printf("%-30s missing (make it with scripts/bench.sh)\n", label.c_str());
        ++failures;
        continue;
      }
      tjhandle tj = tjInitDecompress();
      int w = 0, h = 0, ss = 0, cs = 0;
      tjDecompressHeader3(tj, jpeg.data(), static_cast<unsigned long>(jpeg.size()), &w, &h, &ss,
                          &cs);
      tjDestroy(tj);
      const Result r = benchFile(jpeg, c);
      if (!r.ok) {
        std::printf("%-30s %8.2f  rmxRead failed: %d %s\n", label.c_str(), double(w) * h / 1e6,
                    r.rmx_status, rmxErrorStr(r.rmx_status));
        ++failures;
        continue;
      }
      std::printf("%-30s %8.2f %12.1f %12.1f %7.2f %5d\n", label.c_str(), double(w) * h / 1e6,
                  r.rmx_mps, r.tj_mps, r.ratio, r.max_diff);
      std::fflush(stdout);
    }
  }
  failures += scaled_bench::runAll(dir, filter);
  return failures == 0 ? 0 : 1;
}
