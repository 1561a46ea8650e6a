// JPEG fixtures made at test time with libjpeg-turbo (Linux oracle tests only; header-only so that
// the unit test executables never link libjpeg).
//
// encodeFixture compresses pixels in memory through the jpeglib API with the
// sampling, colour model, restart interval, scan layout and markers a test asks
// for; runJpegTool pipes bytes through cjpeg or jpegtran for what the API makes
// awkward. Helpers to edit a stream in place (find a marker, patch a byte) let a
// test craft a damaged or unusual header from a valid one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <unistd.h>

#include "support/libjpeg_session.h"
#include "support/sizes.h"

namespace fixtures {

// Colour model of the JPEG data to produce.
enum class JPEG_MODEL { Gray, YCbCr, RGB_PIXEL, CMYK_PIXEL, Ycck };

struct FIXTURE_OPTIONS {
  int32_t width = 16;
  int32_t height = 16;
  JPEG_MODEL model = JPEG_MODEL::YCbCr;
  // Sampling factors per component (h, v); unused entries ignored.
  int32_t h[4] = {1, 1, 1, 1};
  int32_t v[4] = {1, 1, 1, 1};
  int32_t quality = 90;
  int32_t restart_interval = 0;   // in MCUs
  bool progressive = false;
  bool arithmetic = false;
  bool non_interleaved = false;   // one sequential scan per component
  bool write_jfif = true;         // the library default for YCbCr and grey
  std::string comment;            // written as COM when non-empty
  // JFIF thumbnail (R,G,B per pixel) written inside the APP0 segment.
  int32_t thumb_width = 0;
  int32_t thumb_height = 0;
  std::vector<uint8_t> thumb_rgb;
};

// Channels of the input pixels for a model: 1 for grey, 4 for CMYK/YCCK, else 3.
inline int32_t inputChannels(JPEG_MODEL model);

// Deterministic smooth-plus-noise test pixels, `channels` bytes per pixel.
inline std::vector<uint8_t> makePixels(int32_t width, int32_t height, int32_t channels, uint32_t seed = 1);

// Compresses `pixels` (inputChannels(model) bytes per pixel, rows top-down).
inline std::vector<uint8_t> encodeFixture(const FIXTURE_OPTIONS& options, const std::vector<uint8_t>& pixels);

// Convenience: makePixels + encodeFixture.
inline std::vector<uint8_t> makeFixture(const FIXTURE_OPTIONS& options, uint32_t seed = 1);

// Runs `command` (a shell command line reading stdin, writing stdout) on `input`.
// Returns an empty vector when the tool fails.
inline std::vector<uint8_t> runJpegTool(const std::string& command, const std::vector<uint8_t>& input);

// Offset of the first byte 0xFF of the first marker 0xFF `code`, or -1.
// Scans marker segments from SOI, so entropy-coded data is never mistaken for one.
inline ptrdiff_t findMarker(const std::vector<uint8_t>& jpeg, uint8_t code);

// Writes `bytes` to a fresh temporary file and returns its path.
inline std::string writeTempFile(const std::vector<uint8_t>& bytes, const std::string& tag);

// ---------------------------------------------------------------- definitions


inline int32_t inputChannels(JPEG_MODEL model) {
  switch (model) {
    case JPEG_MODEL::Gray: return 1;
    case JPEG_MODEL::CMYK_PIXEL:
    case JPEG_MODEL::Ycck: return 4;
    default: return 3;
  }
}

inline std::vector<uint8_t> makePixels(int32_t width, int32_t height, int32_t channels, uint32_t seed) {
  std::vector<uint8_t> pixels(rmxtest::sizeProduct(width, height, channels));
  uint32_t state = seed * 2654435761u + 12345u;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      for (int32_t c = 0; c < channels; ++c) {
        state = state * 1664525u + 1013904223u;
        // Gradients with some noise: realistic enough to exercise every coefficient.
        int32_t value = (x * 7 + y * 3 + c * 60) % 256;
        value += static_cast<int32_t>((state >> 24) & 31) - 16;
        value = value < 0 ? 0 : (value > 255 ? 255 : value);
        pixels[rmxtest::sizeProduct(y * width + x, channels) + static_cast<size_t>(c)] = static_cast<uint8_t>(value);
      }
    }
  }
  return pixels;
}

