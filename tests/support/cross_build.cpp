/*
 * Runs two fixed tables of codec cases, decodes and encodes, and boils each result down to one
 * line of text holding a status, sizes and a 64-bit hash, so results can be compared without
 * keeping pixels or JPEG bytes. A table index selects the case and is printed in its line. For
 * decodes the caller supplies the JPEG; for encodes the input is generated from the index alone,
 * so a case needs no stored file. The directory helper is independent of both.
 */
#include "support/cross_build.h"

#include <cinttypes>
#include <cstdio>

#include "rmx.h"
#include "support/raw_sample_planes.h"
#include "support/rmx_decode.h"
#include "support/rmx_encode.h"

namespace rmxtest {

// A row's position is its identity: crossDigestLine takes it as read_index and prints it.
// Inserting or reordering rows renumbers the lines of later ones, so new cases belong at the end.
// An empty {} sets the region to four zeros.
const std::vector<CROSS_READ>& crossReads() {
  static const std::vector<CROSS_READ> reads = {
      {3, RMX_COLOR_BGR, false, false, 1, 0, {}},
      {3, RMX_COLOR_RGB, true, false, 1, 0, {}},
      {4, RMX_COLOR_CMYK, false, false, 1, 0, {}},
      {1, RMX_COLOR_GRAY, false, false, 1, 0, {}},
      {3, RMX_COLOR_BGR, false, true, 1, 0, {}},
      {3, RMX_COLOR_BGR, false, false, 2, 0, {}},
      {3, RMX_COLOR_RGB, true, false, 4, 0, {}},
      {1, RMX_COLOR_GRAY, false, false, 8, 0, {}},
      {3, RMX_COLOR_BGR, false, false, 8, 0, {}},
      {3, RMX_COLOR_BGR, false, false, 1, 1, {}},
      {3, RMX_COLOR_RGB, true, true, 1, 1, {}},
      {3, RMX_COLOR_BGR, false, false, 2, 1, {}},
      // Regions in output pixels: reduced, smoothed (interrupted), both.
      {3, RMX_COLOR_BGR, false, false, 2, 0, {3, 2, 14, 11}},
      {3, RMX_COLOR_RGB, false, true, 1, 1, {5, 3, 30, 21}},
      {3, RMX_COLOR_BGR, false, false, 4, 1, {1, 1, 8, 6}},
  };
  return reads;
}

// Yields a "cross" directory beside the build directory: "/src/out/" becomes "/src/out", then
// "/src", then "/src/cross". Trailing separators go first, or the cut would remove only an empty
// last component and give "/src/out/cross". A bare name such as "out" gives "./cross".
std::string crossBuildDir() {
  std::string dir = RMX_TEST_BUILD_DIR;
  while (!dir.empty() && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
  const size_t slash = dir.find_last_of("/\\");
  return (slash == std::string::npos ? std::string(".") : dir.substr(0, slash)) + "/cross";
}

// 64-bit FNV-1a: xor the byte in, then multiply, modulo 2^64. Order and length of the bytes affect
// the result; an empty vector gives the starting value, so a run without output still has a
// digest.
static uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
  uint64_t h = 14695981039346656037ull;
  for (uint8_t b : bytes) {
    h ^= b;
    h *= 1099511628211ull;
  }
  return h;
}

// The status is part of the line, so a failed decode is reported like any other outcome.
// read_index is not checked and must be below crossReads().size().
std::string crossDigestLine(const std::string& fixture, size_t read_index,
                            const std::vector<uint8_t>& jpeg) {
  const CROSS_READ& read = crossReads()[read_index];
  DECODE_OPTIONS options;
  options.pixel_channels = read.pixel_channels;
  options.pixel_color = read.pixel_color;
  options.bottom_up = read.bottom_up;
  options.interrupt_every_mcu = read.interrupt_every_mcu;
  options.scale = read.scale;
  options.smooth_upsampling = read.smooth_upsampling;
  for (int32_t k = 0; k < 4; ++k) options.region[k] = read.region[k];
  const DECODED d = decode(jpeg, options);
  // The fields after the name take at most 74 characters, so names up to 181 fit; a longer one
  // would cut the digest short.
  char line[256];
  std::snprintf(line, sizeof line, "%s %zu %" PRId32 " %" PRId32 " %" PRId32 " %016" PRIx64,
                fixture.c_str(), read_index, d.status, d.width, d.height, fnv1a(d.pixels));
  return line;
}

namespace {

struct CROSS_WRITE {
  int32_t pixel_color;
  int32_t pixel_channels;
  int32_t pixel_subsampling;
  int32_t jpeg_color;
  int32_t jpeg_channels;
  int32_t code;
  int32_t width;
  int32_t height;
  int32_t quality;
  int32_t restart;
  bool bottom_up;
  bool interrupts;
  bool raw;
  bool progressive = false;
};

// Rows are positional, and the index also seeds the generated input, so moving a row changes its
// bytes as well as its number. Rows that stop after raw are not progressive.
const CROSS_WRITE kCrossWrites[] = {
    {RMX_COLOR_BGR, 3, 0, RMX_COLOR_YCBCR, 3, RMX_SUBSAMPLING_420, 37, 29, 75, 0, false, false, false},
    {RMX_COLOR_RGB, 3, 0, RMX_COLOR_YCBCR, 3, RMX_SUBSAMPLING_422, 37, 29, 90, 2, true, false, false},
    {RMX_COLOR_RGB, 3, 0, RMX_COLOR_YCBCR, 3, RMX_SUBSAMPLING_NONE, 37, 29, 50, 0, false, true, false},
    {RMX_COLOR_RGB, 3, 0, RMX_COLOR_RGB, 3, RMX_SUBSAMPLING_NONE, 20, 9, 100, 1, false, false, false},
    {RMX_COLOR_GRAY, 1, 0, RMX_COLOR_GRAY, 1, RMX_SUBSAMPLING_NONE, 37, 29, 75, 3, false, false, false},
    {RMX_COLOR_BGR, 3, 0, RMX_COLOR_GRAY, 1, RMX_SUBSAMPLING_NONE, 17, 17, 30, 0, true, false, false},
    {RMX_COLOR_CMYK, 4, 0, RMX_COLOR_YCCK, 4, RMX_SUBSAMPLING_4204, 37, 29, 75, 0, false, false, false},
    {RMX_COLOR_CMYK, 4, 0, RMX_COLOR_CMYK, 4, RMX_SUBSAMPLING_NONE, 37, 29, 75, 0, false, false, false},
    {RMX_COLOR_YCBCR, 3, 2, RMX_COLOR_YCBCR, 3, RMX_SUBSAMPLING_422, 37, 29, 75, 0, false, false, false},
    {RMX_COLOR_YCBCR, 3, 0, RMX_COLOR_YCBCR, 3, RMX_SUBSAMPLING_420, 40, 24, 75, 2, false, true, true},
    // Progressive: one write per script.
    {RMX_COLOR_GRAY, 1, 0, RMX_COLOR_GRAY, 1, RMX_SUBSAMPLING_NONE, 37, 29, 75, 0, false, false, false, true},
    {RMX_COLOR_OTHER, 2, 0, RMX_COLOR_OTHER, 2, RMX_SUBSAMPLING_NONE, 37, 29, 75, 0, false, false, false, true},
    {RMX_COLOR_RGB, 3, 0, RMX_COLOR_RGB, 3, RMX_SUBSAMPLING_NONE, 37, 29, 90, 0, true, false, false, true},
    {RMX_COLOR_BGR, 3, 0, RMX_COLOR_YCBCR, 3, RMX_SUBSAMPLING_420, 61, 45, 50, 4, false, false, false, true},
    {RMX_COLOR_CMYK, 4, 0, RMX_COLOR_CMYK, 4, RMX_SUBSAMPLING_NONE, 37, 29, 75, 0, false, false, false, true},
    {RMX_COLOR_CMYK, 4, 0, RMX_COLOR_YCCK, 4, RMX_SUBSAMPLING_4224, 37, 29, 75, 0, false, false, false, true},
    {RMX_COLOR_YCBCR, 3, 0, RMX_COLOR_YCBCR, 3, RMX_SUBSAMPLING_422, 40, 24, 75, 0, false, false, true, true},
};

uint64_t fnv1aWrite(const std::vector<uint8_t>& bytes) { return fnv1a(bytes); }

}  // namespace

size_t crossWriteCount() { return sizeof kCrossWrites / sizeof kCrossWrites[0]; }

// index must be below crossWriteCount(); it is not checked.
CROSS_WRITE_OUTCOME crossWrite(size_t index) {
  const CROSS_WRITE& w = kCrossWrites[index];
  WRITE_REQUEST r;
  r.pixel_width = w.width;
  r.pixel_height = w.height;
  r.pixel_channels = w.pixel_channels;
  r.pixel_color = w.pixel_color;
  r.pixel_subsampling = w.pixel_subsampling;
  r.jpeg_channels = w.jpeg_channels;
  r.jpeg_color = w.jpeg_color;
  r.jpeg_subsampling = w.code;
  r.quality = w.quality;
  r.restart_interval = w.restart;
  r.bottom_up = w.bottom_up;
  r.interrupt_every_mcu = w.interrupts;
  r.progressive_scan_count = w.progressive ? 1 : 0;
  // Declared outside the branch because the request keeps a pointer into it until writeJpeg has
  // run.
  SAMPLE_PLANES planes;
  if (w.raw) {
    makeSamplePlanes(&planes, w.jpeg_channels, w.code, w.width, w.height, static_cast<uint32_t>(index));
    r.raw_planes = &planes.raw;
  } else {
    // The row size is computed from the request, so its pixel fields have to be set before this.
    r.pixels.resize(static_cast<size_t>(pixelRowBytes(r)) * static_cast<size_t>(w.height));
    // Unsigned 32-bit arithmetic wraps identically everywhere, which keeps the pixels
    // reproducible. The top four state bits add 0 to 15 to a slow ramp: for index 0 the state goes
    // from 1 to 1015568748, so the first byte is 3.
    uint32_t state = static_cast<uint32_t>(index) * 2654435761u + 1;
    for (size_t k = 0; k < r.pixels.size(); ++k) {
      state = state * 1664525u + 1013904223u;
      r.pixels[k] = static_cast<uint8_t>((k * 5 + (k / 97) * 3 + (state >> 28)) & 0xFF);
    }
  }
  return {w.width, w.height, w.jpeg_channels, writeJpeg(r)};
}

// Takes a finished outcome, so a caller that also needs the JPEG encodes only once.
std::string crossWriteDigestLine(size_t index, const CROSS_WRITE_OUTCOME& outcome) {
  char line[128];
  std::snprintf(line, sizeof line, "write %zu %" PRId32 " %" PRId32 " %016" PRIx64, index, outcome.result.status,
                outcome.result.reported_size, fnv1aWrite(outcome.result.jpeg));
  return line;
}

std::string crossWriteDigestLine(size_t index) { return crossWriteDigestLine(index, crossWrite(index)); }

}  // namespace rmxtest
