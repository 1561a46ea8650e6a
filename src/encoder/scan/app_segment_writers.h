// Writers of the segments that describe an image without coding it: APP0 (JFIF),
// APP14 (Adobe) and COM. Same conventions as segment_writers.h.
#pragma once

#include <cstdint>

#include "rmx.h"

// JFIF header; with thumbnail pixels (R, G, B per pixel) their 3 x width x height
// bytes follow and the length grows by as much.
int32_t writeJfifApp0(uint16_t version, uint8_t density_units, uint16_t x_density, uint16_t y_density,
                      const uint8_t* thumbnail, uint8_t thumbnail_width, uint8_t thumbnail_height,
                      BYTE_STREAM* stream);
// Adobe colour-transform segment. The argument order differs from the field order
// of the segment (version, flags0, flags1, transform).
int32_t writeAdobeApp14(uint16_t version, uint8_t transform, uint16_t flags0, uint16_t flags1,
                        BYTE_STREAM* stream);
// A null text or a length of 0 writes nothing; a longer text than 65531 bytes
// loses its tail. The bytes go out unchanged, a final zero byte included.
int32_t writeComment(const uint8_t* text, int32_t length, BYTE_STREAM* stream);
