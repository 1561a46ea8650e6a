// Validation of a request before any work: mode, pixel buffer, JPEG source or
// target, JPEG description, the pixel / JPEG colour pairs each direction supports.
#pragma once

#include <cstdint>

#include "codec/io_mode.h"
#include "rmx.h"

// 0 when the request in the public fields (with io_mode, spare_switch, raw_planes and
// smooth_upsampling of the working record) is acceptable, else the first failure:
// -8, -3 or -27. Changes nothing.
int32_t validateProperties(const CODEC_PROPERTIES* properties);

// Bytes from one pixel row to the next as the drivers compute it from the public
// fields: pixel_width x pixel_channels + pixel_row_pad (2 x pixel_width + pad for a
// write of packed Y Cb Y Cr pixels), negated for a bottom-up buffer (negative
// pixel_height). Computed in 64 bits; validation refuses a step that does not fit
// in 32.
int64_t pixelLineStep(const CODEC_PROPERTIES* properties, bool writing);

