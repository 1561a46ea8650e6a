/*
 * Decodes a JPEG from memory or a file in two steps on one record: a parameters read fills in the
 * size and colour fields, and these then size the pixel buffer for the image read. The image read
 * repeats while it reports an interrupt, so one result covers a read done in many calls. A failed
 * parameters read returns early with no pixels.
 */
#include "support/rmx_decode.h"

#include <algorithm>

#include "support/rmx_record.h"

namespace rmxtest {

DECODED decode(std::vector<uint8_t> jpeg, const DECODE_OPTIONS& options) {
  RECORD r;
  return decodeOn(r, jpeg, options);
}

DECODED decodeOn(RECORD& r, std::vector<uint8_t>& jpeg, const DECODE_OPTIONS& options) {
  DECODED out;
  const bool file = !options.file.empty();
  // The record keeps a pointer to this array, so it must live until the last read below.
  std::vector<char> name(options.file.begin(), options.file.end());
  name.push_back('\0');
  if (file) {
    r.cp.jpeg_file_name = name.data();
  } else {
    r.source(jpeg);
  }
  out.status = rmxRead(&r.cp, file ? RMX_MODE_READ_PARAMS_FILE : RMX_MODE_READ_PARAMS_BUFFER);
  if (out.status != 0) return out;
  out.width = r.cp.jpeg_width;
  out.height = r.cp.jpeg_height;
  out.jpeg_channels = r.cp.jpeg_channels;
  out.jpeg_color = r.cp.jpeg_color;
  out.jpeg_subsampling = r.cp.jpeg_subsampling;

  const bool grey = r.cp.jpeg_channels == 1;
  int32_t channels = options.pixel_channels != 0 ? options.pixel_channels : (grey ? 1 : r.cp.pixel_channels);
  int32_t color = options.pixel_color != 0 ? options.pixel_color : (grey ? RMX_COLOR_GRAY : r.cp.pixel_color);
  // A reduced read delivers ceil(size / scale) pixels each way.
  const int32_t scale = options.scale > 1 ? options.scale : 1;
  // With a width of 17 and scale 8 this gives (17 + 7) / 8 = 3.
  out.width = (out.width + scale - 1) / scale;
  out.height = (out.height + scale - 1) / scale;
  const int32_t* region = options.region;
  const bool whole = region[0] == 0 && region[1] == 0 && region[2] == 0 && region[3] == 0;
  if (!whole) {
    // Region edges are clipped to the reduced size: left 10 and right 40 on a width of 32 give 22.
    // An empty or inverted region still gets one pixel, so the buffer is never sized from zero or
    // a negative number.
    out.width = std::max(std::min(region[2], out.width) - std::max(region[0], 0), 1);
    out.height = std::max(std::min(region[3], out.height) - std::max(region[1], 0), 1);
  }
  r.pixels(out.pixels, out.width, options.bottom_up ? -out.height : out.height, channels, color);
  r.jp().smooth_upsampling = options.smooth_upsampling;
  int32_t mode = file ? RMX_MODE_READ_IMAGE_FILE : RMX_MODE_READ_IMAGE_BUFFER;
  if (scale == 2) mode = file ? RMX_MODE_READ_HALF_FILE : RMX_MODE_READ_HALF_BUFFER;
  if (scale == 4) mode = file ? RMX_MODE_READ_QUARTER_FILE : RMX_MODE_READ_QUARTER_BUFFER;
  if (scale == 8) mode = file ? RMX_MODE_READ_EIGHTH_FILE : RMX_MODE_READ_EIGHTH_BUFFER;
  for (;;) {
    // The region and the interrupt request are stated afresh before every call, so the loop
    // doesn't rely on a call leaving them unchanged.
    JPEG_PROPERTIES& jp = r.jp();
    jp.roi_left = region[0];
    jp.roi_top = region[1];
    jp.roi_right = region[2];
    jp.roi_bottom = region[3];
    jp.interrupt_after_mcu = options.interrupt_every_mcu ? 1 : 0;
    out.status = rmxRead(&r.cp, mode);
    ++out.calls;
    if (out.status != RMX_STATUS_INTERRUPT_SUCCESS || out.calls > 1000000) break;
  }
  return out;
}

}  // namespace rmxtest
