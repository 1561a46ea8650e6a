// Region reads against libjpeg-turbo's cropped decode, and the peak memory of
// whole-image decodes.
//
// Ten 256x256 regions at different places of a photo (12 and 48 megapixels,
// baseline 4:2:0) are read into B,G,R. Each place gets two rows:
// - first: the first read of the place, on a new record per call (rmxInit,
//   rmxRead, rmxFree) against a new libjpeg-turbo decompressor per call
//   (jpeg_crop_scanline, jpeg_skip_scanlines, then the region's rows);
// - later: the same place read again on a record that has read every place
//   once, so its rows come from the resume table, against a decompressor
//   object reused from call to call.
// The two sides take turns call by call, each call timed by the thread's
// processor time (bench_timing.h); the medians are printed in milliseconds with
// the median ratio (libjpeg-turbo time over rmx time, >= 1.0: rmx at least as
// fast) and the share of a whole-image read. The MCUs each rmx read
// entropy-decoded show what the table saves, whatever the machine's load.
//
// Peak memory: how far the peak resident size of a child process grows while it
// makes one whole decode of a photo, rmx beside tjDecompress2.
//
// Usage: region_bench [PHOTO_DIR]   (default /tmp/photos; see scripts/bench.sh)
// jpeglib.h uses size_t and FILE without including their headers.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench_files.h"
#include "bench_process.h"
#include "bench_timing.h"
#include "decoder/scan/resume_table.h"
#include "rmx.h"

