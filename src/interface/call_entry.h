// What rmxRead and rmxWrite both do on entry: the checks made before anything
// else, so a call that cannot be served has no side effect at all, and the copy
// of the public fields into the working record.
#pragma once

#include <cstdint>

#include "rmx.h"

enum CALL_DIRECTION : int32_t {
  CALL_DIRECTION_READ = 0,
  CALL_DIRECTION_WRITE = 1,
};

// -8 for a null record, a record without its workspace (never initialised, or
// released by rmxFree), or a mode of the other direction (a write mode handed to
// rmxRead, a read mode to rmxWrite); else 0. Modes outside 0..21 are left to
// validation, which refuses them after storing the mode.
int32_t checkCallEntry(const CODEC_PROPERTIES* properties, int32_t mode, CALL_DIRECTION direction);

// Copies the caller's public fields into the working record: the pixel buffer
// and its layout, the JPEG file name or buffer, the JPEG colour and the
// conversion wishes; a write also the JPEG size, component count and
// subsampling, which a read takes from the frame instead. The thumbnail size is
// never copied.
void copyPublicFieldsIn(const CODEC_PROPERTIES* properties, JPEG_PROPERTIES* working, CALL_DIRECTION direction);
