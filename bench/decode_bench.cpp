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
// Every case runs twice: on one record (and one tj handle) reused for every call,
// and on a new record per call (rmxInit, rmxRead, rmxFree against tjInitDecompress,
// tjDecompress2, tjDestroy, all inside the timed call), the way an application
// that opens one record per image meets the library.
//
// Real photographs as their makers encoded them (PHOTO_DIR/real/*.jpg, which
// scripts/bench.sh unpacks from Debian's lomiri-wallpapers package: progressive
// and baseline, 4:2:0, 4:2:2 and 4:4:4, 1.5 to 16 megapixels) get a table of
// their own: each read whole into B,G,R, and smoothed when its chroma is
// subsampled.
//
// Switches, anywhere among the arguments:
//   --cold    transparent huge pages off for the process (prctl, the system's
//             setting untouched): a fresh mapping faults page by page, which
//             the "new" rows, whose every call starts on a new record, meet.
//   --memory  instead of times, the peak resident memory one read adds to a
//             child process (a child per row and library; the pixels are the
//             parent's), rmx beside libjpeg-turbo, for every row of the full
//             and real-photograph tables.
//
// The last table races tiny and thumbnail images (17x9, 64x48, 160x120), made
// in-process from the small photo's master, a batch of calls per turn.
//
// Usage: decode_bench [--cold] [--memory] [PHOTO_DIR [FILTER]]   (default
// /tmp/photos; make the files with the photo script of scripts/bench.sh).
// FILTER keeps the rows whose printed name contains it ("large_420_q75_prog",
// "new", "huge", "1/4", "real/", "17x9").
#include <turbojpeg.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_files.h"
#include "bench_process.h"
#include "bench_timing.h"
#include "rmx.h"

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


// Pixels of the size's PPM master as C,M,Y,K: K from the brightest channel, the
// inks from what is left, so that all four components carry detail.
std::vector<uint8_t> cmykFromRgb(const unsigned char* rgb, size_t pixels) {
  std::vector<uint8_t> cmyk(pixels * 4);
  for (size_t i = 0; i < pixels; ++i) {
    const int r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
    const int k = 255 - std::max(r, std::max(g, b));
    const int white = 255 - k;
    for (size_t c = 0; c < 3; ++c) {
      const int v = rgb[3 * i + c];
      cmyk[4 * i + c] = static_cast<uint8_t>(white == 0 ? 0 : (white - v) * 255 / white);
    }
    cmyk[4 * i + 3] = static_cast<uint8_t>(k);
  }
  return cmyk;
}

// The photo `<size>_<kind>.jpg` of the folder. Two kinds the photo scripts may not
// have made are made here from the size's PPM master with libjpeg-turbo: 4:2:2
// (scripts/bench.sh makes it with cjpeg -sample 2x1) and YCCK (from C,M,Y,K
// pixels, which no command-line tool takes).
bool loadPhoto(const std::string& dir, const std::string& size, const std::string& kind,
               std::vector<uint8_t>& jpeg) {
  if (bench::readFile(dir + "/" + size + "_" + kind + ".jpg", jpeg)) return true;
  if (kind != "422_q75" && kind != "ycck_q90") return false;
  int w = 0, h = 0, pf = TJPF_RGB;
  unsigned char* rgb = tjLoadImage((dir + "/" + size + ".ppm").c_str(), &w, 1, &h, &pf, 0);
  if (rgb == nullptr) return false;
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  bool ok = false;
  if (kind == "422_q75") {
    ok = tjCompress2(tj, rgb, w, 0, h, pf, &out, &outSize, TJSAMP_422, 75, 0) == 0;
  } else {
    const std::vector<uint8_t> cmyk = cmykFromRgb(rgb, static_cast<size_t>(w) * static_cast<size_t>(h));
    ok = tjCompress2(tj, cmyk.data(), w, 0, h, TJPF_CMYK, &out, &outSize, TJSAMP_420, 90, 0) == 0;
  }
  if (ok) jpeg.assign(out, out + outSize);
  tjFree(out);
  tjFree(rgb);
  tjDestroy(tj);
  return ok;
}

