// A digest of everything the decoder delivers, through the six exports alone.
//
// Reads every photograph of a folder, a set of fixtures made here with
// libjpeg-turbo (every sampling layout the format allows in a few sizes,
// sequential, progressive and one-component scans, with and without restart
// markers) and a few hundred damaged copies of some of them, each in every read
// kind: whole image, 1/2, 1/4 and 1/8, every pixel layout, bottom-up and padded
// rows, smoothing, a buffer smaller than the image, file and memory sources,
// region reads (one after another on one record, the same region again),
// interrupted reads (whole image and region), and raw coefficient and sample
// planes at every scale. Each read gives one line: its status, the positions
// interrupted calls reported, and a hash of every output byte (pixel buffers and
// planes are filled with a pattern first, so bytes left untouched count too).
// The digest is the hash of all lines; two builds that deliver the same bytes
// and statuses print the same digest, and a diff of the line files shows where
// they part.
//
// Usage: decode_digest [PHOTO_DIR [LINES_FILE]]   (default /tmp/photos; the lines
// go to LINES_FILE when given). Deterministic: no clock, no randomness but a
// seeded generator, temporary files under /tmp named by this process.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_files.h"
#include "rmx.h"
#include "support/jpeg_fixtures.h"

namespace {

// FNV-1a, 64 bits.
struct FNV_HASH {
  uint64_t h = 1469598103934665603ull;
  void add(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
  }
  void add32(int32_t v) { add(&v, sizeof v); }
};

// The caller-side mirror of the raw plane record (plane kind, one plane per
// frame component), as the decoder reads it through `raw_planes`.
struct DIGEST_RAW_PLANES {
  int32_t plane_kind;
  int16_t* planes[4];
};

// The frame header as declared, for the size of raw planes.
struct FRAME_SHAPE {
  bool found = false;
  int32_t width = 0, height = 0, count = 0;
  int32_t h[4] = {1, 1, 1, 1}, v[4] = {1, 1, 1, 1};
};

FRAME_SHAPE parseFrame(const std::vector<uint8_t>& jpeg) {
  FRAME_SHAPE f;
  for (const uint8_t code : {uint8_t{0xC0}, uint8_t{0xC1}, uint8_t{0xC2}}) {
    const ptrdiff_t at = fixtures::findMarker(jpeg, code);
    if (at < 0 || static_cast<size_t>(at) + 10 > jpeg.size()) continue;
    const uint8_t* s = jpeg.data() + at + 4;
    f.height = (s[1] << 8) | s[2];
    f.width = (s[3] << 8) | s[4];
    f.count = s[5];
    for (int32_t k = 0; k < f.count && k < 4 && static_cast<size_t>(at) + 10 + 3 * k + 2 < jpeg.size(); ++k) {
      f.h[k] = std::max(1, s[7 + 3 * k] >> 4);
      f.v[k] = std::max(1, s[7 + 3 * k] & 15);
    }
    if (f.count == 1) f.h[0] = f.v[0] = 1;
    f.found = true;
    return f;
  }
  return f;
}

// One input: its bytes, a name for the lines, and where it lies as a file.
struct DIGEST_INPUT {
  std::string name;
  std::vector<uint8_t> bytes;
  std::string path;
  bool damaged = false;
};

// The pixel layouts a read can ask for.
struct LAYOUT {
  const char* name;
  int32_t channels;
  int32_t color;
  int32_t subsampling;
};
constexpr LAYOUT kLayouts[] = {
    {"grey", 1, RMX_COLOR_GRAY, 0},  {"rgb", 3, RMX_COLOR_RGB, 0},     {"bgr", 3, RMX_COLOR_BGR, 0},
    {"rgbx", 4, RMX_COLOR_CMYK, 0},  {"ycc3", 3, RMX_COLOR_YCBCR, 0},  {"ycbycr", 2, RMX_COLOR_YCBCR, 2},
};
const LAYOUT kBgr = kLayouts[2];
const LAYOUT kGrey = kLayouts[0];

struct REQUEST {
  LAYOUT layout = kBgr;
  int32_t scale = 1;
  bool file = false;
  bool smooth = false;
  bool bottom_up = false;
  int32_t pad = 0;
  bool small_buffer = false;  // half the image each way
  bool interrupt = false;
  int32_t raw_kind = -1;      // -1: pixels; 0: coefficients; 1: samples
  // Regions read one after another on one record (left, top, right, bottom);
  // empty: the whole image.
  std::vector<std::array<int32_t, 4>> regions;
};

int32_t modeFor(int32_t scale, bool file) {
  switch (scale) {
    case 2: return file ? RMX_MODE_READ_HALF_FILE : RMX_MODE_READ_HALF_BUFFER;
    case 4: return file ? RMX_MODE_READ_QUARTER_FILE : RMX_MODE_READ_QUARTER_BUFFER;
    case 8: return file ? RMX_MODE_READ_EIGHTH_FILE : RMX_MODE_READ_EIGHTH_BUFFER;
    default: return file ? RMX_MODE_READ_IMAGE_FILE : RMX_MODE_READ_IMAGE_BUFFER;
  }
}

std::string describe(const REQUEST& q) {
  std::string s = std::string(q.layout.name) + " 1/" + std::to_string(q.scale);
  if (q.file) s += " file";
  if (q.smooth) s += " smooth";
  if (q.bottom_up) s += " bottom-up";
  if (q.pad != 0) s += " pad" + std::to_string(q.pad);
  if (q.small_buffer) s += " small-buffer";
  if (q.interrupt) s += " interrupted";
  if (q.raw_kind >= 0) s += " raw" + std::to_string(q.raw_kind);
  for (const auto& r : q.regions) {
    s += " roi(" + std::to_string(r[0]) + "," + std::to_string(r[1]) + "," + std::to_string(r[2]) + "," +
         std::to_string(r[3]) + ")";
  }
  return s;
}

// Larger images go into a buffer of at most this many bytes (and planes too):
// a damaged header may declare 65535 x 65535.
constexpr int64_t kMaxOutputBytes = int64_t{64} << 20;
// Interrupted reads stop asking for interrupts after this many calls and finish
// in one more.
constexpr int32_t kMaxInterruptedCalls = 20000;

// One read (or one sequence of region reads) on a fresh record: its line.
std::string runRequest(const DIGEST_INPUT& in, const REQUEST& q) {
  CODEC_PROPERTIES cp;
  std::memset(&cp, 0, sizeof cp);
  FNV_HASH out;
  std::string line = in.name + " | " + describe(q) + " |";
  if (rmxInit(&cp) != 0) return line + " init failed";
  JPEG_PROPERTIES& jp = cp.jpeg_properties;
  std::vector<char> name(in.path.begin(), in.path.end());
  name.push_back('\0');
  cp.jpeg_file_name = name.data();
  cp.jpeg_buffer = const_cast<uint8_t*>(in.bytes.data());
  cp.jpeg_buffer_size = static_cast<int32_t>(in.bytes.size());
  const int32_t params = rmxRead(&cp, q.file ? RMX_MODE_READ_PARAMS_FILE : RMX_MODE_READ_PARAMS_BUFFER);
  line += " params " + std::to_string(params) + " " + std::to_string(cp.jpeg_width) + "x" +
          std::to_string(cp.jpeg_height) + "x" + std::to_string(cp.jpeg_channels) + " c" +
          std::to_string(cp.jpeg_color) + " s" + std::to_string(cp.jpeg_subsampling);
  if (params != 0) {
    rmxFree(&cp);
    return line;
  }
  const int32_t scale = q.scale;
  const int64_t width = (int64_t{cp.jpeg_width} + scale - 1) / scale;
  const int64_t height = (int64_t{cp.jpeg_height} + scale - 1) / scale;
  const int32_t mode = modeFor(scale, q.file);
  jp.smooth_upsampling = q.smooth ? 1 : 0;

  // Raw planes: the frame's block grid, each block 8x8 values.
  DIGEST_RAW_PLANES raw{};
  std::vector<std::vector<int16_t>> planes;
  if (q.raw_kind >= 0) {
    const FRAME_SHAPE f = parseFrame(in.bytes);
    int32_t maxH = 1, maxV = 1;
    for (int32_t k = 0; k < f.count && k < 4; ++k) {
      maxH = std::max(maxH, f.h[k]);
      maxV = std::max(maxV, f.v[k]);
    }
    const int64_t perRow = (int64_t{f.width} + 8 * maxH - 1) / (8 * maxH);
    const int64_t rows = (int64_t{f.height} + 8 * maxV - 1) / (8 * maxV);
    int64_t total = 0;
    for (int32_t k = 0; k < f.count && k < 4; ++k) total += perRow * f.h[k] * 8 * rows * f.v[k] * 8 * 2;
    if (!f.found || total > kMaxOutputBytes) {
      rmxFree(&cp);
      return line + " planes too large";
    }
    raw.plane_kind = q.raw_kind;
    planes.resize(4);
    for (int32_t k = 0; k < f.count && k < 4; ++k) {
      planes[k].assign(static_cast<size_t>(perRow * f.h[k] * 8 * rows * f.v[k] * 8), int16_t{0x5A5A});
      raw.planes[k] = planes[k].data();
    }
    jp.raw_planes = reinterpret_cast<RAW_PLANES*>(&raw);
  }

  std::vector<std::array<int32_t, 4>> regions = q.regions;
  if (regions.empty()) regions.push_back({0, 0, 0, 0});
  std::vector<uint8_t> pixels;
  for (const auto& region : regions) {
    const bool whole = region[0] == 0 && region[1] == 0 && region[2] == 0 && region[3] == 0;
    int64_t w = width, h = height;
    if (!whole) {
      w = std::max<int64_t>(std::min<int64_t>(region[2], width) - std::max(region[0], 0), 1);
      h = std::max<int64_t>(std::min<int64_t>(region[3], height) - std::max(region[1], 0), 1);
    }
    if (q.small_buffer) {
      w = std::max<int64_t>(w / 2, 1);
      h = std::max<int64_t>(h / 2, 1);
    }
    const int32_t bytesPerPixel = q.layout.subsampling == 2 ? 2 : q.layout.channels;
    while (w * h * bytesPerPixel > kMaxOutputBytes) {
      if (w > 2048) w = 2048;
      else h = std::max<int64_t>(h / 2, 1);
    }
    const int64_t step = w * bytesPerPixel + q.pad;
    pixels.assign(static_cast<size_t>(step * h), 0xA5);
    cp.pixel_buffer = pixels.data();
    cp.pixel_width = static_cast<int32_t>(w);
    cp.pixel_height = static_cast<int32_t>(q.bottom_up ? -h : h);
    cp.pixel_row_pad = q.pad;
    cp.pixel_channels = q.layout.channels;
    cp.pixel_color = q.layout.color;
    cp.pixel_subsampling = q.layout.subsampling;
    FNV_HASH reports;
    int32_t calls = 0;
    int32_t status = 0;
    for (;;) {
      jp.roi_left = region[0];
      jp.roi_top = region[1];
      jp.roi_right = region[2];
      jp.roi_bottom = region[3];
      jp.interrupt_after_mcu = q.interrupt && calls < kMaxInterruptedCalls ? 1 : 0;
      status = rmxRead(&cp, mode);
      ++calls;
      if (status != RMX_STATUS_INTERRUPT_SUCCESS) break;
      reports.add32(jp.roi_left);
      reports.add32(jp.roi_top);
      reports.add32(jp.roi_right);
      reports.add32(jp.roi_bottom);
    }
    out.add(pixels.data(), pixels.size());
    char text[96];
    std::snprintf(text, sizeof text, " read %d", status);
    line += text;
    if (q.interrupt) {
      std::snprintf(text, sizeof text, " calls %d reports %016llx", calls,
                    static_cast<unsigned long long>(reports.h));
      line += text;
    }
  }
  for (const auto& plane : planes) out.add(plane.data(), plane.size() * sizeof(int16_t));
  char text[48];
  std::snprintf(text, sizeof text, " out %016llx", static_cast<unsigned long long>(out.h));
  rmxFree(&cp);
  return line + text;
}

// Every read kind for an intact input, a smaller set for a damaged one.
std::vector<REQUEST> requestsFor(const DIGEST_INPUT& in) {
  std::vector<REQUEST> list;
  const bool grey = parseFrame(in.bytes).count == 1;
  if (!in.damaged) {
    for (const LAYOUT& layout : kLayouts) {
      for (const int32_t scale : {1, 2, 4, 8}) {
        for (const bool smooth : {false, true}) {
          REQUEST q;
          q.layout = layout;
          q.scale = scale;
          q.smooth = smooth;
          list.push_back(q);
        }
      }
    }
    for (const int32_t scale : {1, 2, 8}) {
      REQUEST q;
      q.layout = grey ? kGrey : kBgr;
      q.scale = scale;
      q.file = true;
      list.push_back(q);
    }
    REQUEST q;
    q.bottom_up = true;
    list.push_back(q);
    q.bottom_up = false;
    q.pad = 3;
    q.scale = 2;
    list.push_back(q);
    q = REQUEST{};
    q.small_buffer = true;
    list.push_back(q);
    q.smooth = true;
    list.push_back(q);
    for (const int32_t kind : {0, 1}) {
      for (const int32_t scale : {1, 2, 4, 8}) {
        q = REQUEST{};
        q.raw_kind = kind;
        q.scale = scale;
        list.push_back(q);
      }
    }
  } else {
    for (const int32_t scale : {1, 8}) {
      REQUEST q;
      q.scale = scale;
      list.push_back(q);
      q.smooth = true;
      list.push_back(q);
    }
    REQUEST q;
    q.layout = kGrey;
    list.push_back(q);
    q = REQUEST{};
    q.small_buffer = true;
    list.push_back(q);
    q = REQUEST{};
    q.raw_kind = 0;
    list.push_back(q);
    q.raw_kind = 1;
    list.push_back(q);
    q = REQUEST{};
    q.file = true;
    list.push_back(q);
  }
  // Regions, interrupted reads: their own sizes follow the image's.
  const FRAME_SHAPE f = parseFrame(in.bytes);
  for (const int32_t scale : in.damaged ? std::vector<int32_t>{1} : std::vector<int32_t>{1, 2}) {
    const int32_t w = std::max(1, (f.width + scale - 1) / scale);
    const int32_t h = std::max(1, (f.height + scale - 1) / scale);
    const std::array<int32_t, 4> corner{0, 0, std::max(1, w / 3), std::max(1, h / 3)};
    const std::array<int32_t, 4> middle{w / 3, h / 4, std::max(w / 3 + 1, 2 * w / 3), std::max(h / 4 + 1, 3 * h / 4)};
    const std::array<int32_t, 4> lastColumn{std::max(0, w - 19), h / 2, w, h};
    for (const bool smooth : {false, true}) {
      for (const bool file : {false, true}) {
        if (file && (scale != 1 || smooth)) continue;
        REQUEST q;
        q.layout = grey ? kGrey : kBgr;
        q.scale = scale;
        q.smooth = smooth;
        q.file = file;
        q.regions = {corner, middle, middle, lastColumn, corner};
        list.push_back(q);
      }
    }
    for (const bool smooth : {false, true}) {
      REQUEST q;
      q.layout = grey ? kGrey : kBgr;
      q.scale = scale;
      q.smooth = smooth;
      q.interrupt = true;
      list.push_back(q);
      if (scale == 1) {
        q.regions = {middle};
        list.push_back(q);
      }
    }
  }
  if (!in.damaged) {
    REQUEST q;
    q.scale = 8;
    q.interrupt = true;
    list.push_back(q);
    q.layout = kGrey;
    q.scale = 1;
    list.push_back(q);
  }
  return list;
}


// The fixtures: every sampling layout in a few sizes and scan layouts.
struct FIXTURE_SAMPLING {
  const char* name;
  fixtures::JPEG_MODEL model;
  int32_t h[4];
  int32_t v[4];
};
const FIXTURE_SAMPLING kSamplings[] = {
    {"grey", fixtures::JPEG_MODEL::Gray, {1}, {1}},
    {"444", fixtures::JPEG_MODEL::YCbCr, {1, 1, 1}, {1, 1, 1}},
    {"422", fixtures::JPEG_MODEL::YCbCr, {2, 1, 1}, {1, 1, 1}},
    {"420", fixtures::JPEG_MODEL::YCbCr, {2, 1, 1}, {2, 1, 1}},
    {"440", fixtures::JPEG_MODEL::YCbCr, {1, 1, 1}, {2, 1, 1}},
    {"411", fixtures::JPEG_MODEL::YCbCr, {4, 1, 1}, {1, 1, 1}},
    {"1x4", fixtures::JPEG_MODEL::YCbCr, {1, 1, 1}, {4, 1, 1}},
    {"3x1", fixtures::JPEG_MODEL::YCbCr, {3, 1, 1}, {1, 1, 1}},
    {"mixed", fixtures::JPEG_MODEL::YCbCr, {2, 1, 2}, {2, 2, 1}},
    {"rgb444", fixtures::JPEG_MODEL::RGB_PIXEL, {1, 1, 1}, {1, 1, 1}},
    {"rgb420", fixtures::JPEG_MODEL::RGB_PIXEL, {2, 1, 1}, {2, 1, 1}},
    {"cmyk", fixtures::JPEG_MODEL::CMYK_PIXEL, {1, 1, 1, 1}, {1, 1, 1, 1}},
    {"ycck4204", fixtures::JPEG_MODEL::Ycck, {2, 1, 1, 2}, {2, 1, 1, 2}},
    {"ycck4224", fixtures::JPEG_MODEL::Ycck, {2, 1, 1, 2}, {1, 1, 1, 1}},
};

std::vector<DIGEST_INPUT> makeFixtures() {
  std::vector<DIGEST_INPUT> list;
  const int32_t sizes[][2] = {{1, 1}, {13, 7}, {67, 45}, {128, 64}};
  for (const FIXTURE_SAMPLING& s : kSamplings) {
    for (const auto& size : sizes) {
      for (const int32_t scans : {0, 1, 2}) {  // sequential, progressive, one-component scans
        for (const int32_t restart : {0, 3}) {
          if (size[0] == 1 && restart != 0) continue;
          fixtures::FIXTURE_OPTIONS o;
          o.width = size[0];
          o.height = size[1];
          o.model = s.model;
          for (int32_t k = 0; k < 4; ++k) {
            o.h[k] = s.h[k] > 0 ? s.h[k] : 1;
            o.v[k] = s.v[k] > 0 ? s.v[k] : 1;
          }
          o.restart_interval = restart;
          o.progressive = scans == 1;
          o.non_interleaved = scans == 2;
          if (scans == 2 && s.model == fixtures::JPEG_MODEL::Gray) continue;
          DIGEST_INPUT in;
          in.name = std::string("fixture ") + s.name + " " + std::to_string(size[0]) + "x" +
                    std::to_string(size[1]) + (scans == 1 ? " prog" : scans == 2 ? " scans" : " seq") +
                    " rst" + std::to_string(restart);
          in.bytes = fixtures::makeFixture(o, static_cast<uint32_t>(size[0] + 7 * restart + scans));
          list.push_back(in);
        }
      }
    }
  }
  return list;
}

// A generator for the damage: the same bytes on every run.
struct XORSHIFT {
  uint64_t s;
  uint64_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
  size_t below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(next() % n); }
};

