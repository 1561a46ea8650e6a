// What rmxRead does once the call entry checks have passed: validation, the
// tables a mode needs, the file, the copies of the public fields, the byte
// stream, the decode, and the image description handed back.
#pragma once

#include <cstdint>

#include "rmx.h"

// Returns 0, 1 (interrupted), 2 (region delivered) or the first error.
int32_t runReadDriver(CODEC_PROPERTIES* properties, int32_t mode);

// The subsampling code of a frame's sampling factors (RMX_SUBSAMPLING).
int32_t subsamplingCodeOfFrame(const FRAME_HEADER* frame);