// The calls of one row: on one record and handle made once, or on a new record
// and a new handle per call.
enum class RECORD { kReused, kNew };
const char* recordName(RECORD r) { return r == RECORD::kNew ? "new" : "reused"; }

// Times `rmxCall(props)` and `tjCall(handle)` in turns of `calls` calls each.
// kReused: both run on a record and a handle made before the turns; kNew: each
// call makes and releases its own inside the timed turn.
template <typename RmxCall, typename TjCall>
bench::MEDIANS timeCalls(RECORD record, int turns, RmxCall rmxCall, TjCall tjCall, int calls = 1) {
  CODEC_PROPERTIES props;
  std::memset(&props, 0, sizeof(props));
  if (record == RECORD::kReused) {
    rmxInit(&props);
    tjhandle tj = tjInitDecompress();
    const bench::MEDIANS m = bench::takeTurns(
        turns,
        [&]() {
          for (int i = 0; i < calls; ++i) rmxCall(&props);
        },
        [&]() {
          for (int i = 0; i < calls; ++i) tjCall(tj);
        });
    rmxFree(&props);
    tjDestroy(tj);
    return m;
  }
  return bench::takeTurns(
      turns,
      [&]() {
        for (int i = 0; i < calls; ++i) {
          rmxInit(&props);
          rmxCall(&props);
          rmxFree(&props);
        }
      },
      [&]() {
        for (int i = 0; i < calls; ++i) {
          tjhandle tj = tjInitDecompress();
          tjCall(tj);
          tjDestroy(tj);
        }
      });
}

// One row of the table: the photo kind and the pixel layout both libraries write.
struct CASE {
  const char* kind;       // file name part: <size>_<kind>.jpg
  const char* layout;     // printed
  int32_t channels;       // rmx pixel_channels
  int32_t color;          // rmx pixel_color
  int tj_format;          // the same bytes from libjpeg-turbo
};

constexpr CASE kCases[] = {
    {"420_q75", "BGR", 3, RMX_COLOR_BGR, TJPF_BGR},
    {"422_q75", "BGR", 3, RMX_COLOR_BGR, TJPF_BGR},
    {"444_q90", "BGR", 3, RMX_COLOR_BGR, TJPF_BGR},
    {"grey_q75", "grey", 1, RMX_COLOR_GRAY, TJPF_GRAY},
    {"grey_q75", "BGR", 3, RMX_COLOR_BGR, TJPF_BGR},
    // 4-byte pixels R,G,B,255 from YCbCr.
    {"420_q75", "RGB255", 4, RMX_COLOR_CMYK, TJPF_RGBA},
    {"420_q75_rst", "BGR", 3, RMX_COLOR_BGR, TJPF_BGR},
    // Adobe YCCK (4:2:0) into C,M,Y,K.
    {"ycck_q90", "CMYK", 4, RMX_COLOR_CMYK, TJPF_CMYK},
    // The same layouts from progressive files (scripts/bench.sh makes the ones
    // the photo script does not).
    {"420_q75_prog", "BGR", 3, RMX_COLOR_BGR, TJPF_BGR},
    {"444_q90_prog", "BGR", 3, RMX_COLOR_BGR, TJPF_BGR},
    {"grey_q75_prog", "grey", 1, RMX_COLOR_GRAY, TJPF_GRAY},
    {"grey_q75_prog", "BGR", 3, RMX_COLOR_BGR, TJPF_BGR},
    {"420_q75_prog", "RGB255", 4, RMX_COLOR_CMYK, TJPF_RGBA},
    {"420_q75_rst_prog", "BGR", 3, RMX_COLOR_BGR, TJPF_BGR},
};

// The sizes of photo, in the order of the rows: 0.3, 2, 12 and 48 megapixels.
constexpr const char* kSizes[] = {"small", "medium", "large", "huge"};

