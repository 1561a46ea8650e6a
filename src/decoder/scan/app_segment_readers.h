// Readers of the segments that describe an image without coding it: APP0 (JFIF
// and JFXX, with the thumbnail), APP14 (Adobe) and COM.
#pragma once

#include <cstdint>

#include "rmx.h"

// JFIF / JFXX header; in the thumbnail read modes also copies the thumbnail into
// the caller's pixels. 0, -21 (length below 2), -26 when the pixels cannot hold
// the thumbnail, or a stream error. Foreign APP0 segments, and JFIF ones too short
// for what they declare, are skipped as far as their length says.
int32_t parseApp0(BYTE_STREAM* stream, JPEG_PROPERTIES* properties);
// Adobe segment: 0, -21 (length below 2) or a stream error.
int32_t parseApp14(int32_t* found, uint16_t* version, uint16_t* flags0, uint16_t* flags1,
                   int32_t* transform, BYTE_STREAM* stream);
// COM payload into `buffer` of `*size` bytes; `*size` becomes the payload length.
// 0, -21, -30 (payload longer than the buffer; its first bytes are copied) or a
// stream error.
int32_t parseComment(BYTE_STREAM* stream, char* buffer, uint16_t* size);
