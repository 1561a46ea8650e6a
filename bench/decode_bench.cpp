// Decode speed against libjpeg-turbo on real photographs.
//
// For each file, in one process and one thread, rmxRead from memory and
// tjDecompress2 (accurate integer IDCT, fast upsampling so that both libraries
// replicate chroma) decode the same bytes into the same pixel layout (B,G,R for
// colour, one byte for grey), taking turns call by call so that clock changes and
// cache state hit both alike. The median time of each gives megapixels per second;
// the ratio is rmx over libjpeg-turbo (>= 1.0: rmx at least as fast). The largest
// byte difference between the two outputs is printed as a sanity check.
//
// Usage: decode_bench [PHOTO_DIR]   (default /tmp/photos; make the files with
// the photo script of scripts/bench.sh)
#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "rmx.h"

namespace {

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

double now() {
  using clock = std::chrono::steady_clock;
  return std::chrono::duration<double>(clock::now().time_since_epoch()).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Result {
  bool ok;
  double rmx_mps, tj_mps;
  int max_diff;
  int32_t rmx_status;
};

Result benchFile(const std::vector<uint8_t>& jpeg) {
  Result res{false, 0, 0, 0, 0};
  tjhandle tj = tjInitDecompress();
  int width = 0, height = 0, subsamp = 0, colorspace = 0;
  if (tjDecompressHeader3(tj, jpeg.data(), static_cast<unsigned long>(jpeg.size()), &width,
                          &height, &subsamp, &colorspace) != 0) {
    tjDestroy(tj);
    return res;
  }
  const bool grey = colorspace == TJCS_GRAY;
  const int channels = grey ? 1 : 3;
  const size_t bytes = static_cast<size_t>(width) * height * channels;
  std::vector<uint8_t> tj_pixels(bytes), rmx_pixels(bytes);
  const int flags = TJFLAG_ACCURATEDCT | TJFLAG_FASTUPSAMPLE;

  CODEC_PROPERTIES props;
  std::memset(&props, 0, sizeof(props));
  rmxInit(&props);
  auto rmxDecode = [&]() {
    props.jpeg_buffer = const_cast<uint8_t*>(jpeg.data());
    props.jpeg_buffer_size = static_cast<int32_t>(jpeg.size());
    props.pixel_buffer = rmx_pixels.data();
    props.pixel_width = width;
    props.pixel_height = height;
    props.pixel_row_pad = 0;
    props.pixel_channels = channels;
    props.pixel_color = grey ? RMX_COLOR_GRAY : RMX_COLOR_BGR;
    return rmxRead(&props, RMX_MODE_READ_IMAGE_BUFFER);
  };
  auto tjDecode = [&]() {
    return tjDecompress2(tj, jpeg.data(), static_cast<unsigned long>(jpeg.size()),
                         tj_pixels.data(), width, 0, height, grey ? TJPF_GRAY : TJPF_BGR, flags);
  };

  // Warm up both, check they agree, then take turns.
  res.rmx_status = rmxDecode();
  if (res.rmx_status != 0 || tjDecode() != 0) {
    rmxFree(&props);
    tjDestroy(tj);
    return res;
  }
  for (size_t i = 0; i < bytes; ++i) {
    res.max_diff = std::max(res.max_diff, std::abs(int(tj_pixels[i]) - int(rmx_pixels[i])));
  }
  const double megapixels = double(width) * height / 1e6;
  // About two seconds per file, at least 7 turns.
  const int turns = std::max(7, static_cast<int>(1.0 / (megapixels * 0.01 + 1e-3)));
  std::vector<double> rmx_times, tj_times;
  for (int t = 0; t < turns; ++t) {
    const bool rmx_first = (t & 1) == 0;
    for (int k = 0; k < 2; ++k) {
      const double start = now();
      if ((k == 0) == rmx_first) {
        rmxDecode();
        rmx_times.push_back(now() - start);
      } else {
        tjDecode();
        tj_times.push_back(now() - start);
      }
    }
  }
  res.rmx_mps = megapixels / median(rmx_times);
  res.tj_mps = megapixels / median(tj_times);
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

// Thread CPU time: the machine may be shared, and waiting for a core is no
// part of either library's cost.
double cpuNow() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

struct Timing {
  double rmx_mps = 0;
  double tj_mps = 0;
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
  const size_t bytes = static_cast<size_t>(w) * h * channels;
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
    props.jpeg_buffer = const_cast<uint8_t*>(jpeg.data());
    props.jpeg_buffer_size = static_cast<int32_t>(jpeg.size());
    props.pixel_buffer = rmx_pixels.data();
    props.pixel_width = w;
    props.pixel_height = h;
    props.pixel_row_pad = 0;
    props.pixel_channels = channels;
    props.pixel_color = grey ? RMX_COLOR_GRAY : RMX_COLOR_BGR;
    return rmxRead(&props, mode);
  };
  auto tjDecode = [&]() {
    return tjDecompress2(tj, jpeg.data(), static_cast<unsigned long>(jpeg.size()), tj_pixels.data(),
                         w, 0, h, grey ? TJPF_GRAY : TJPF_BGR, flags);
  };
  t.status = rmxDecode();
  if (t.status == 0 && tjDecode() == 0) {
    for (size_t i = 0; i < bytes; ++i) {
      t.max_diff = std::max(t.max_diff, std::abs(int(tj_pixels[i]) - int(rmx_pixels[i])));
    }
    // Timed on the full image's pixel count, so the figures compare across scales.
    const double megapixels = double(width) * height / 1e6;
    const int turns = std::max(9, static_cast<int>(0.5 / (megapixels * 0.004 / scale + 1e-3)));
    std::vector<double> rmx_times, tj_times;
    for (int n = 0; n < turns; ++n) {
      for (int k = 0; k < 2; ++k) {
        const bool rmx = (k == 0) == ((n & 1) == 0);
        const double start = cpuNow();
        if (rmx) {
          rmxDecode();
          rmx_times.push_back(cpuNow() - start);
        } else {
          tjDecode();
          tj_times.push_back(cpuNow() - start);
        }
      }
    }
    t.rmx_mps = megapixels / median(rmx_times);
    t.tj_mps = megapixels / median(tj_times);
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

int runAll(const std::string& dir) {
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
      if (!loadPhoto(dir, size, row.kind, jpeg)) {
        std::printf("%-22s missing\n", name.c_str());
        ++failures;
        continue;
      }
      char read[16];
      std::snprintf(read, sizeof read, row.smooth ? "smooth" : "1/%d", row.scale);
      const Timing t = run(jpeg, row.scale, row.smooth);
      if (t.status != 0) {
        std::printf("%-22s %8s rmxRead failed: %d\n", name.c_str(), read, t.status);
        ++failures;
        continue;
      }
      std::printf("%-22s %8s %12.1f %12.1f %7.2f %5d\n", name.c_str(), read, t.rmx_mps, t.tj_mps,
                  t.rmx_mps / t.tj_mps, t.max_diff);
      std::fflush(stdout);
    }
  }
  return failures;
}

}  // namespace scaled_bench

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : "/tmp/photos";
  const char* sizes[] = {"small", "medium", "large"};
  // Progressive files: the photo script's 4:2:0 one and a 4:4:4 one made from
  // the master with cjpeg -progressive (see scripts/bench.sh).
  const char* kinds[] = {"420_q75", "444_q90", "grey_q75", "420_q75_prog", "444_q90_prog"};
  std::printf("%-22s %8s %12s %12s %7s %5s\n", "file", "MP", "rmx MP/s", "turbo MP/s", "ratio",
              "diff");
  int failures = 0;
  for (const char* size : sizes) {
    for (const char* kind : kinds) {
      const std::string name = std::string(size) + "_" + kind + ".jpg";
      std::vector<uint8_t> jpeg;
      if (!readFile(dir + "/" + name, jpeg)) {
        std::printf("%-22s missing (make it with scripts/bench.sh)\n", name.c_str());
        ++failures;
        continue;
      }
      tjhandle tj = tjInitDecompress();
      int w = 0, h = 0, ss = 0, cs = 0;
      tjDecompressHeader3(tj, jpeg.data(), static_cast<unsigned long>(jpeg.size()), &w, &h, &ss,
                          &cs);
      tjDestroy(tj);
      const Result r = benchFile(jpeg);
      if (!r.ok) {
        std::printf("%-22s %8.2f  rmxRead failed: %d %s\n", name.c_str(), double(w) * h / 1e6,
                    r.rmx_status, rmxErrorStr(r.rmx_status));
        ++failures;
        continue;
      }
      std::printf("%-22s %8.2f %12.1f %12.1f %7.2f %5d\n", name.c_str(), double(w) * h / 1e6,
                  r.rmx_mps, r.tj_mps, r.rmx_mps / r.tj_mps, r.max_diff);
      std::fflush(stdout);
    }
  }
  failures += scaled_bench::runAll(dir);
  return failures == 0 ? 0 : 1;
}
