// Encode speed against libjpeg-turbo on real photographs.
//
// For each case (a photo, a layout, a quality, sequential or progressive), in one
// process and one thread, rmxWrite into memory and tjCompress2 code the same
// pixels into the same kind of JPEG, taking turns call by call so that clock
// changes and cache state hit both alike, each call timed by the processor time
// of the thread. Every case is timed twice:
//   reused  one record (and one tj handle) serves every call, as a program
//           writing many images does;
//   new     every call starts on a new record (rmxInit, rmxWrite, rmxFree) and
//           a new handle (tjInitCompress, tjCompress2, tjDestroy), as a program
//           writing one image per record does: the first call's costs (its
//           allocations and their page faults) land in every turn.
// The ratio is the median over turns of rmx's speed over libjpeg-turbo's in that
// turn (>= 1.05 is the target; rows below it are marked "<"), which follows a
// load that changes during the run.
//
// Layouts (the pixels are the photo's, or made from it):
//   4:2:0, 4:4:4, 4:2:2  B,G,R pixels into YCbCr (tj: TJPF_BGR, TJSAMP_*)
//   grey                 B,G,R pixels into a one-component JPEG (TJSAMP_GRAY)
//   cmyk 4:4:4, 4:2:0    C,M,Y,K pixels into YCCK (tj: TJPF_CMYK, which writes
//                        YCCK; its 4:2:0 samples K like Y, as rmx code 3 does)
// "prog" rows write progressive JPEG on both sides: rmx with its scan scripts and
// optimal tables, tjCompress2 with TJFLAG_PROGRESSIVE (which also optimises).
//
// Printed per case: speed, output bytes and PSNR for both, and the ratios
// (size <= 1.02: at most 2% larger). PSNR decodes each output with libjpeg-turbo
// and compares it with the input pixels; grey outputs are compared with the exact
// luma 0.299 R + 0.587 G + 0.114 B (T.871) of the input, unrounded. The new-record
// output must equal the reused one's byte for byte (checked once per case).
//
// Photos: small (0.3 MP), medium (2 MP), large (12 MP) and huge (48 MP, the
// large one tiled 2x2), made by scripts/bench.sh; and tiny and thumbnail images
// (17x9, 64x48, 160x120) shrunk here from the small one, timed in batches of
// calls and printed in microseconds per call.
//
// Real photographs as their makers encoded them (PHOTO_DIR/real/*.jpg, which
// scripts/bench.sh unpacks from Debian's lomiri-wallpapers package), decoded to
// pixels by libjpeg-turbo, are written as 4:2:0 and 4:2:2 at quality 75,
// sequential and progressive, after the generated sizes; their cases are named
// "real/<file>".
//
// Switches, anywhere among the arguments:
//   --cold    transparent huge pages off for the process (prctl, the system's
//             setting untouched): a fresh mapping faults page by page, which
//             the "new" rows, whose every call starts on a new record, meet.
//   --memory  instead of times, the peak resident memory one write adds to a
//             child process (a child per case and library; the pixels and the
//             output buffer are the parent's), rmx beside libjpeg-turbo.
//
// Usage: encode_bench [--cold] [--memory] [PHOTO_DIR [WORD...]]   (default
// /tmp/photos). With words, only the cases whose name contains every word run,
// e.g. "huge 4:2:2 q100", "real/ prog".
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_files.h"
#include "bench_process.h"
#include "bench_timing.h"
#include "rmx.h"

namespace {

constexpr double kTarget = 1.05;

enum class LAYOUT { k420, k444, k422, kGrey, kCmyk444, kCmyk420 };

struct LAYOUT_INFO {
  LAYOUT layout;
  const char* name;
  int pixel_channels;
  int32_t pixel_color, jpeg_color, jpeg_channels, jpeg_subsampling;
  int tj_format, tj_subsampling;
};

constexpr LAYOUT_INFO kLayouts[] = {
    {LAYOUT::k420, "4:2:0", 3, RMX_COLOR_BGR, RMX_COLOR_YCBCR, 3, 1, TJPF_BGR, TJSAMP_420},
    {LAYOUT::k444, "4:4:4", 3, RMX_COLOR_BGR, RMX_COLOR_YCBCR, 3, 0, TJPF_BGR, TJSAMP_444},
    {LAYOUT::k422, "4:2:2", 3, RMX_COLOR_BGR, RMX_COLOR_YCBCR, 3, 2, TJPF_BGR, TJSAMP_422},
    {LAYOUT::kGrey, "grey", 3, RMX_COLOR_BGR, RMX_COLOR_GRAY, 1, 0, TJPF_BGR, TJSAMP_GRAY},
    {LAYOUT::kCmyk444, "cmyk 4:4:4", 4, RMX_COLOR_CMYK, RMX_COLOR_YCCK, 4, 0, TJPF_CMYK, TJSAMP_444},
    {LAYOUT::kCmyk420, "cmyk 4:2:0", 4, RMX_COLOR_CMYK, RMX_COLOR_YCCK, 4, 3, TJPF_CMYK, TJSAMP_420},
};

constexpr int kQualities[] = {75, 90, 100};

// The photo in the two pixel formats the layouts take.
struct PHOTO {
  int width = 0, height = 0;
  std::vector<uint8_t> bgr, cmyk;
  std::vector<double> luma;  // exact T.871 luma per pixel, for grey PSNR