// The frame's component count and colour space as rmx names them.
void setJpegColour(CODEC_PROPERTIES* props, int tjColorspace) {
  switch (tjColorspace) {
    case TJCS_GRAY:
      props->jpeg_channels = 1;
      props->jpeg_color = RMX_COLOR_GRAY;
      break;
    case TJCS_CMYK:
      props->jpeg_channels = 4;
      props->jpeg_color = RMX_COLOR_CMYK;
      break;
    case TJCS_YCCK:
      props->jpeg_channels = 4;
      props->jpeg_color = RMX_COLOR_YCCK;
      break;
    default:
      props->jpeg_channels = 3;
      props->jpeg_color = RMX_COLOR_YCBCR;
      break;
  }
}

// One read, both libraries: the same bytes into the same layout at 1/scale size.
struct READ {
  const std::vector<uint8_t>* jpeg;
  int width = 0, height = 0;  // the frame's
  int colorspace = 0;         // libjpeg-turbo's TJCS_ value
  int scale = 1;
  int channels = 3;
  int32_t color = RMX_COLOR_BGR;
  int tj_format = TJPF_BGR;
  int tj_flags = TJFLAG_ACCURATEDCT | TJFLAG_FASTUPSAMPLE;
  bool smooth = false;

  int outWidth() const { return (width + scale - 1) / scale; }
  int outHeight() const { return (height + scale - 1) / scale; }
  size_t bytes() const {
    return static_cast<size_t>(outWidth()) * static_cast<size_t>(outHeight()) * static_cast<size_t>(channels);
  }
  int32_t mode() const {
    return scale == 2   ? RMX_MODE_READ_HALF_BUFFER
           : scale == 4 ? RMX_MODE_READ_QUARTER_BUFFER
           : scale == 8 ? RMX_MODE_READ_EIGHTH_BUFFER
                        : RMX_MODE_READ_IMAGE_BUFFER;
  }
  int32_t rmx(CODEC_PROPERTIES* props, std::vector<uint8_t>& pixels) const {
    setReadTarget(props, *jpeg, pixels, outWidth(), outHeight(), channels, color);
    setJpegColour(props, colorspace);
    props->jpeg_properties.smooth_upsampling = smooth ? 1 : 0;
    return rmxRead(props, mode());
  }
  int tj(tjhandle handle, std::vector<uint8_t>& pixels) const {
    return tjDecompress2(handle, jpeg->data(), static_cast<unsigned long>(jpeg->size()), pixels.data(),
                         outWidth(), 0, outHeight(), tj_format, tj_flags);
  }
};

// The frame's size and colour space, or false when libjpeg-turbo cannot read the header.
bool readHeader(const std::vector<uint8_t>& jpeg, READ& read) {
  tjhandle tj = tjInitDecompress();
  int subsamp = 0;
  const bool ok = tjDecompressHeader3(tj, jpeg.data(), static_cast<unsigned long>(jpeg.size()), &read.width,
                                      &read.height, &subsamp, &read.colorspace) == 0;
  tjDestroy(tj);
  read.jpeg = &jpeg;
  return ok;
}

struct RESULT {
  int32_t rmx_status = 0;
  bool tj_ok = false;
  int max_diff = 0;
  bench::MEDIANS reused{}, fresh{};
};

// Decodes once with each library to check the outputs agree, then times `turns`
// turns of `calls` reads on a reused record and as many on a new record per call.
RESULT benchRead(const READ& read, int turns, int calls = 1) {
  RESULT res;
  std::vector<uint8_t> tj_pixels(read.bytes()), rmx_pixels(read.bytes());
  CODEC_PROPERTIES props;
  std::memset(&props, 0, sizeof(props));
  rmxInit(&props);
  res.rmx_status = read.rmx(&props, rmx_pixels);
  rmxFree(&props);
  tjhandle tj = tjInitDecompress();
  res.tj_ok = read.tj(tj, tj_pixels) == 0;
  tjDestroy(tj);
  if (res.rmx_status != 0 || !res.tj_ok) return res;
  res.max_diff = maxDifference(tj_pixels, rmx_pixels);
  auto rmxCall = [&](CODEC_PROPERTIES* p) { read.rmx(p, rmx_pixels); };
  auto tjCall = [&](tjhandle h) { read.tj(h, tj_pixels); };
  res.reused = timeCalls(RECORD::kReused, turns, rmxCall, tjCall, calls);
  res.fresh = timeCalls(RECORD::kNew, turns, rmxCall, tjCall, calls);
  return res;
}