inline std::vector<uint8_t> encodeFixture(const FIXTURE_OPTIONS& o, const std::vector<uint8_t>& pixels) {
  const int32_t channels = inputChannels(o.model);
  libjpeg::COMPRESSOR compressor(o.width, o.height, channels,
                                 channels == 1 ? JCS_GRAYSCALE : (channels == 4 ? JCS_CMYK : JCS_RGB));
  jpeg_compress_struct& cinfo = compressor.cinfo;
  switch (o.model) {
    case JPEG_MODEL::Gray: jpeg_set_colorspace(&cinfo, JCS_GRAYSCALE); break;
    case JPEG_MODEL::YCbCr: jpeg_set_colorspace(&cinfo, JCS_YCbCr); break;
    case JPEG_MODEL::RGB_PIXEL: jpeg_set_colorspace(&cinfo, JCS_RGB); break;
    case JPEG_MODEL::CMYK_PIXEL: jpeg_set_colorspace(&cinfo, JCS_CMYK); break;
    case JPEG_MODEL::Ycck: jpeg_set_colorspace(&cinfo, JCS_YCCK); break;
  }
  jpeg_set_quality(&cinfo, o.quality, TRUE);
  for (int i = 0; i < cinfo.num_components && i < 4; ++i) {
    cinfo.comp_info[i].h_samp_factor = o.h[i];
    cinfo.comp_info[i].v_samp_factor = o.v[i];
  }
  cinfo.restart_interval = static_cast<unsigned int>(o.restart_interval);
  cinfo.arith_code = o.arithmetic ? TRUE : FALSE;
  cinfo.dct_method = JDCT_ISLOW;
  const bool thumbnail = o.thumb_width > 0 && o.thumb_height > 0;
  if (o.model == JPEG_MODEL::Gray || o.model == JPEG_MODEL::YCbCr) {
    cinfo.write_JFIF_header = (o.write_jfif && !thumbnail) ? TRUE : FALSE;
  }
  std::vector<jpeg_scan_info> scans;
  if (o.progressive) {
    jpeg_simple_progression(&cinfo);
  } else if (o.non_interleaved) {
    for (int i = 0; i < cinfo.num_components; ++i) {
      jpeg_scan_info scan{};
      scan.comps_in_scan = 1;
      scan.component_index[0] = i;
      scan.Ss = 0;
      scan.Se = 63;
      scans.push_back(scan);
    }
    cinfo.scan_info = scans.data();
    cinfo.num_scans = static_cast<int>(scans.size());
  }
  compressor.start();
  if (thumbnail) {
    std::vector<uint8_t> app0 = {'J', 'F', 'I', 'F', 0, 1, 2, 0, 0, 1, 0, 1,
                                 static_cast<uint8_t>(o.thumb_width),
                                 static_cast<uint8_t>(o.thumb_height)};
    app0.insert(app0.end(), o.thumb_rgb.begin(), o.thumb_rgb.end());
    jpeg_write_marker(&cinfo, JPEG_APP0, app0.data(), static_cast<unsigned int>(app0.size()));
  }
  if (!o.comment.empty()) {
    jpeg_write_marker(&cinfo, JPEG_COM, reinterpret_cast<const JOCTET*>(o.comment.data()),
                      static_cast<unsigned int>(o.comment.size()));
  }
  compressor.writeRows(pixels.data());
  return compressor.finish();
}

inline std::vector<uint8_t> makeFixture(const FIXTURE_OPTIONS& options, uint32_t seed) {
  return encodeFixture(options,
                       makePixels(options.width, options.height, inputChannels(options.model), seed));
}

inline std::string writeTempFile(const std::vector<uint8_t>& bytes, const std::string& tag) {
  std::string path = "/tmp/rmx_fixture_" + tag + "_XXXXXX";
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) return {};
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  return std::string(name.data());
}

inline std::vector<uint8_t> runJpegTool(const std::string& command, const std::vector<uint8_t>& input) {
  const std::string inPath = writeTempFile(input, "toolin");
  if (inPath.empty()) return {};
  const std::string outPath = inPath + ".out";
  const std::string line = command + " < " + inPath + " > " + outPath + " 2>/dev/null";
  std::vector<uint8_t> result;
  if (std::system(line.c_str()) == 0) {
    if (FILE* f = std::fopen(outPath.c_str(), "rb")) {
      uint8_t buffer[4096];
      size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) result.insert(result.end(), buffer, buffer + n);
      std::fclose(f);
    }
  }
  std::remove(inPath.c_str());
  std::remove(outPath.c_str());
  return result;
}

inline ptrdiff_t findMarker(const std::vector<uint8_t>& jpeg, uint8_t code) {
  size_t i = 0;
  const size_t n = jpeg.size();
  while (i + 1 < n) {
    if (jpeg[i] != 0xFF) { ++i; continue; }
    const uint8_t c = jpeg[i + 1];
    if (c == 0xFF || c == 0x00) { ++i; continue; }
    if (c == code) return static_cast<ptrdiff_t>(i);
    if (c == 0xD8 || c == 0xD9 || (c >= 0xD0 && c <= 0xD7) || c == 0x01) { i += 2; continue; }
    if (i + 3 >= n) return -1;
    const size_t length = (static_cast<size_t>(jpeg[i + 2]) << 8) | jpeg[i + 3];
    i += 2 + length;
    if (c == 0xDA) {
      // Entropy-coded data: skip to the next marker that is not a stuffed zero or RSTn.
      while (i + 1 < n && !(jpeg[i] == 0xFF && jpeg[i + 1] != 0x00 &&
                            !(jpeg[i + 1] >= 0xD0 && jpeg[i + 1] <= 0xD7))) {
        ++i;
      }
    }
  }
  return -1;
}

}  // namespace fixtures