// Offset of the first byte of entropy-coded data (after the first scan header), or 0.
size_t entropyStart(const std::vector<uint8_t>& jpeg) {
  const ptrdiff_t sos = fixtures::findMarker(jpeg, 0xDA);
  if (sos < 0 || static_cast<size_t>(sos) + 4 > jpeg.size()) return 0;
  return static_cast<size_t>(sos) + 2 + ((jpeg[sos + 2] << 8) | jpeg[sos + 3]);
}

std::vector<DIGEST_INPUT> damage(const DIGEST_INPUT& base, uint64_t seed) {
  std::vector<DIGEST_INPUT> list;
  XORSHIFT rng{seed * 0x9E3779B97F4A7C15ull + 1};
  const std::vector<uint8_t>& b = base.bytes;
  const size_t data = entropyStart(b);
  const auto add = [&](const std::string& what, std::vector<uint8_t> bytes) {
    DIGEST_INPUT in;
    in.name = base.name + " damaged " + what;
    in.bytes = std::move(bytes);
    in.damaged = true;
    list.push_back(std::move(in));
  };
  for (int32_t k = 2; k <= 9; ++k) {
    const size_t cut = b.size() * static_cast<size_t>(k) / 10;
    add("cut" + std::to_string(k), std::vector<uint8_t>(b.begin(), b.begin() + static_cast<ptrdiff_t>(cut)));
    std::vector<uint8_t> ended(b.begin(), b.begin() + static_cast<ptrdiff_t>(cut));
    ended.push_back(0xFF);
    ended.push_back(0xD9);
    add("cut" + std::to_string(k) + "+eoi", ended);
  }
  if (data > 0 && data + 4 < b.size()) {
    for (int32_t k = 0; k < 8; ++k) {
      std::vector<uint8_t> bytes = b;
      const int32_t flips = 1 + static_cast<int32_t>(rng.below(3));
      for (int32_t f = 0; f < flips; ++f) {
        bytes[data + rng.below(b.size() - data - 2)] ^= static_cast<uint8_t>(1 + rng.below(255));
      }
      add("flip" + std::to_string(k), bytes);
    }
    const uint8_t markers[] = {0xD9, 0xD0, 0xD5, 0xC4, 0xDA, 0x01};
    for (const uint8_t m : markers) {
      std::vector<uint8_t> bytes = b;
      const size_t at = data + rng.below(b.size() - data - 2);
      bytes.insert(bytes.begin() + static_cast<ptrdiff_t>(at), {0xFF, m});
      char what[16];
      std::snprintf(what, sizeof what, "marker%02X", m);
      add(what, bytes);
    }
  }
  ptrdiff_t sof = fixtures::findMarker(b, 0xC0);
  if (sof < 0) sof = fixtures::findMarker(b, 0xC1);
  if (sof < 0) sof = fixtures::findMarker(b, 0xC2);
  if (sof >= 0 && static_cast<size_t>(sof) + 12 < b.size()) {
    const size_t s = static_cast<size_t>(sof) + 4;
    const auto patched = [&](std::initializer_list<std::pair<size_t, uint8_t>> edits) {
      std::vector<uint8_t> bytes = b;
      for (const auto& e : edits) bytes[s + e.first] = e.second;
      return bytes;
    };
    add("huge", patched({{1, 0xFF}, {2, 0xFF}, {3, 0xFF}, {4, 0xFF}}));
    add("tall", patched({{1, 0xE1}}));
    add("wide", patched({{3, 0xE1}}));
    add("zero-height", patched({{1, 0}, {2, 0}}));
    add("factors44", patched({{7, 0x44}}));
    add("factors13", patched({{7, 0x13}}));
    add("factors0", patched({{7, 0x00}}));
    add("quant9", patched({{8, 9}}));
  }
  // A restart interval of one MCU on data that has none, and of 2 on data with
  // another one.
  const ptrdiff_t sos = fixtures::findMarker(b, 0xDA);
  if (sos > 0) {
    for (const uint8_t interval : {uint8_t{1}, uint8_t{2}}) {
      std::vector<uint8_t> bytes = b;
      bytes.insert(bytes.begin() + sos, {0xFF, 0xDD, 0x00, 0x04, 0x00, interval});
      add("dri" + std::to_string(interval), bytes);
    }
  }
  return list;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : "/tmp/photos";
  FILE* lines = argc > 2 ? std::fopen(argv[2], "w") : nullptr;
  std::vector<DIGEST_INPUT> inputs;
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* e = readdir(dir)) {
      const std::string n = e->d_name;
      if (n.size() > 4 && n.compare(n.size() - 4, 4, ".jpg") == 0) names.push_back(n);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    DIGEST_INPUT in;
    in.name = "photo " + n;
    if (bench::readFile(folder + "/" + n, in.bytes)) inputs.push_back(std::move(in));
  }
  const std::vector<DIGEST_INPUT> made = makeFixtures();
  inputs.insert(inputs.end(), made.begin(), made.end());
  // Damage to a few of each kind: photos and fixtures, sequential, progressive,
  // one-component scans, with and without restart markers.
  const std::vector<std::string> damagedBases = {
      "photo small_420_q75.jpg",          "photo small_420_q75_prog.jpg",
      "photo small_420_q75_rst.jpg",      "fixture 420 67x45 seq rst0",
      "fixture 420 67x45 seq rst3",       "fixture 420 67x45 prog rst0",
      "fixture 420 67x45 prog rst3",      "fixture 422 67x45 seq rst0",
      "fixture 444 67x45 seq rst3",       "fixture grey 67x45 seq rst0",
      "fixture grey 67x45 prog rst3",     "fixture 420 67x45 scans rst0",
      "fixture cmyk 67x45 seq rst0",      "fixture 1x4 67x45 seq rst0",
  };
  std::vector<DIGEST_INPUT> damaged;
  uint64_t seed = 1;
  for (const DIGEST_INPUT& in : inputs) {
    if (std::find(damagedBases.begin(), damagedBases.end(), in.name) == damagedBases.end()) continue;
    const std::vector<DIGEST_INPUT> more = damage(in, seed++);
    damaged.insert(damaged.end(), more.begin(), more.end());
  }
  inputs.insert(inputs.end(), damaged.begin(), damaged.end());

  const std::string tempFolder = "/tmp/decode_digest." + std::to_string(getpid());
  mkdir(tempFolder.c_str(), 0700);
  int32_t index = 0;
  for (DIGEST_INPUT& in : inputs) {
    in.path = tempFolder + "/" + std::to_string(index++) + ".jpg";
    if (FILE* f = std::fopen(in.path.c_str(), "wb")) {
      std::fwrite(in.bytes.data(), 1, in.bytes.size(), f);
      std::fclose(f);
    }
  }

  FNV_HASH digest;
  int64_t reads = 0;
  for (const DIGEST_INPUT& in : inputs) {
    for (const REQUEST& q : requestsFor(in)) {
      const std::string line = runRequest(in, q);
      digest.add(line.data(), line.size());
      ++reads;
      if (lines != nullptr) std::fprintf(lines, "%s\n", line.c_str());
    }
  }
  for (const DIGEST_INPUT& in : inputs) std::remove(in.path.c_str());
  rmdir(tempFolder.c_str());
  if (lines != nullptr) std::fclose(lines);
  std::printf("inputs %zu (damaged %zu), reads %lld, digest %016llx\n", inputs.size(), damaged.size(),
              static_cast<long long>(reads), static_cast<unsigned long long>(digest.h));
  return 0;
}