// The two rows of a result: megapixels per second of each library and the ratio.
void printRows(const char* label, const char* extra, const READ& read, const RESULT& r,
               const std::string& filter) {
  const double megapixels = double(read.width) * read.height / 1e6;
  for (RECORD record : {RECORD::kReused, RECORD::kNew}) {
    const std::string name = std::string(label) + " " + extra + " " + recordName(record);
    if (!filter.empty() && name.find(filter) == std::string::npos) continue;
    const bench::MEDIANS& m = record == RECORD::kNew ? r.fresh : r.reused;
    std::printf("%-34s %6s %-6s %8.2f %12.1f %12.1f %7.2f %5d\n", label, extra, recordName(record),
                megapixels, megapixels / m.rmx, megapixels / m.tj, m.ratio, r.max_diff);
  }
  std::fflush(stdout);
}

// Whether any of the two rows of `label extra` passes the filter.
bool wanted(const std::string& label, const std::string& extra, const std::string& filter) {
  if (filter.empty()) return true;
  for (const char* record : {"reused", "new"}) {
    if ((label + " " + extra + " " + record).find(filter) != std::string::npos) return true;
  }
  return false;
}

// The photo of a case and its read, or false when the photo is missing.
bool loadCase(const std::string& dir, const char* size, const CASE& c, std::vector<uint8_t>& jpeg, READ& read) {
  if (!loadPhoto(dir, size, c.kind, jpeg) || !readHeader(jpeg, read)) return false;
  read.channels = c.channels;
  read.color = c.color;
  read.tj_format = c.tj_format;
  return true;
}

int runFullReads(const std::string& dir, const std::string& filter) {
  std::printf("%-34s %6s %-6s %8s %12s %12s %7s %5s\n", "file -> pixels", "read", "record", "MP",
              "rmx MP/s", "turbo MP/s", "ratio", "diff");
  int failures = 0;
  for (const CASE& c : kCases) {
    for (const char* size : kSizes) {
      const std::string label = std::string(size) + "_" + c.kind + ".jpg -> " + c.layout;
      if (!wanted(label, "1/1", filter)) continue;
      std::vector<uint8_t> jpeg;
      READ read;
      if (!loadCase(dir, size, c, jpeg, read)) {
        std::printf("%-30s missing (make it with scripts/bench.sh)\n", label.c_str());
        ++failures;
        continue;
      }
      // About two seconds per row, at least 15 turns.
      const double megapixels = double(read.width) * read.height / 1e6;
      const RESULT r = benchRead(read, std::max(15, static_cast<int>(1.0 / (megapixels * 0.01 + 1e-3))));
      if (r.rmx_status != 0 || !r.tj_ok) {
        std::printf("%-30s read failed: rmx %d %s, libjpeg-turbo %s\n", label.c_str(), r.rmx_status,
                    rmxErrorStr(r.rmx_status), r.tj_ok ? "ok" : "failed");
        ++failures;
        continue;
      }
      printRows(label.c_str(), "1/1", read, r, filter);
    }
  }
  return failures;
}

