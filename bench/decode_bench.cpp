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
#include <ctime>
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

// The thread's own processor time: on a shared machine the time the process
// waits for a core would otherwise land on whichever library ran then.
double now() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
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
    props.pixel_color = c.color;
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
  for (size_t i = 0; i < bytes; ++i) {
    res.max_diff = std::max(res.max_diff, std::abs(int(tj_pixels[i]) - int(rmx_pixels[i])));
  }
  const double megapixels = double(width) * height / 1e6;
  // About two seconds per file, at least 15 turns.
  const int turns = std::max(15, static_cast<int>(1.0 / (megapixels * 0.01 + 1e-3)));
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
  std::vector<double> ratios;
  for (size_t t = 0; t < rmx_times.size(); ++t) ratios.push_back(tj_times[t] / rmx_times[t]);
  res.ratio = median(ratios);
  res.ok = true;
  rmxFree(&props);
  tjDestroy(tj);
  return res;
}

}  // namespace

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
  return failures == 0 ? 0 : 1;
}
