// What rmxWrite does once the call entry checks have passed: validation, the
// file, the copies of the public fields, the tables, the frame and its MCU
// geometry, then the encoder's header and body, and the byte count handed back.
#pragma once

#include <cstdint>

#include "rmx.h"

// Returns 0, 1 (stopped after one MCU on request; the next call with the same
// mode goes on) or the first error. Every error closes a file left open.
int32_t writeImage(CODEC_PROPERTIES* properties, int32_t mode);
