/*
 * Parses APP0, APP14 and comment segments from a stream standing at the two-byte length, which
 * counts itself, so the payload is the length minus 2. APP0 results, thumbnail pixels included, go
 * into the record, while the other two write through the caller's pointers. In the APP parsers
 * `remaining` tracks the unread payload, and the closing skip uses it to land behind the segment.
 * APP0 treats a failed read as nothing more to find and returns 0; the others pass the stream's
 * status on.
 */
#include "decoder/app_segment_readers.h"

#include <cstddef>
#include <cstring>

#include "codec/byte_stream.h"
#include "codec/io_mode.h"

namespace {

// Stops at the first failing byte and returns its status; the bytes stored before it stay in
// `out`.
int32_t readBytes(BYTE_STREAM* stream, uint8_t* out, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    int32_t value = 0;
    const int32_t status = streamGetByte(stream, &value);
    if (status != 0) return status;
    out[i] = static_cast<uint8_t>(value);
  }
  return 0;
}

// The caller's pixels take a thumbnail only when they are 3-byte pixels at least
// as wide and as high as it: the copy writes width x height pixels at the line step.
bool pixelsHoldThumbnail(const JPEG_PROPERTIES* p, int32_t width, int32_t height) {
  // A negative height counts by its magnitude, so -120 holds a thumbnail of up to 120 rows.
  const int32_t rows = p->pixel_height < 0 ? -p->pixel_height : p->pixel_height;
  return p->pixel_buffer != nullptr && p->raw_planes == nullptr && p->pixel_channels == 3 &&
         p->pixel_width >= width && rows >= height;
}

// Reads width x height thumbnail pixels into the caller's pixels, either as
// R,G,B triples or (palette non-null) as indices into a 256-entry R,G,B palette.
int32_t copyThumbnail(BYTE_STREAM* stream, JPEG_PROPERTIES* p, int32_t width, int32_t height,
                      const uint8_t* palette) {
  const bool rgb = p->pixel_color == RMX_COLOR_RGB;
  for (int32_t r = 0; r < height; ++r) {
    // Widened before multiplying so that the row offset is computed in pointer width.
    uint8_t* row = p->pixel_buffer + static_cast<ptrdiff_t>(r) * p->pixel_line_step;
    for (int32_t c = 0; c < width; ++c) {
      uint8_t triple[3];
      int32_t status;
      if (palette != nullptr) {
        int32_t index = 0;
        status = streamGetByte(stream, &index);
        // The index is one byte, so the last triple read starts at 765 and ends at 767, inside the
        // 768-byte palette.
        if (status == 0) std::memcpy(triple, palette + 3 * index, 3);
      } else {
        status = readBytes(stream, triple, 3);
      }
      if (status != 0) return status;
      uint8_t* pixel = row + 3 * static_cast<ptrdiff_t>(c);
      // The stream delivers R, G, B; any pixel colour other than RMX_COLOR_RGB gets the outer two
      // swapped.
      pixel[0] = rgb ? triple[0] : triple[2];
      pixel[1] = triple[1];
      pixel[2] = rgb ? triple[2] : triple[0];
    }
  }
  return 0;
}

}  // namespace

