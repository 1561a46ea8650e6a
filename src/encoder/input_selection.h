// Placeholder until the input routine selection lands: declares its entry.
#pragma once

#include <cstdint>

#include "rmx.h"

// Chooses the per-MCU input routine for this write: 0 or -14.
int32_t selectMcuInputRoutine(JPEG_PROPERTIES* properties);
