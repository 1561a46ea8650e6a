// rmxWrite after its entry checks: every encode runs through writeImage.
#pragma once

#include <cstdint>

#include "rmx.h"

// Stores the mode, points the stream at the workspace's bit state and validates the
// request (unless use_jpeg_properties is set); a failure closes a file left open and
// is returned. Until the encoder exists, a valid request ends with -8 the same way.
int32_t writeImage(CODEC_PROPERTIES* properties, int32_t mode);