namespace {


constexpr int32_t kRegionSize = 256;

struct REGION {
  int32_t x, y;
};

// Points the record at the photo and at a B,G,R buffer for the region.
void setRegion(CODEC_PROPERTIES* cp, const std::vector<uint8_t>& jpeg, std::vector<uint8_t>& part,
               const REGION& r) {
  cp->jpeg_buffer = const_cast<uint8_t*>(jpeg.data());
  cp->jpeg_buffer_size = static_cast<int32_t>(jpeg.size());
  cp->pixel_buffer = part.data();
  cp->pixel_width = kRegionSize;
  cp->pixel_height = kRegionSize;
  cp->pixel_row_pad = 0;
  cp->pixel_channels = 3;
  cp->pixel_color = RMX_COLOR_BGR;
  JPEG_PROPERTIES& jp = cp->jpeg_properties;
  jp.roi_left = r.x;
  jp.roi_top = r.y;
  jp.roi_right = r.x + kRegionSize;
  jp.roi_bottom = r.y + kRegionSize;
}

// libjpeg-turbo's cropped decode of one region on `cinfo`, a decompressor made
// by the caller.
void turboRegion(jpeg_decompress_struct* cinfo, const std::vector<uint8_t>& jpeg, const REGION& r,
                 std::vector<uint8_t>& row) {
  jpeg_mem_src(cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(cinfo, TRUE);
  cinfo->out_color_space = JCS_EXT_BGR;
  cinfo->dct_method = JDCT_ISLOW;
  cinfo->do_fancy_upsampling = FALSE;
  jpeg_start_decompress(cinfo);
  JDIMENSION x = static_cast<JDIMENSION>(r.x);
  JDIMENSION width = static_cast<JDIMENSION>(kRegionSize);
  jpeg_crop_scanline(cinfo, &x, &width);
  jpeg_skip_scanlines(cinfo, static_cast<JDIMENSION>(r.y));
  row.resize(static_cast<size_t>(cinfo->output_width) * 3);
  for (int32_t i = 0; i < kRegionSize; ++i) {
    JSAMPROW p = row.data();
    jpeg_read_scanlines(cinfo, &p, 1);
  }
  jpeg_abort_decompress(cinfo);
}

struct DECOMPRESSOR {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  DECOMPRESSOR() {
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
  }
  ~DECOMPRESSOR() { jpeg_destroy_decompress(&cinfo); }
};

// The region rows of one photo; false when a read fails.
bool regionRows(const std::string& name, const std::vector<uint8_t>& jpeg) {
  CODEC_PROPERTIES cp{};
  rmxInit(&cp);
  cp.jpeg_buffer = const_cast<uint8_t*>(jpeg.data());
  cp.jpeg_buffer_size = static_cast<int32_t>(jpeg.size());
  if (rmxRead(&cp, RMX_MODE_READ_PARAMS_BUFFER) != 0) return false;
  const int32_t width = cp.jpeg_width;
  const int32_t height = cp.jpeg_height;
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  cp.pixel_buffer = pixels.data();
  cp.pixel_width = width;
  cp.pixel_height = height;
  cp.pixel_channels = 3;
  cp.pixel_color = RMX_COLOR_BGR;
  std::vector<double> wholeTimes;
  for (int i = 0; i < 5; ++i) {
    const double start = bench::threadSeconds();
    if (rmxRead(&cp, RMX_MODE_READ_IMAGE_BUFFER) != 0) return false;
    wholeTimes.push_back(bench::threadSeconds() - start);
  }
  rmxFree(&cp);
  const double whole = bench::median(wholeTimes);
  std::printf("\n%s %dx%d, whole image read on a reused record: %.1f ms\n", name.c_str(), width, height,
              whole * 1e3);

  std::vector<REGION> regions;
  for (int32_t i = 0; i < 10; ++i) {
    regions.push_back({(width - kRegionSize) * ((i * 7) % 10) / 9, (height - kRegionSize) * i / 9});
  }
  std::vector<uint8_t> part(static_cast<size_t>(kRegionSize) * kRegionSize * 3);
  std::vector<uint8_t> row;
  constexpr int kTurns = 15;
  std::printf("%-12s %-6s %9s %9s %7s %7s %8s\n", "region", "read", "rmx ms", "turbo ms", "ratio", "share",
              "MCUs");

  // The record of the later reads: every place read once first.
  CODEC_PROPERTIES later{};
  rmxInit(&later);
  for (const REGION& region : regions) {
    setRegion(&later, jpeg, part, region);
    if (rmxRead(&later, RMX_MODE_READ_IMAGE_BUFFER) != RMX_STATUS_ROI_SUCCESS) return false;
  }
  DECOMPRESSOR reused;
  bool ok = true;
  for (const REGION& region : regions) {
    // First: a new record and a new decompressor per call.
    CODEC_PROPERTIES fresh{};
    int64_t firstMcus = 0;
    int32_t status = RMX_STATUS_ROI_SUCCESS;
    const bench::MEDIANS first = bench::takeTurns(
        kTurns,
        [&]() {
          rmxInit(&fresh);
          setRegion(&fresh, jpeg, part, region);
          const int32_t s = rmxRead(&fresh, RMX_MODE_READ_IMAGE_BUFFER);
          if (s != RMX_STATUS_ROI_SUCCESS) status = s;
          firstMcus = roiDecodedMcuCount(&fresh.jpeg_properties);
          rmxFree(&fresh);
        },
        [&]() {
          DECOMPRESSOR d;
          turboRegion(&d.cinfo, jpeg, region, row);
        });
    // Later: the record that has read every place, one decompressor throughout.
    int64_t laterMcus = 0;
    const bench::MEDIANS again = bench::takeTurns(
        kTurns,
        [&]() {
          setRegion(&later, jpeg, part, region);
          const int64_t before = roiDecodedMcuCount(&later.jpeg_properties);
          const int32_t s = rmxRead(&later, RMX_MODE_READ_IMAGE_BUFFER);
          if (s != RMX_STATUS_ROI_SUCCESS) status = s;
          laterMcus = roiDecodedMcuCount(&later.jpeg_properties) - before;
        },
        [&]() { turboRegion(&reused.cinfo, jpeg, region, row); });
    if (status != RMX_STATUS_ROI_SUCCESS) {
      std::printf("%5d,%-6d region read failed: %d\n", region.x, region.y, status);
      ok = false;
      break;
    }
    for (int k = 0; k < 2; ++k) {
      const bench::MEDIANS& m = k == 0 ? first : again;
      std::printf("%5d,%-6d %-6s %9.2f %9.2f %7.2f %6.1f%% %8lld\n", region.x, region.y, k == 0 ? "first" : "later",
                  m.rmx * 1e3, m.tj * 1e3, m.ratio, 100 * m.rmx / whole,
                  static_cast<long long>(k == 0 ? firstMcus : laterMcus));
    }
    std::fflush(stdout);
  }
  rmxFree(&later);
  return ok;
}

// The peak resident size one whole decode of the photo into B,G,R adds, by
// each library.
void peakMemory(const std::string& name, const std::vector<uint8_t>& jpeg) {
  tjhandle probe = tjInitDecompress();
  int width = 0, height = 0, subsamp = 0, colorspace = 0;
  const bool ok = tjDecompressHeader3(probe, jpeg.data(), static_cast<unsigned long>(jpeg.size()), &width,
                                      &height, &subsamp, &colorspace) == 0;
  tjDestroy(probe);
  if (!ok) return;
  // The pixels are the caller's in both cases, made in the child so both pay them alike.
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
  const long ours = bench::childPeakKb([&] {
    std::vector<uint8_t> pixels(bytes);
    CODEC_PROPERTIES p{};
    rmxInit(&p);
    p.jpeg_buffer = const_cast<uint8_t*>(jpeg.data());
    p.jpeg_buffer_size = static_cast<int32_t>(jpeg.size());
    p.pixel_buffer = pixels.data();
    p.pixel_width = width;
    p.pixel_height = height;
    p.pixel_channels = 3;
    p.pixel_color = RMX_COLOR_BGR;
    rmxRead(&p, RMX_MODE_READ_IMAGE_BUFFER);
    rmxFree(&p);
  });
  const long theirs = bench::childPeakKb([&] {
    std::vector<uint8_t> pixels(bytes);
    tjhandle tj = tjInitDecompress();
    tjDecompress2(tj, jpeg.data(), static_cast<unsigned long>(jpeg.size()), pixels.data(), width, 0, height,
                  TJPF_BGR, TJFLAG_ACCURATEDCT | TJFLAG_FASTUPSAMPLE);
    tjDestroy(tj);
  });
  std::printf("%-26s %6.2f MP %10.1f %10.1f\n", name.c_str(), double(width) * height / 1e6,
              static_cast<double>(ours) / 1024.0, static_cast<double>(theirs) / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : "/tmp/photos";
  int failures = 0;
  for (const char* name : {"large_420_q75.jpg", "huge_420_q75.jpg"}) {
    std::vector<uint8_t> jpeg;
    if (!bench::readFile(dir + "/" + name, jpeg)) {
      std::printf("%s missing (make it with scripts/bench.sh)\n", name);
      ++failures;
      continue;
    }
    if (!regionRows(name, jpeg)) ++failures;
  }

  std::printf("\npeak resident MB one whole decode into B,G,R adds\n");
  std::printf("%-26s %9s %10s %10s\n", "file", "", "rmx", "turbo");
  for (const char* name : {"large_420_q75.jpg", "large_420_q75_prog.jpg", "large_444_q90_prog.jpg",
                           "huge_420_q75_prog.jpg", "huge_444_q90_prog.jpg"}) {
    std::vector<uint8_t> jpeg;
    if (bench::readFile(dir + "/" + name, jpeg)) peakMemory(name, jpeg);
  }
  return failures == 0 ? 0 : 1;
}