int32_t parseApp0(BYTE_STREAM* stream, JPEG_PROPERTIES* p) {
  int32_t length = 0;
  if (streamGetWord(stream, &length) != 0 || length < 2) return 0;
  int32_t remaining = length - 2;
  // Four bytes or fewer cannot hold the five-byte identifier compared below.
  if (remaining <= 4) {
    streamSkip(stream, remaining);
    return 0;
  }
  uint8_t identifier[5];
  if (readBytes(stream, identifier, 5) != 0) return 0;
  remaining -= 5;
  // Five bytes are compared, so the terminating zero after the four letters must match as well.
  const bool jfif = std::memcmp(identifier, "JFIF", 5) == 0;
  const bool jfxx = std::memcmp(identifier, "JFXX", 5) == 0;
  // JFIF and JFXX contents count only before the frame header.
  if ((!jfif && !jfxx) || p->no_frame_header == 0) {
    streamSkip(stream, remaining);
    return 0;
  }

  int32_t width = 0;
  int32_t height = 0;
  int32_t code = 0;
  if (jfif) {
    uint8_t header[9];
    if (remaining < 9) {
      streamSkip(stream, remaining);
      return 0;
    }
    if (readBytes(stream, header, 9) != 0) return 0;
    remaining -= 9;
    p->jfif_found = 1;
    // The two-byte fields are big-endian: bytes 1 and 2 give 0x0102.
    p->jfif_version = static_cast<uint16_t>((header[0] << 8) | header[1]);
    p->jfif_density_units = header[2];
    p->jfif_x_density = static_cast<uint16_t>((header[3] << 8) | header[4]);
    p->jfif_y_density = static_cast<uint16_t>((header[5] << 8) | header[6]);
    width = header[7];
    height = header[8];
    p->jpeg_thumbnail_width = width;
    p->jpeg_thumbnail_height = height;
  } else {
    uint8_t header[3];
    if (remaining < 3) {
      streamSkip(stream, remaining);
      return 0;
    }
    // The code is read alone because only the two accepted codes are followed by the width and
    // height bytes read below.
    if (readBytes(stream, header, 1) != 0) return 0;
    remaining -= 1;
    code = header[0];
    if (code != 0x11 && code != 0x13) {  // 0x10, a JPEG-coded thumbnail, among the others
      streamSkip(stream, remaining);
      return 0;
    }
    if (readBytes(stream, header + 1, 2) != 0) return 0;
    remaining -= 2;
    width = header[1];
    height = header[2];
    p->jpeg_thumbnail_width = width;
    p->jpeg_thumbnail_height = height;
  }

  if (isThumbnailMode(p->io_mode) && width > 0 && height > 0) {
    const bool palette = jfxx && code == 0x11;
    // A palette thumbnail carries 768 palette bytes and one index per pixel, the others three
    // bytes per pixel: 10 x 10 needs 868 or 300. Both sides are at most 255, so the product fits
    // easily.
    const int32_t needed = palette ? 768 + width * height : 3 * width * height;
    if (remaining >= needed) {  // a thumbnail shorter than its declared size is not copied
      // The one place where this method reports a failure; it is checked before any thumbnail byte
      // is read or pixel written.
      if (!pixelsHoldThumbnail(p, width, height)) return RMX_STATUS_THUMBNAIL_TOO_SMALL;
      uint8_t paletteBytes[768];
      if (palette) {
        if (readBytes(stream, paletteBytes, 768) != 0) return 0;
      }
      if (copyThumbnail(stream, p, width, height, palette ? paletteBytes : nullptr) != 0) return 0;
      remaining -= needed;
    }
  }
  streamSkip(stream, remaining);
  return 0;
}

// The outputs are written only for a matching identifier with all its fields read. Otherwise they
// keep the caller's values, so `found` has to be initialised before the call.
int32_t parseApp14(int32_t* found, uint16_t* version, uint16_t* flags0, uint16_t* flags1,
                   int32_t* transform, BYTE_STREAM* stream) {
  int32_t length = 0;
  int32_t status = streamGetWord(stream, &length);
  if (status != 0) return status;
  if (length < 2) return RMX_STATUS_DATA_ERROR;
  int32_t remaining = length - 2;
  // Twelve bytes are the five of the identifier and the seven of the fields; a shorter segment is
  // skipped whole.
  if (remaining >= 12) {
    uint8_t identifier[5];
    if ((status = readBytes(stream, identifier, 5)) != 0) return status;
    remaining -= 5;
    if (std::memcmp(identifier, "Adobe", 5) == 0) {
      uint8_t fields[7];
      if ((status = readBytes(stream, fields, 7)) != 0) return status;
      remaining -= 7;
      *version = static_cast<uint16_t>((fields[0] << 8) | fields[1]);
      *flags0 = static_cast<uint16_t>((fields[2] << 8) | fields[3]);
      *flags1 = static_cast<uint16_t>((fields[4] << 8) | fields[5]);
      *transform = fields[6];
      *found = 1;
    }
  }
  return streamSkip(stream, remaining);
}

// On entry `size` is the buffer's capacity, on return the full comment length, even when less was
// stored. A 300-byte comment with a capacity of 100 stores 100 bytes, sets 300 and returns the
// access error. No terminating zero is added.
int32_t parseComment(BYTE_STREAM* stream, char* buffer, uint16_t* size) {
  int32_t length = 0;
  int32_t status = streamGetWord(stream, &length);
  if (status != 0) return status;
  if (length < 2) return RMX_STATUS_DATA_ERROR;
  const int32_t payload = length - 2;
  if (buffer == nullptr) return streamSkip(stream, payload);
  const int32_t capacity = *size;
  const int32_t copy = payload <= capacity ? payload : capacity;
  status = readBytes(stream, reinterpret_cast<uint8_t*>(buffer), copy);
  if (status != 0) return status;
  *size = static_cast<uint16_t>(payload);
  return payload <= capacity ? 0 : RMX_STATUS_ERROR_ACCESS_TO_JPEG_COMMENT_BUFFER;
}
