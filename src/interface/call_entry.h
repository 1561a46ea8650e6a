// The checks rmxRead and rmxWrite make before anything else, so a call that cannot
// be served has no side effect at all.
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