// Reads at 1/2, 1/4 and 1/8 size against tjDecompress2 with the same scaling
// factor (accurate IDCT, fast upsampling), and smooth chroma upsampling against
// tjDecompress2's default fancy upsampling, into B,G,R (grey: one byte). Timed
// on the full image's pixel count, so the figures compare across scales.
int runScaledReads(const std::string& dir, const std::string& filter) {
  struct ROW {
    const char* kind;
    int scale;
    bool smooth;
  };
  const ROW rows[] = {
      {"420_q75", 2, false}, {"420_q75", 4, false}, {"420_q75", 8, false},
      {"422_q75", 2, false}, {"422_q75", 4, false}, {"422_q75", 8, false},
      {"444_q90", 2, false}, {"444_q90", 4, false}, {"444_q90", 8, false},
      {"grey_q75", 2, false}, {"grey_q75", 4, false}, {"grey_q75", 8, false},
      {"420_q75", 1, true},  {"422_q75", 1, true},
      {"420_q75_prog", 2, false}, {"420_q75_prog", 4, false}, {"420_q75_prog", 8, false},
      {"420_q75_prog", 1, true},
  };
  std::printf("\n%-34s %6s %-6s %8s %12s %12s %7s %5s\n", "reduced / smoothed", "read", "record", "MP",
              "rmx MP/s", "turbo MP/s", "ratio", "diff");
  int failures = 0;
  for (const char* size : kSizes) {
    for (const ROW& row : rows) {
      const std::string label = std::string(size) + "_" + row.kind + ".jpg";
      char extra[16];
      std::snprintf(extra, sizeof extra, row.smooth ? "smooth" : "1/%d", row.scale);
      if (!wanted(label, extra, filter)) continue;
      std::vector<uint8_t> jpeg;
      READ read;
      if (!loadPhoto(dir, size, row.kind, jpeg) || !readHeader(jpeg, read)) {
        std::printf("%-30s missing\n", label.c_str());
        ++failures;
        continue;
      }
      const bool grey = read.colorspace == TJCS_GRAY;
      read.scale = row.scale;
      read.smooth = row.smooth;
      read.channels = grey ? 1 : 3;
      read.color = grey ? RMX_COLOR_GRAY : RMX_COLOR_BGR;
      read.tj_format = grey ? TJPF_GRAY : TJPF_BGR;
      read.tj_flags = TJFLAG_ACCURATEDCT | (row.smooth ? 0 : TJFLAG_FASTUPSAMPLE);
      const double megapixels = double(read.width) * read.height / 1e6;
      const RESULT r =
          benchRead(read, std::max(9, static_cast<int>(0.5 / (megapixels * 0.004 / row.scale + 1e-3))));
      if (r.rmx_status != 0 || !r.tj_ok) {
        std::printf("%-30s %8s read failed: rmx %d, libjpeg-turbo %s\n", label.c_str(), extra,
                    r.rmx_status, r.tj_ok ? "ok" : "failed");
        ++failures;
        continue;
      }
      printRows(label.c_str(), extra, read, r, filter);
    }
  }
  return failures;
}

// The reads of one real photograph: whole into B,G,R (fast upsampling on both
// sides), and smoothed against libjpeg-turbo's fancy upsampling when the chroma
// is subsampled (tjDecompressHeader3 names the sampling).
struct REAL_READ {
  READ read;
  std::string label;
  const char* extra;
};

std::vector<REAL_READ> realReads(const std::vector<uint8_t>& jpeg, const std::string& name) {
  std::vector<REAL_READ> reads;
  READ read;
  tjhandle tj = tjInitDecompress();
  int subsamp = 0;
  const bool ok = tjDecompressHeader3(tj, jpeg.data(), static_cast<unsigned long>(jpeg.size()), &read.width,
                                      &read.height, &subsamp, &read.colorspace) == 0;
  tjDestroy(tj);
  if (!ok) return reads;
  read.jpeg = &jpeg;
  const bool grey = read.colorspace == TJCS_GRAY;
  read.channels = grey ? 1 : 3;
  read.color = grey ? RMX_COLOR_GRAY : RMX_COLOR_BGR;
  read.tj_format = grey ? TJPF_GRAY : TJPF_BGR;
  const std::string label = "real/" + name;
  reads.push_back({read, label, "1/1"});
  if (subsamp != TJSAMP_444 && subsamp != TJSAMP_GRAY) {
    read.smooth = true;
    read.tj_flags = TJFLAG_ACCURATEDCT;
    reads.push_back({read, label, "smooth"});
  }
  return reads;
}