  double megapixels() const { return double(width) * double(height) / 1e6; }
  const std::vector<uint8_t>& pixels(const LAYOUT_INFO& l) const { return l.pixel_channels == 4 ? cmyk : bgr; }
};

// The photo from its R,G,B pixels.
void photoFromRgb(const std::vector<uint8_t>& rgb, int width, int height, PHOTO& photo) {
  photo.width = width;
  photo.height = height;
  const size_t count = rgb.size() / 3;
  photo.bgr.resize(rgb.size());
  photo.cmyk.resize(count * 4);
  photo.luma.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
    photo.bgr[3 * i] = b, photo.bgr[3 * i + 1] = g, photo.bgr[3 * i + 2] = r;
    // C,M,Y,K with the darkness common to the three inks moved into K.
    const uint8_t c = static_cast<uint8_t>(255 - r), m = static_cast<uint8_t>(255 - g),
                  y = static_cast<uint8_t>(255 - b);
    const uint8_t k = std::min({c, m, y});
    photo.cmyk[4 * i] = static_cast<uint8_t>(c - k);
    photo.cmyk[4 * i + 1] = static_cast<uint8_t>(m - k);
    photo.cmyk[4 * i + 2] = static_cast<uint8_t>(y - k);
    photo.cmyk[4 * i + 3] = k;
    photo.luma[i] = 0.299 * r + 0.587 * g + 0.114 * b;
  }
}

bool loadPhoto(const std::string& path, PHOTO& photo) {
  std::vector<uint8_t> rgb;
  int width = 0, height = 0;
  if (!bench::readPpm(path, width, height, rgb)) return false;
  photoFromRgb(rgb, width, height, photo);
  return true;
}

// A JPEG photograph decoded to R,G,B by libjpeg-turbo.
bool loadJpegPhoto(const std::string& path, PHOTO& photo) {
  std::vector<uint8_t> jpeg;
  if (!bench::readFile(path, jpeg)) return false;
  tjhandle tj = tjInitDecompress();
  int subsamp = 0, colorspace = 0;
  bool ok = tjDecompressHeader3(tj, jpeg.data(), static_cast<unsigned long>(jpeg.size()), &photo.width,
                                &photo.height, &subsamp, &colorspace) == 0;
  std::vector<uint8_t> rgb(ok ? static_cast<size_t>(photo.width) * static_cast<size_t>(photo.height) * 3 : 0);
  ok = ok && tjDecompress2(tj, jpeg.data(), static_cast<unsigned long>(jpeg.size()), rgb.data(), photo.width, 0,
                           photo.height, TJPF_RGB, TJFLAG_ACCURATEDCT) == 0;
  tjDestroy(tj);
  if (ok) photoFromRgb(rgb, photo.width, photo.height, photo);
  return ok;
}

double psnrFromSquares(double squares, size_t count) {
  const double mse = squares / double(count);
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// PSNR of a JPEG decoded by libjpeg-turbo against the pixels it was made from.
double psnr(const uint8_t* jpeg, size_t size, const PHOTO& photo, const LAYOUT_INFO& l) {
  const bool grey = l.layout == LAYOUT::kGrey;
  const int format = grey ? TJPF_GRAY : l.tj_format;
  const std::vector<uint8_t>& input = photo.pixels(l);
  std::vector<uint8_t> out(grey ? photo.luma.size() : input.size());
  tjhandle tj = tjInitDecompress();
  const int rc = tjDecompress2(tj, jpeg, static_cast<unsigned long>(size), out.data(), photo.width, 0,
                               photo.height, format, TJFLAG_ACCURATEDCT);
  tjDestroy(tj);
  if (rc != 0) return 0;
  double se = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    const double d = double(out[i]) - (grey ? photo.luma[i] : double(input[i]));
    se += d * d;
  }
  return psnrFromSquares(se, out.size());
}

