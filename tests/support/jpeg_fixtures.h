// JPEG fixtures made at test time with libjpeg-turbo (Linux oracle tests only).
//
// encodeFixture compresses pixels in memory through the jpeglib API with the
// sampling, colour model, restart interval, scan layout and markers a test asks
// for; runJpegTool pipes bytes through cjpeg or jpegtran for what the API makes
// awkward. Helpers to edit a stream in place (find a marker, patch a byte) let a
// test craft a damaged or unusual header from a valid one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

// Colour model of the JPEG data to produce.
enum class JpegModel { Gray, YCbCr, Rgb, Cmyk, Ycck };

struct FixtureOptions {
  int32_t width = 16;
  int32_t height = 16;
  JpegModel model = JpegModel::YCbCr;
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
int32_t inputChannels(JpegModel model);

// Deterministic smooth-plus-noise test pixels, `channels` bytes per pixel.
std::vector<uint8_t> makePixels(int32_t width, int32_t height, int32_t channels, uint32_t seed = 1);

// Compresses `pixels` (inputChannels(model) bytes per pixel, rows top-down).
std::vector<uint8_t> encodeFixture(const FixtureOptions& options, const std::vector<uint8_t>& pixels);

// Convenience: makePixels + encodeFixture.
std::vector<uint8_t> makeFixture(const FixtureOptions& options, uint32_t seed = 1);

// Runs `command` (a shell command line reading stdin, writing stdout) on `input`.
// Returns an empty vector when the tool fails.
std::vector<uint8_t> runJpegTool(const std::string& command, const std::vector<uint8_t>& input);

// Offset of the first byte 0xFF of the first marker 0xFF `code`, or -1.
// Scans marker segments from SOI, so entropy-coded data is never mistaken for one.
ptrdiff_t findMarker(const std::vector<uint8_t>& jpeg, uint8_t code);

// Writes `bytes` to a fresh temporary file and returns its path.
std::string writeTempFile(const std::vector<uint8_t>& bytes, const std::string& tag);

}  // namespace fixtures