int runRealReads(const std::string& dir, const std::string& filter) {
  const std::vector<std::string> names = bench::jpegNames(dir + "/real");
  if (names.empty()) {
    std::printf("\nno real photographs in %s/real (scripts/bench.sh unpacks them)\n", dir.c_str());
    return 1;
  }
  int failures = 0;
  bool headed = false;
  for (const std::string& name : names) {
    std::vector<uint8_t> jpeg;
    if (!bench::readFile(dir + "/real/" + name, jpeg)) continue;
    for (const REAL_READ& r : realReads(jpeg, name)) {
      if (!wanted(r.label, r.extra, filter)) continue;
      if (!headed) {
        std::printf("\n%-34s %6s %-6s %8s %12s %12s %7s %5s\n", "real photograph -> B,G,R", "read", "record",
                    "MP", "rmx MP/s", "turbo MP/s", "ratio", "diff");
        headed = true;
      }
      const double megapixels = double(r.read.width) * r.read.height / 1e6;
      const RESULT result = benchRead(r.read, std::max(9, static_cast<int>(1.0 / (megapixels * 0.01 + 1e-3))));
      if (result.rmx_status != 0 || !result.tj_ok) {
        std::printf("%-30s %8s read failed: rmx %d, libjpeg-turbo %s\n", r.label.c_str(), r.extra,
                    result.rmx_status, result.tj_ok ? "ok" : "failed");
        ++failures;
        continue;
      }
      printRows(r.label.c_str(), r.extra, r.read, result, filter);
    }
  }
  return failures;
}

// The peak resident memory one read adds to a child, rmx (a new record) beside
// libjpeg-turbo (a new handle), the pixels made by the parent for both.
void printPeakMemory(const std::string& label, const char* extra, const READ& read) {
  std::vector<uint8_t> pixels(read.bytes());
  const long rmxKb = bench::childPeakKb([&] {
    CODEC_PROPERTIES props;
    std::memset(&props, 0, sizeof(props));
    rmxInit(&props);
    read.rmx(&props, pixels);
    rmxFree(&props);
  });
  const long tjKb = bench::childPeakKb([&] {
    tjhandle tj = tjInitDecompress();
    read.tj(tj, pixels);
    tjDestroy(tj);
  });
  std::printf("%-34s %6s %10.2f %10.2f %7.3f%s\n", label.c_str(), extra, double(rmxKb) / 1024.0, double(tjKb) / 1024.0,
              tjKb > 0 ? double(rmxKb) / double(tjKb) : 0.0, rmxKb > tjKb ? " >" : "");
  std::fflush(stdout);
}

int runPeakMemory(const std::string& dir, const std::string& filter) {
  std::printf("%-34s %6s %10s %10s %7s\n", "peak resident MB a read adds", "read", "rmx", "turbo", "ratio");
  int failures = 0;
  for (const CASE& c : kCases) {
    for (const char* size : kSizes) {
      const std::string label = std::string(size) + "_" + c.kind + ".jpg -> " + c.layout;
      if (!wanted(label, "1/1", filter)) continue;
      std::vector<uint8_t> jpeg;
      READ read;
      if (!loadCase(dir, size, c, jpeg, read)) {
        ++failures;
        continue;
      }
      printPeakMemory(label, "1/1", read);
    }
  }
  for (const std::string& name : bench::jpegNames(dir + "/real")) {
    std::vector<uint8_t> jpeg;
    if (!bench::readFile(dir + "/real/" + name, jpeg)) continue;
    for (const REAL_READ& r : realReads(jpeg, name)) {
      if (wanted(r.label, r.extra, filter)) printPeakMemory(r.label, r.extra, r.read);
    }
  }
  return failures;
}