struct CASE {
  const LAYOUT_INFO* layout;
  int quality;
  bool progressive;
};

// The two sides of one case, on a reused record / handle or a new one per call.
class CODERS {
 public:
  CODERS(const PHOTO& photo, const CASE& c)
      : photo_(photo), case_(c), room_(tjBufSize(photo.width, photo.height, TJSAMP_444) * 2),
        rmx_out_(room_), tj_out_(room_) {
    std::memset(&props_, 0, sizeof(props_));
    rmxInit(&props_);
    tj_ = tjInitCompress();
  }
  ~CODERS() {
    rmxFree(&props_);
    tjDestroy(tj_);
  }
  CODERS(const CODERS&) = delete;
  CODERS& operator=(const CODERS&) = delete;

  int32_t rmxReused() { return rmxEncode(&props_); }
  int32_t rmxNew() {
    CODEC_PROPERTIES props;
    std::memset(&props, 0, sizeof(props));
    int32_t status = rmxInit(&props);
    if (status == RMX_STATUS_SUCCESS) status = rmxEncode(&props);
    rmxFree(&props);
    return status;
  }
  int tjReused() { return tjEncode(tj_); }
  int tjNew() {
    tjhandle tj = tjInitCompress();
    const int rc = tj == nullptr ? -1 : tjEncode(tj);
    tjDestroy(tj);
    return rc;
  }

  const std::vector<uint8_t>& rmxOut() const { return rmx_out_; }
  const std::vector<uint8_t>& tjOut() const { return tj_out_; }
  size_t rmxBytes() const { return rmx_bytes_; }
  size_t tjBytes() const { return tj_bytes_; }

 private:
  int32_t rmxEncode(CODEC_PROPERTIES* props) {
    const LAYOUT_INFO& l = *case_.layout;
    props->pixel_buffer = const_cast<uint8_t*>(photo_.pixels(l).data());
    props->pixel_width = photo_.width;
    props->pixel_height = photo_.height;
    props->pixel_row_pad = 0;
    props->pixel_channels = l.pixel_channels;
    props->pixel_color = l.pixel_color;
    props->pixel_subsampling = 0;
    props->jpeg_buffer = rmx_out_.data();
    props->jpeg_buffer_size = static_cast<int32_t>(room_);
    props->jpeg_width = photo_.width;
    props->jpeg_height = photo_.height;
    props->jpeg_channels = l.jpeg_channels;
    props->jpeg_color = l.jpeg_color;
    props->jpeg_subsampling = l.jpeg_subsampling;
    props->jpeg_quality = case_.quality;
    props->jpeg_properties.progressive_scan_count = case_.progressive ? 1 : 0;
    const int32_t status = rmxWrite(props, RMX_MODE_WRITE_IMAGE_BUFFER);
    rmx_bytes_ = static_cast<size_t>(props->jpeg_buffer_size);
    return status;
  }
  int tjEncode(tjhandle tj) {
    const LAYOUT_INFO& l = *case_.layout;
    unsigned char* dst = tj_out_.data();
    unsigned long size = static_cast<unsigned long>(room_);
    const int rc = tjCompress2(tj, photo_.pixels(l).data(), photo_.width, 0, photo_.height, l.tj_format,
                               &dst, &size, l.tj_subsampling, case_.quality,
                               TJFLAG_NOREALLOC | (case_.progressive ? TJFLAG_PROGRESSIVE : 0));
    tj_bytes_ = size;
    return rc;
  }

  const PHOTO& photo_;
  CASE case_;
  size_t room_;
  std::vector<uint8_t> rmx_out_, tj_out_;
  size_t rmx_bytes_ = 0, tj_bytes_ = 0;
  CODEC_PROPERTIES props_;
  tjhandle tj_;
};

std::string caseName(const char* photo, const CASE& c) {
  return std::string(photo) + " " + c.layout->name + " q" + std::to_string(c.quality) +
         (c.progressive ? " prog" : "");
}

bool selected(const std::string& name, const std::vector<std::string>& words) {
  for (const std::string& w : words) {
    if (name.find(w) == std::string::npos) return false;
  }
  return true;
}

struct TALLY {
  int rows = 0, under = 0, failures = 0;
};

// What a case prints besides its times.
struct OUTPUT {
  size_t rmx_bytes, tj_bytes;
  double rmx_db, tj_db;
};

