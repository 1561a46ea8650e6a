// Region reads against a whole-image read and against libjpeg-turbo's cropped
// decode, and the peak memory of a progressive decode.
//
// Ten 256x256 regions at different places of a large photo are read one after
// another on one record, twice: the first round records the rows it passes, the
// second reaches them through the resume table. Each read is timed and given as a
// share of a whole-image read of the same file; libjpeg-turbo reads the same
// regions with jpeg_crop_scanline and jpeg_skip_scanlines. The MCUs each rmx read
// entropy-decoded show what the table saves, whatever the machine's load.
//
// Peak memory: the peak resident size of a child process that makes one whole
// decode of the progressive photo, rmx beside tjDecompress2, less that of a child
// that decodes nothing.
//
// Usage: region_bench [PHOTO_DIR]   (default /tmp/photos; see scripts/bench.sh)
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "decoder/region_scan_decoder.h"
#include "rmx.h"
#include "support/sizes.h"

namespace {

bool readFile(const std::string& path, std::vector<uint8_t>& out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + n);
  std::fclose(f);
  return !out.empty();
}

double now() {
  using clock = std::chrono::steady_clock;
  return std::chrono::duration<double>(clock::now().time_since_epoch()).count();
}

// Peak resident kilobytes of a child that runs `work`.
template <typename Work>
long childPeakKb(Work work) {
  const pid_t pid = fork();
  if (pid == 0) {
    work();
    _exit(0);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  return usage.ru_maxrss;
}

struct Region {
  int32_t x, y;
};

// libjpeg-turbo's cropped decode of one region: seconds.
double turboRegion(const std::vector<uint8_t>& jpeg, const Region& r, int32_t size) {
  const double start = now();
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_EXT_BGR;
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.do_fancy_upsampling = FALSE;
  jpeg_start_decompress(&cinfo);
  JDIMENSION x = static_cast<JDIMENSION>(r.x);
  JDIMENSION width = static_cast<JDIMENSION>(size);
  jpeg_crop_scanline(&cinfo, &x, &width);
  jpeg_skip_scanlines(&cinfo, static_cast<JDIMENSION>(r.y));
  std::vector<uint8_t> row(static_cast<size_t>(cinfo.output_width) * 3);
  for (int32_t i = 0; i < size; ++i) {
    JSAMPROW p = row.data();
    jpeg_read_scanlines(&cinfo, &p, 1);
  }
  jpeg_abort_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return now() - start;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : "/tmp/photos";
  std::vector<uint8_t> jpeg;
  if (!readFile(dir + "/large_420_q75.jpg", jpeg)) {
    std::printf("large_420_q75.jpg missing (make it with scripts/bench.sh)\n");
    return 1;
  }
  CODEC_PROPERTIES cp{};
  rmxInit(&cp);
  cp.jpeg_buffer = jpeg.data();
  cp.jpeg_buffer_size = static_cast<int32_t>(jpeg.size());
  if (rmxRead(&cp, RMX_MODE_READ_PARAMS_BUFFER) != 0) return 1;
  const int32_t width = cp.jpeg_width;
  const int32_t height = cp.jpeg_height;
  std::vector<uint8_t> pixels(rmxtest::sizeProduct(width, height, 3));
  cp.pixel_buffer = pixels.data();
  cp.pixel_width = width;
  cp.pixel_height = height;
  cp.pixel_channels = 3;
  cp.pixel_color = RMX_COLOR_BGR;
  double whole = 1e9;
  for (int i = 0; i < 3; ++i) {
    const double start = now();
    if (rmxRead(&cp, RMX_MODE_READ_IMAGE_BUFFER) != 0) return 1;
    whole = std::min(whole, now() - start);
  }
  rmxFree(&cp);
  std::printf("whole image %dx%d: %.1f ms\n", width, height, whole * 1e3);

  const int32_t size = 256;
  std::vector<Region> regions;
  for (int32_t i = 0; i < 10; ++i) {
    regions.push_back({(width - size) * ((i * 7) % 10) / 9, (height - size) * i / 9});
  }
  CODEC_PROPERTIES r{};
  rmxInit(&r);
  r.jpeg_buffer = jpeg.data();
  r.jpeg_buffer_size = static_cast<int32_t>(jpeg.size());
  std::vector<uint8_t> part(static_cast<size_t>(size) * size * 3);
  std::printf("%-6s %-12s %10s %8s %10s %12s\n", "round", "region", "rmx ms", "share", "MCUs", "turbo ms");
  for (int round = 1; round <= 2; ++round) {
    for (const Region& region : regions) {
      r.pixel_buffer = part.data();
      r.pixel_width = size;
      r.pixel_height = size;
      r.pixel_channels = 3;
      r.pixel_color = RMX_COLOR_BGR;
      JPEG_PROPERTIES& jp = r.jpeg_properties;
      jp.roi_left = region.x;
      jp.roi_top = region.y;
      jp.roi_right = region.x + size;
      jp.roi_bottom = region.y + size;
      const int64_t before = roiDecodedMcuCount(&jp);
      const double start = now();
      const int32_t status = rmxRead(&r, RMX_MODE_READ_IMAGE_BUFFER);
      const double took = now() - start;
      if (status != RMX_STATUS_ROI_SUCCESS) {
        std::printf("region read failed: %d\n", status);
        return 1;
      }
      const double turbo = turboRegion(jpeg, region, size);
      std::printf("%-6d %5d,%-6d %10.2f %7.1f%% %10lld %12.2f\n", round, region.x, region.y, took * 1e3,
                  100 * took / whole, static_cast<long long>(roiDecodedMcuCount(&jp) - before),
                  turbo * 1e3);
    }
  }
  rmxFree(&r);

  // Peak memory of one progressive decode.
  std::vector<uint8_t> progressive;
  if (readFile(dir + "/large_420_q75_prog.jpg", progressive)) {
    const long idle = childPeakKb([] {});
    const long ours = childPeakKb([&] {
      CODEC_PROPERTIES p{};
      rmxInit(&p);
      p.jpeg_buffer = progressive.data();
      p.jpeg_buffer_size = static_cast<int32_t>(progressive.size());
      rmxRead(&p, RMX_MODE_READ_PARAMS_BUFFER);
      p.pixel_buffer = pixels.data();
      p.pixel_width = width;
      p.pixel_height = height;
      p.pixel_channels = 3;
      p.pixel_color = RMX_COLOR_BGR;
      rmxRead(&p, RMX_MODE_READ_IMAGE_BUFFER);
      rmxFree(&p);
    });
    const long theirs = childPeakKb([&] {
      tjhandle tj = tjInitDecompress();
      tjDecompress2(tj, progressive.data(), static_cast<unsigned long>(progressive.size()), pixels.data(),
                    width, 0, height, TJPF_BGR, TJFLAG_ACCURATEDCT | TJFLAG_FASTUPSAMPLE);
      tjDestroy(tj);
    });
    std::printf("progressive %dx%d decode, peak resident beyond an idle child: rmx %.1f MB, "
                "libjpeg-turbo %.1f MB\n",
                width, height, static_cast<double>(ours - idle) / 1024.0, static_cast<double>(theirs - idle) / 1024.0);
  }
  return 0;
}