// Tiny and thumbnail images (bench::kSmallSizes), made here from the small
// photo's master with libjpeg-turbo: baseline with its standard tables and
// progressive with its default script and optimised tables, as cjpeg writes
// them. A call of these lasts microseconds and is mostly set-up (the record's,
// the tables' lookups, the output's), so each turn times a batch of calls and the
// rows give microseconds per call.
int runSmallReads(const std::string& dir, const std::string& filter) {
  struct KIND {
    const char* name;
    int subsampling;
    int quality;
    bool progressive;
  };
  const KIND kinds[] = {
      {"420_q75", TJSAMP_420, 75, false},
      {"444_q90", TJSAMP_444, 90, false},
      {"420_q75_prog", TJSAMP_420, 75, true},
      {"444_q90_prog", TJSAMP_444, 90, true},
  };
  std::printf("\n%-34s %6s %-6s %8s %12s %12s %7s %5s\n", "small image -> pixels", "read", "record", "calls",
              "rmx us", "turbo us", "ratio", "diff");
  int width = 0, height = 0;
  std::vector<uint8_t> master;
  if (!bench::readPpm(dir + "/small.ppm", width, height, master)) {
    std::printf("small.ppm missing (make it with scripts/bench.sh)\n");
    return 1;
  }
  int failures = 0;
  for (const bench::SMALL_SIZE& size : bench::kSmallSizes) {
    const std::vector<uint8_t> rgb = bench::shrinkPixels(master, width, height, 3, size.width, size.height);
    for (const KIND& kind : kinds) {
      const std::string label = std::string(size.name) + "_" + kind.name + ".jpg -> BGR";
      if (!wanted(label, "1/1", filter)) continue;
      tjhandle tj = tjInitCompress();
      unsigned char* out = nullptr;
      unsigned long outSize = 0;
      std::vector<uint8_t> jpeg;
      if (tjCompress2(tj, rgb.data(), size.width, 0, size.height, TJPF_RGB, &out, &outSize, kind.subsampling,
                      kind.quality, kind.progressive ? TJFLAG_PROGRESSIVE : 0) == 0) {
        jpeg.assign(out, out + outSize);
      }
      tjFree(out);
      tjDestroy(tj);
      READ read;
      if (jpeg.empty() || !readHeader(jpeg, read)) {
        std::printf("%-30s could not be made\n", label.c_str());
        ++failures;
        continue;
      }
      // A batch of about 2 ms per side and turn, from the time of one
      // libjpeg-turbo call on a new handle.
      std::vector<uint8_t> pixels(read.bytes());
      const double start = bench::threadSeconds();
      for (int i = 0; i < 20; ++i) {
        tjhandle h = tjInitDecompress();
        read.tj(h, pixels);
        tjDestroy(h);
      }
      const int calls = bench::callsPerTurn((bench::threadSeconds() - start) / 20);
      const RESULT r = benchRead(read, 31, calls);
      if (r.rmx_status != 0 || !r.tj_ok) {
        std::printf("%-30s read failed: rmx %d %s, libjpeg-turbo %s\n", label.c_str(), r.rmx_status,
                    rmxErrorStr(r.rmx_status), r.tj_ok ? "ok" : "failed");
        ++failures;
        continue;
      }
      for (RECORD record : {RECORD::kReused, RECORD::kNew}) {
        const std::string name = label + " 1/1 " + recordName(record);
        if (!filter.empty() && name.find(filter) == std::string::npos) continue;
        const bench::MEDIANS& m = record == RECORD::kNew ? r.fresh : r.reused;
        std::printf("%-34s %6s %-6s %8d %12.2f %12.2f %7.2f %5d\n", label.c_str(), "1/1", recordName(record),
                    calls, 1e6 * m.rmx / calls, 1e6 * m.tj / calls, m.ratio, r.max_diff);
      }
      std::fflush(stdout);
    }
  }
  return failures;
}

}  // namespace

int main(int argc, char** argv) {
  const bool cold = bench::takeSwitch(argc, argv, "--cold");
  const bool memory = bench::takeSwitch(argc, argv, "--memory");
  const std::string dir = argc > 1 ? argv[1] : "/tmp/photos";
  const std::string filter = argc > 2 ? argv[2] : "";
  if (cold) {
    if (!bench::disableHugePages()) {
      std::printf("transparent huge pages could not be turned off\n");
      return 1;
    }
    std::printf("cold: transparent huge pages off for this process\n");
  }
  if (memory) return runPeakMemory(dir, filter) == 0 ? 0 : 1;
  int failures = runFullReads(dir, filter);
  failures += runScaledReads(dir, filter);
  failures += runRealReads(dir, filter);
  failures += runSmallReads(dir, filter);
  return failures == 0 ? 0 : 1;
}
