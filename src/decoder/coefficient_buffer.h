// The whole-image coefficient buffer of progressive decoding (T.81 G.1): the
// quantised coefficients of every block, filled scan by scan and output once the
// image is complete. The layout and its accessors are the codec layer's
// (codec/coefficient_buffer.h); this adds the decoder's start of an image.
//
// Values stay quantised; dequantisation happens at output. The part an image
// uses is zeroed when the image's first progressive scan begins.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/coefficient_buffer.h"
#include "codec/record_blocks.h"
#include "codec/scan_record.h"
#include "rmx.h"

// Makes `properties->coefficient_buffer` ready for the frame just read: the
// geometry recorded, every coefficient uncoded, every block zero. Reuses the
// buffer when it is large enough, else replaces it. 0, -5 when the size passes
// the cap or the heap refuses, -29 for a frame the buffer cannot serve (more
// than 4 components or 10 blocks per MCU).
int32_t prepareCoefficientBuffer(JPEG_PROPERTIES* properties);