// A row of times. Rows timed in batches (calls > 0) give microseconds per call
// in place of megapixels per second.
void printRow(const std::string& name, const char* record, const PHOTO& photo, const bench::MEDIANS& m,
              const OUTPUT& o, TALLY& tally, int calls = 0) {
  const double mp = photo.megapixels();
  const double speed = m.ratio;  // median over turns of tj time / rmx time
  ++tally.rows;
  if (speed < kTarget) ++tally.under;
  const double rmxFigure = calls > 0 ? 1e6 * m.rmx / calls : mp / m.rmx;
  const double tjFigure = calls > 0 ? 1e6 * m.tj / calls : mp / m.tj;
  std::printf("%-24s %-6s %9.*f %9.*f %5.2f%s %9zu %9zu %6.3f %7.2f %7.2f\n", name.c_str(), record,
              calls > 0 ? 2 : 1, rmxFigure, calls > 0 ? 2 : 1, tjFigure, speed, speed < kTarget ? "<" : " ",
              o.rmx_bytes, o.tj_bytes, double(o.rmx_bytes) / double(o.tj_bytes), o.rmx_db, o.tj_db);
}

// The peak resident memory one write adds to a child, rmx (a new record) beside
// libjpeg-turbo (a new handle); the pixels and output buffers are the parent's.
void printPeakMemory(const std::string& photoName, const PHOTO& photo, const CASE& c) {
  const std::string name = caseName(photoName.c_str(), c);
  CODERS coders(photo, c);
  const long rmxKb = bench::childPeakKb([&] { coders.rmxNew(); });
  const long tjKb = bench::childPeakKb([&] { coders.tjNew(); });
  std::printf("%-24s %9.2f %9.2f %7.3f%s\n", name.c_str(), double(rmxKb) / 1024.0, double(tjKb) / 1024.0,
              tjKb > 0 ? double(rmxKb) / double(tjKb) : 0.0, rmxKb > tjKb ? " >" : "");
  std::fflush(stdout);
}

// Checks one case and times it on a reused and on a new record. `batched`: a
// call lasts microseconds, so each turn times a batch of about 2 ms of calls.
void runCase(const char* photoName, const PHOTO& photo, const CASE& c, TALLY& tally, bool batched = false) {
  const std::string name = caseName(photoName, c);
  CODERS coders(photo, c);
  const int32_t status = coders.rmxReused();
  if (status != RMX_STATUS_SUCCESS || coders.tjReused() != 0) {
    std::printf("%-24s rmxWrite %d (%s), tjCompress2 %s\n", name.c_str(), status, rmxErrorStr(status),
                tjGetErrorStr());
    ++tally.failures;
    return;
  }
  const std::vector<uint8_t> reused(coders.rmxOut().begin(),
                                    coders.rmxOut().begin() + static_cast<ptrdiff_t>(coders.rmxBytes()));
  const OUTPUT output{reused.size(), coders.tjBytes(), psnr(reused.data(), reused.size(), photo, *c.layout),
                      psnr(coders.tjOut().data(), coders.tjBytes(), photo, *c.layout)};
  const bool sameBytes = coders.rmxNew() == RMX_STATUS_SUCCESS && coders.rmxBytes() == reused.size() &&
                         std::equal(reused.begin(), reused.end(), coders.rmxOut().begin());
  if (!sameBytes) {
    std::printf("%-24s a new record wrote other bytes than the reused one\n", name.c_str());
    ++tally.failures;
  }
  // Enough turns for about half a second of calls, at least 7 (5 for calls of
  // seconds) and at most 101; a batch: 31 turns.
  const double start = bench::threadSeconds();
  coders.rmxReused();
  coders.tjReused();
  const double pair = bench::threadSeconds() - start;
  const int turns = batched ? 31 : static_cast<int>(std::clamp(0.5 / pair, pair > 2.0 ? 5.0 : 7.0, 101.0));
  const int calls = batched ? bench::callsPerTurn(pair / 2) : 1;
  auto times = [&](auto rmxCall, auto tjCall) {
    return bench::takeTurns(
        turns,
        [&] {
          for (int i = 0; i < calls; ++i) rmxCall();
        },
        [&] {
          for (int i = 0; i < calls; ++i) tjCall();
        });
  };
  printRow(name, "reused", photo, times([&] { return coders.rmxReused(); }, [&] { return coders.tjReused(); }),
           output, tally, batched ? calls : 0);
  printRow(name, "new", photo, times([&] { return coders.rmxNew(); }, [&] { return coders.tjNew(); }), output,
           tally, batched ? calls : 0);
  std::fflush(stdout);
}

