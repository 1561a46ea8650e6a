/*
 * Writes the APP0, APP14 and COM segments field by field through a SEGMENT_OUT over the caller's
 * stream. Each length is computed before its fields, and the status the SEGMENT_OUT holds at the
 * end is the result.
 */
#include "encoder/scan/app_segment_writers.h"

#include "encoder/scan/segment_out.h"

namespace {

constexpr uint8_t kJfifIdentifier[5] = {'J', 'F', 'I', 'F', 0};
constexpr uint8_t kAdobeIdentifier[5] = {'A', 'd', 'o', 'b', 'e'};
constexpr int32_t kMaxCommentBytes = 65531;

}  // namespace

// JFIF 1.02 APP0 header.
int32_t writeJfifApp0(uint16_t version, uint8_t density_units, uint16_t x_density, uint16_t y_density,
                      const uint8_t* thumbnail, uint8_t thumbnail_width, uint8_t thumbnail_height,
                      BYTE_STREAM* stream) {
  // Without pixels both sizes become 0, so the header never announces a thumbnail that does not
  // follow.
  const int32_t width = thumbnail != nullptr ? thumbnail_width : 0;
  const int32_t height = thumbnail != nullptr ? thumbnail_height : 0;
  const int32_t pixelBytes = 3 * width * height;
  SEGMENT_OUT out{stream};
  out.marker(MARKER_APP0);
  // 16 = length 2, identifier 5, version 2, units 1, densities 4, thumbnail sizes 2. A 10 x 10
  // thumbnail makes it 316.
  out.word(16 + pixelBytes);
  out.bytes(kJfifIdentifier, 5);
  out.word(version);
  out.byte(density_units);
  out.word(x_density);
  out.word(y_density);
  out.byte(width);
  out.byte(height);
  if (pixelBytes > 0) out.bytes(thumbnail, pixelBytes);
  return out.status;
}

int32_t writeAdobeApp14(uint16_t version, uint8_t transform, uint16_t flags0, uint16_t flags1,
                        BYTE_STREAM* stream) {
  SEGMENT_OUT out{stream};
  out.marker(MARKER_APP14);
  // 14 = length 2, identifier 5, version and flags 6, transform 1.
  out.word(14);
  out.bytes(kAdobeIdentifier, 5);
  out.word(version);
  out.word(flags0);
  out.word(flags1);
  out.byte(transform);
  return out.status;
}

int32_t writeComment(const uint8_t* text, int32_t length, BYTE_STREAM* stream) {
  if (text == nullptr || length <= 0) return RMX_STATUS_SUCCESS;
  const int32_t n = length < kMaxCommentBytes ? length : kMaxCommentBytes;
  SEGMENT_OUT out{stream};
  out.marker(MARKER_COM);
  // The length field counts its own two bytes, so it reaches at most 65533.
  out.word(n + 2);
  out.bytes(text, n);
  return out.status;
}
