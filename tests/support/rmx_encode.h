// Writes through rmxWrite the way an application does it: the public fields of
// a fresh record, then one call (or one call per MCU with interrupts) until the
// write ends. Pixels or raw planes in, JPEG bytes out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rmx.h"

namespace rmxtest {

// What to write. Pixels are `pixel_width` x |pixel_height| rows of
// pixel_width x bytes-per-pixel + pixel_row_pad bytes, top-down in `pixels`
// (the helper lays them out bottom-up itself when bottom_up is set).
struct WRITE_REQUEST {
  std::vector<uint8_t> pixels;
  int32_t pixel_width = 0;
  int32_t pixel_height = 0;
  int32_t pixel_channels = 3;
  int32_t pixel_color = RMX_COLOR_RGB;
  int32_t pixel_subsampling = RMX_SUBSAMPLING_NONE;
  int32_t pixel_row_pad = 0;
  bool bottom_up = false;
  int32_t jpeg_width = 0;  // 0: the pixel size
  int32_t jpeg_height = 0;
  int32_t jpeg_channels = 3;
  int32_t jpeg_color = RMX_COLOR_YCBCR;
  int32_t jpeg_subsampling = RMX_SUBSAMPLING_NONE;
  int32_t quality = 75;
  int32_t color_conversion = 1;  // the public flag, as rmxInit leaves it
  int32_t restart_interval = 0;
  int32_t progressive_scan_count = 0;  // non-zero: a progressive write
  int32_t mode = RMX_MODE_WRITE_IMAGE_BUFFER;
  bool interrupt_every_mcu = false;
  int32_t buffer_size = 0;  // 0: ample room
  std::string file;         // file modes: the path written
  RAW_PLANES* raw_planes = nullptr;
};

struct WRITE_RESULT {
  int32_t status = 0;
  int32_t calls = 0;
  int32_t reported_size = 0;  // jpeg_buffer_size after the last call
  int32_t routine_code = 0;   // mcu_routine_code after the last call
  std::vector<uint8_t> jpeg;  // memory modes: the reported bytes; file modes: the file
};

// Bytes of one pixel row without padding.
int32_t pixelRowBytes(const WRITE_REQUEST& request);

// Fills the public fields of an initialised record for `request`; `storage`
// receives the pixels as the record must see them (bottom-up when asked).
void describeWrite(CODEC_PROPERTIES* cp, const WRITE_REQUEST& request, std::vector<uint8_t>& storage,
                   std::vector<uint8_t>& output, std::vector<char>& name);

// The buffers a write on a record uses; they must outlive its calls.
struct WRITE_BUFFERS {
  std::vector<uint8_t> storage;
  std::vector<uint8_t> output;
  std::vector<char> name;
};

// Describes `request` on the record and calls rmxWrite until the write ends.
WRITE_RESULT writeWith(CODEC_PROPERTIES* cp, const WRITE_REQUEST& request, WRITE_BUFFERS& buffers);
// The same on a fresh record.
WRITE_RESULT writeJpeg(const WRITE_REQUEST& request);

// Reads a whole file; empty when it cannot be opened.
std::vector<uint8_t> readFileBytes(const std::string& path);

}  // namespace rmxtest