// The cases of a photo the words select: every layout, quality and kind for the
// generated sizes; 4:2:0 and 4:2:2 at quality 75 for a real photograph.
std::vector<CASE> selectedCases(const std::string& photoName, bool real, const std::vector<std::string>& words) {
  std::vector<CASE> cases;
  for (const LAYOUT_INFO& l : kLayouts) {
    if (real && l.layout != LAYOUT::k420 && l.layout != LAYOUT::k422) continue;
    for (const bool progressive : {false, true}) {
      for (const int quality : kQualities) {
        if (real && quality != 75) continue;
        const CASE c{&l, quality, progressive};
        if (selected(caseName(photoName.c_str(), c), words)) cases.push_back(c);
      }
    }
  }
  return cases;
}

// Tiny and thumbnail images (bench::kSmallSizes) shrunk from the small photo's
// master, 4:2:0 at q75 and 4:4:4 at q90, sequential and progressive: a call of these lasts
// microseconds and is mostly set-up, so turns time batches of calls and the
// rows give microseconds per call.
void runSmallCases(const std::string& dir, const std::vector<std::string>& words, TALLY& tally) {
  struct SMALL_CASE {
    const LAYOUT_INFO* layout;
    int quality;
  };
  const SMALL_CASE kSmallCases[] = {{&kLayouts[0], 75}, {&kLayouts[1], 90}};  // 4:2:0, 4:4:4
  std::vector<uint8_t> master;
  int width = 0, height = 0;
  bool header = false;
  for (const bench::SMALL_SIZE& size : bench::kSmallSizes) {
    std::vector<CASE> cases;
    for (const SMALL_CASE& sc : kSmallCases) {
      for (const bool progressive : {false, true}) {
        const CASE c{sc.layout, sc.quality, progressive};
        if (selected(caseName(size.name, c), words)) cases.push_back(c);
      }
    }
    if (cases.empty()) continue;
    if (master.empty() && !bench::readPpm(dir + "/small.ppm", width, height, master)) {
      std::printf("small missing (make it with scripts/bench.sh)\n");
      ++tally.failures;
      return;
    }
    if (!header) {
      std::printf("\n%-24s %-6s %9s %9s %6s %9s %9s %6s %7s %7s\n", "small image", "record", "rmx us", "tj us",
                  "speed", "rmx B", "tj B", "size", "rmx dB", "tj dB");
      header = true;
    }
    PHOTO photo;
    photoFromRgb(bench::shrinkPixels(master, width, height, 3, size.width, size.height), size.width, size.height,
                 photo);
    for (const CASE& c : cases) runCase(size.name, photo, c, tally, true);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool cold = bench::takeSwitch(argc, argv, "--cold");
  const bool memory = bench::takeSwitch(argc, argv, "--memory");
  const std::string dir = argc > 1 ? argv[1] : "/tmp/photos";
  const std::vector<std::string> words(argv + std::min(argc, 2), argv + argc);
  if (cold) {
    if (!bench::disableHugePages()) {
      std::printf("transparent huge pages could not be turned off\n");
      return 1;
    }
    std::printf("cold: transparent huge pages off for this process\n");
  }
  if (memory) {
    std::printf("%-24s %9s %9s %7s\n", "peak resident MB added", "rmx", "tj", "ratio");
  } else {
    std::printf("%-24s %-6s %9s %9s %6s %9s %9s %6s %7s %7s\n", "case", "record", "rmx MP/s", "tj MP/s",
                "speed", "rmx B", "tj B", "size", "rmx dB", "tj dB");
  }
  TALLY tally;
  std::vector<std::string> photoNames = {"small", "medium", "large", "huge"};
  const size_t generated = photoNames.size();
  for (const std::string& name : bench::jpegNames(dir + "/real")) photoNames.push_back("real/" + name);
  for (size_t i = 0; i < photoNames.size(); ++i) {
    const std::string& photoName = photoNames[i];
    const bool real = i >= generated;
    const std::vector<CASE> cases = selectedCases(photoName, real, words);
    if (cases.empty()) continue;
    PHOTO photo;
    if (!(real ? loadJpegPhoto(dir + "/" + photoName, photo) : loadPhoto(dir + "/" + photoName + ".ppm", photo))) {
      std::printf("%s missing (make it with scripts/bench.sh)\n", photoName.c_str());
      ++tally.failures;
      continue;
    }
    for (const CASE& c : cases) {
      if (memory) {
        printPeakMemory(photoName, photo, c);
      } else {
        runCase(photoName.c_str(), photo, c, tally);
      }
    }
  }
  if (!memory) {
    runSmallCases(dir, words, tally);
    std::printf("%d rows, %d under %.2f, %d failures\n", tally.rows, tally.under, kTarget, tally.failures);
  }
  return tally.failures == 0 ? 0 : 1;
}
