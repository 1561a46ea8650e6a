/*
 * Turns a write request into record fields, runs the write to its end and collects the JPEG bytes
 * from the output buffer or the written file. The record holds bare pointers into the caller's
 * vectors, so those must stay alive and unresized until the last call. The parity of the mode
 * picks the destination: even modes go to a file, odd ones to memory.
 */
#include "support/rmx_encode.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "support/rmx_record.h"
#include "support/sizes.h"

namespace rmxtest {

int32_t pixelRowBytes(const WRITE_REQUEST& r) {
  // Pixels in 4:2:2 layout take two bytes each whatever the channel count, so a row of 16 takes 32
  // bytes.
  const int32_t bytesPerPixel = r.pixel_subsampling == RMX_SUBSAMPLING_422 ? 2 : r.pixel_channels;
  return r.pixel_width * bytesPerPixel;
}

void describeWrite(CODEC_PROPERTIES* cp, const WRITE_REQUEST& r, std::vector<uint8_t>& storage,
                   std::vector<uint8_t>& output, std::vector<char>& name) {
  const int32_t rows = r.pixel_height < 0 ? -r.pixel_height : r.pixel_height;
  const size_t step = static_cast<size_t>(pixelRowBytes(r) + r.pixel_row_pad);
  storage = r.pixels;
  // Rows are swapped in pairs from the outside in, padding included; with 5 rows, 0 and 4 then 1
  // and 3 change places and row 2 stays.
  if (r.bottom_up && rows > 1) {
    const size_t count = static_cast<size_t>(rows);
    for (size_t y = 0; y < count / 2; ++y) {
      std::swap_ranges(storage.begin() + static_cast<ptrdiff_t>(y * step),
                       storage.begin() + static_cast<ptrdiff_t>((y + 1) * step),
                       storage.begin() + static_cast<ptrdiff_t>((count - 1 - y) * step));
    }
  }
  cp->pixel_buffer = storage.empty() ? nullptr : storage.data();
  cp->pixel_width = r.pixel_width;
  // A negative height marks bottom-up rows. Without bottom_up the request's own sign passes
  // through and the pixels are not reordered.
  cp->pixel_height = r.bottom_up ? -rows : r.pixel_height;
  cp->pixel_channels = r.pixel_channels;
  cp->pixel_color = r.pixel_color;
  cp->pixel_subsampling = r.pixel_subsampling;
  cp->pixel_row_pad = r.pixel_row_pad;
  cp->jpeg_width = r.jpeg_width != 0 ? r.jpeg_width : r.pixel_width;
  cp->jpeg_height = r.jpeg_height != 0 ? r.jpeg_height : rows;
  cp->jpeg_channels = r.jpeg_channels;
  cp->jpeg_color = r.jpeg_color;
  cp->jpeg_subsampling = r.jpeg_subsampling;
  cp->jpeg_quality = r.quality;
  cp->color_conversion = r.color_conversion;
  cp->resampling = 1;
  cp->jpeg_properties.restart_interval = r.restart_interval;
  cp->jpeg_properties.progressive_scan_count = r.progressive_scan_count;
  cp->jpeg_properties.raw_planes = r.raw_planes;
  if (r.mode % 2 == 0) {
    name.assign(r.file.begin(), r.file.end());
    name.push_back('\0');
    cp->jpeg_file_name = name.data();
  } else {
    // Uses the JPEG size set above, so those fields must be filled first. A 16 x 16 image with 3
    // channels gets 4096 + 4 * 768 = 7168 bytes.
    const size_t size = r.buffer_size != 0 ? static_cast<size_t>(r.buffer_size)
                                           : 4096 + 4 * rmxtest::sizeProduct(cp->jpeg_width, cp->jpeg_height,
                                                                                         r.jpeg_channels);
    output.assign(size, 0);
    cp->jpeg_buffer = output.data();
    cp->jpeg_buffer_size = static_cast<int32_t>(size);
  }
}

WRITE_RESULT writeWith(CODEC_PROPERTIES* cp, const WRITE_REQUEST& r, WRITE_BUFFERS& b) {
  WRITE_RESULT out;
  describeWrite(cp, r, b.storage, b.output, b.name);
  for (;;) {
    cp->jpeg_properties.interrupt_after_mcu = r.interrupt_every_mcu ? 1 : 0;
    out.status = rmxWrite(cp, r.mode);
    ++out.calls;
    if (out.status != RMX_STATUS_INTERRUPT_SUCCESS || out.calls > 10000000) break;
  }
  // This field held the buffer's capacity going in; in memory modes it is read here as the number
  // of bytes written.
  out.reported_size = cp->jpeg_buffer_size;
  out.routine_code = cp->jpeg_properties.mcu_routine_code;
  if (r.mode % 2 == 0) {
    out.jpeg = readFileBytes(r.file);
  } else if (out.reported_size >= 0 && static_cast<size_t>(out.reported_size) <= b.output.size()) {
    out.jpeg.assign(b.output.begin(), b.output.begin() + out.reported_size);
  }
  return out;
}

WRITE_RESULT writeJpeg(const WRITE_REQUEST& r) {
  RECORD record;
  WRITE_BUFFERS buffers;
  return writeWith(&record.cp, r, buffers);
}

std::vector<uint8_t> readFileBytes(const std::string& path) {
  // Binary mode keeps the bytes as stored, with no line-end translation on Windows.
  std::ifstream file(path, std::ios::binary);
  if (!file) return {};
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

}  // namespace rmxtest
