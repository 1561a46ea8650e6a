#include "decoder/scan/app_segment_readers.h"

#include <cstddef>
#include <cstring>

#include "codec/byte_stream.h"
#include "codec/io_mode.h"
#include "codec/marker_reader.h"

namespace {

// APP0 layouts: a 5-byte identifier ("JFIF" or "JFXX" with its zero), then the
// JFIF header (version 2, units 1, densities 2 + 2, thumbnail size 1 + 1) or the
// JFXX extension code with, for the uncompressed thumbnails, their size 1 + 1.
constexpr int32_t kApp0IdentifierSize = 5;
constexpr int32_t kJfifHeaderSize = 9;
constexpr int32_t kJfxxHeaderSize = 3;
constexpr int32_t kJfxxPaletteThumbnail = 0x11;  // 1 byte per pixel into a 256-colour palette
constexpr int32_t kJfxxRgbThumbnail = 0x13;      // 3 bytes per pixel
constexpr int32_t kPaletteSize = 3 * 256;
// The Adobe segment: "Adobe", version 2, flags 2 + 2, transform 1.
constexpr int32_t kAdobeSize = 12;

// The caller's pixels take a thumbnail only when they are 3-byte pixels at least
// as wide and as high as it: the copy writes width x height pixels at the line step.
bool pixelsHoldThumbnail(const JPEG_PROPERTIES* p, int32_t width, int32_t height) {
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
    uint8_t* row = p->pixel_buffer + static_cast<ptrdiff_t>(r) * p->pixel_line_step;
    for (int32_t c = 0; c < width; ++c) {
      uint8_t triple[3];
      int32_t status;
      if (palette != nullptr) {
        int32_t index = 0;
        status = streamGetByte(stream, &index);
        if (status == 0) std::memcpy(triple, palette + 3 * index, 3);
      } else {
        status = streamGetBytes(stream, triple, 3);
      }
      if (status != 0) return status;
      uint8_t* pixel = row + 3 * static_cast<ptrdiff_t>(c);
      pixel[0] = rgb ? triple[0] : triple[2];
      pixel[1] = triple[1];
      pixel[2] = rgb ? triple[2] : triple[0];
    }
  }
  return 0;
}

}  // namespace

int32_t parseApp0(BYTE_STREAM* stream, JPEG_PROPERTIES* p) {
  int32_t remaining = 0;
  int32_t status = readSegmentLength(stream, &remaining);
  if (status != 0) return status;
  if (remaining <= kApp0IdentifierSize - 1) return streamSkip(stream, remaining);
  uint8_t identifier[kApp0IdentifierSize];
  if ((status = streamGetBytes(stream, identifier, kApp0IdentifierSize)) != 0) return status;
  remaining -= kApp0IdentifierSize;
  const bool jfif = std::memcmp(identifier, "JFIF", kApp0IdentifierSize) == 0;
  const bool jfxx = std::memcmp(identifier, "JFXX", kApp0IdentifierSize) == 0;
  // JFIF and JFXX contents count only before the frame header.
  if ((!jfif && !jfxx) || p->no_frame_header == 0) return streamSkip(stream, remaining);

  int32_t width = 0;
  int32_t height = 0;
  int32_t code = 0;
  if (jfif) {
    uint8_t header[kJfifHeaderSize];
    if (remaining < kJfifHeaderSize) return streamSkip(stream, remaining);
    if ((status = streamGetBytes(stream, header, kJfifHeaderSize)) != 0) return status;
    remaining -= kJfifHeaderSize;
    p->jfif_found = 1;
    p->jfif_version = static_cast<uint16_t>((header[0] << 8) | header[1]);
    p->jfif_density_units = header[2];
    p->jfif_x_density = static_cast<uint16_t>((header[3] << 8) | header[4]);
    p->jfif_y_density = static_cast<uint16_t>((header[5] << 8) | header[6]);
    width = header[7];
    height = header[8];
  } else {
    uint8_t header[kJfxxHeaderSize];
    if (remaining < kJfxxHeaderSize) return streamSkip(stream, remaining);
    if ((status = streamGetBytes(stream, header, 1)) != 0) return status;
    remaining -= 1;
    code = header[0];
    // A JPEG-coded thumbnail (0x10) and unknown codes are passed over.
    if (code != kJfxxPaletteThumbnail && code != kJfxxRgbThumbnail) return streamSkip(stream, remaining);
    if ((status = streamGetBytes(stream, header + 1, 2)) != 0) return status;
    remaining -= 2;
    width = header[1];
    height = header[2];
  }
  p->jpeg_thumbnail_width = width;
  p->jpeg_thumbnail_height = height;

  if (isThumbnailMode(p->io_mode) && width > 0 && height > 0) {
    const bool palette = jfxx && code == kJfxxPaletteThumbnail;
    const int32_t needed = palette ? kPaletteSize + width * height : 3 * width * height;
    if (remaining >= needed) {  // a thumbnail shorter than its declared size is not copied
      if (!pixelsHoldThumbnail(p, width, height)) return RMX_STATUS_THUMBNAIL_TOO_SMALL;
      uint8_t paletteBytes[kPaletteSize];
      if (palette && (status = streamGetBytes(stream, paletteBytes, kPaletteSize)) != 0) return status;
      status = copyThumbnail(stream, p, width, height, palette ? paletteBytes : nullptr);
      if (status != 0) return status;
      remaining -= needed;
    }
  }
  return streamSkip(stream, remaining);
}

int32_t parseApp14(int32_t* found, uint16_t* version, uint16_t* flags0, uint16_t* flags1,
                   int32_t* transform, BYTE_STREAM* stream) {
  int32_t remaining = 0;
  int32_t status = readSegmentLength(stream, &remaining);
  if (status != 0) return status;
  if (remaining >= kAdobeSize) {
    uint8_t identifier[5];
    if ((status = streamGetBytes(stream, identifier, 5)) != 0) return status;
    remaining -= 5;
    if (std::memcmp(identifier, "Adobe", 5) == 0) {
      uint8_t fields[7];
      if ((status = streamGetBytes(stream, fields, 7)) != 0) return status;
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

int32_t parseComment(BYTE_STREAM* stream, char* buffer, uint16_t* size) {
  int32_t payload = 0;
  int32_t status = readSegmentLength(stream, &payload);
  if (status != 0) return status;
  if (buffer == nullptr) return streamSkip(stream, payload);
  const int32_t capacity = *size;
  const int32_t copy = payload <= capacity ? payload : capacity;
  status = streamGetBytes(stream, reinterpret_cast<uint8_t*>(buffer), copy);
  if (status != 0) return status;
  *size = static_cast<uint16_t>(payload);
  return payload <= capacity ? 0 : RMX_STATUS_ERROR_ACCESS_TO_JPEG_COMMENT_BUFFER;
}
