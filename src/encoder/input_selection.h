// The choice, once per image before the first MCU is gathered, of the per-MCU
// routine that turns the caller's pixels into one MCU of level-shifted blocks.
#pragma once

#include <cstdint>

#include "codec/mcu_routine_code.h"
#include "encoder/mcu_input_area.h"
#include "rmx.h"

// Chooses the input routine for the frame and pixel description into *routine
// and leaves the number of its layout in `mcu_routine_code` (0 for a generic
// routine). Reads the `color_conversion` and `resampling` flags as the write set
// them up. Returns:
//  0   a routine is chosen, or raw planes replace the pixels (then none is
//      needed and *routine is null);
//  -14 conversion and resampling with a component count outside 1..255;
//  -8  no routine serves this layout yet, or the record cannot be gathered
//      safely (a frame the MCU buffer cannot hold, bytes outside the pixel,
//      packed pixels in anything but their own 4:2:2 frame, decoder state
//      left in `non_interleaved_scan`).
// On every failure *routine is null.
int32_t selectMcuInputRoutine(JPEG_PROPERTIES* properties, MCU_INPUT_ROUTINE* routine);
