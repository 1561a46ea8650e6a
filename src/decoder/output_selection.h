// The choice, once per frame and again at each scan header, of the per-MCU
// routine that turns an MCU of samples into the caller's pixels.
#pragma once

#include <cstdint>

#include "codec/mcu_routine_code.h"

// Recomputes the colour-conversion and resampling flags, the largest sampling
// factors, the MCU size and counts, then installs the routine for the frame,
// scan and pixel description as `decoder_mcu_routine` with its number in
// `mcu_routine_code`. Returns 0, -14 for a component count outside 1..255, or
// -8 when no routine delivers this layout correctly (then the routine slot is
// cleared, so nothing from an earlier image can run). With raw planes set no
// routine is needed and none is installed.
int32_t selectMcuOutputRoutine(JPEG_PROPERTIES* properties);

// The specialised routines by MCU_ROUTINE_CODE (null where none is built),
// and the grey routine, which has code 0.
MCU_ROUTINE fastOutputRoutine(MCU_ROUTINE_CODE code);
MCU_ROUTINE greyOutputRoutine();
// Grey into 3-byte pixels (the sample repeated in each byte).
MCU_ROUTINE greyToThreeOutputRoutine();
