// MCU_ROUTINE_CODE: the numbers of the specialised per-MCU routines, left in the
// record's `mcu_routine_code` by the selection of either direction. Equal numbers
// mean the same pixel layout and MCU size in both directions, so the table of
// layouts below is the one both selections are keyed by.
//
// The decoder's MCU_ROUTINE, (properties, MCU column, MCU row) -> status, is
// declared with the coder workspace in rmx.h; the encoder's input routines are
// also handed the blocks they fill (MCU_INPUT_ROUTINE, encoder/mcu_input_area.h).
#pragma once

#include <cstdint>

#include "codec/mcu_buffer.h"
#include "primitives/mcu_sampling.h"
#include "rmx.h"

using MCU_ROUTINE_CODE = int32_t;
constexpr MCU_ROUTINE_CODE MCU_ROUTINE_CODE_GENERIC = 0;
constexpr MCU_ROUTINE_CODE MCU_ROUTINE_CODE_RGB_444 = 1;
constexpr MCU_ROUTINE_CODE MCU_ROUTINE_CODE_BGR_444 = 2;
constexpr MCU_ROUTINE_CODE MCU_ROUTINE_CODE_RGB_420 = 3;
constexpr MCU_ROUTINE_CODE MCU_ROUTINE_CODE_BGR_420 = 4;
constexpr MCU_ROUTINE_CODE MCU_ROUTINE_CODE_RGB_422 = 5;
constexpr MCU_ROUTINE_CODE MCU_ROUTINE_CODE_BGR_422 = 6;
constexpr MCU_ROUTINE_CODE MCU_ROUTINE_CODE_RGBA_444 = 7;
constexpr MCU_ROUTINE_CODE MCU_ROUTINE_CODE_RGBA_420 = 8;
constexpr MCU_ROUTINE_CODE MCU_ROUTINE_CODE_RGBA_422 = 9;
constexpr MCU_ROUTINE_CODE MCU_ROUTINE_CODE_CMYK_444 = 10;
constexpr MCU_ROUTINE_CODE MCU_ROUTINE_CODE_CMYK_420 = 11;
constexpr MCU_ROUTINE_CODE MCU_ROUTINE_CODE_CMYK_422 = 12;
constexpr MCU_ROUTINE_CODE MCU_ROUTINE_CODE_PLAIN3_ALPHA_444 = 13;
constexpr MCU_ROUTINE_CODE MCU_ROUTINE_CODE_PLAIN4_444 = 14;
constexpr MCU_ROUTINE_CODE MCU_ROUTINE_CODE_PLAIN3_444 = 15;
constexpr MCU_ROUTINE_CODE MCU_ROUTINE_CODE_PLAIN3_420 = 16;
constexpr MCU_ROUTINE_CODE MCU_ROUTINE_CODE_PLAIN3_422 = 17;
constexpr MCU_ROUTINE_CODE MCU_ROUTINE_CODE_YCBYCR_422_IN = 18;
constexpr MCU_ROUTINE_CODE MCU_ROUTINE_CODE_YCBYCR_422_OUT = 19;
constexpr MCU_ROUTINE_CODE MCU_ROUTINE_CODE_GRAY_IN = 20;
constexpr MCU_ROUTINE_CODE kMcuRoutineCodeCount = 21;

// The component planes of an MCU of a specialised layout inside the MCU buffer.
constexpr const int32_t* mcuPlaneOffsets(MCU_SAMPLING s) {
  return s == MCU_SAMPLING::k444 ? kMcuPlaneOffsets444
                                 : (s == MCU_SAMPLING::k422 ? kMcuPlaneOffsets422 : kMcuPlaneOffsets420);
}

// Results of a per-MCU routine (an MCU_ROUTINE or MCU_INPUT_ROUTINE returns them
// as its int32_t): the MCU is done (written, or nothing of it is visible), or it
// lies wholly outside the region being read and nothing is written. A code
// space of their own, not RMX_STATUS codes, though -8 for a missed MCU is the
// number the routine type has always returned. No caller stops on either, and a
// primitive's status inside a routine is never passed on as its result.
enum MCU_ROUTINE_RESULT : int32_t {
  MCU_ROUTINE_DONE = 0,
  MCU_ROUTINE_OUTSIDE_REGION = -8,
};

// Which directions have a specialised routine for a code.
constexpr int32_t MCU_ROUTINE_DECODER = 1;
constexpr int32_t MCU_ROUTINE_ENCODER = 2;

// The layout one code stands for.
struct MCU_ROUTINE_LAYOUT {
  MCU_ROUTINE_CODE code;
  int32_t jpeg_components;  // components of the frame
  MCU_SAMPLING sampling;
  int32_t pixel_channels;   // bytes per pixel
  int32_t pixel_color;      // RMX_COLOR_* of the pixels, as the caller names them
  int32_t converted_from;   // RMX_COLOR_YCBCR or RMX_COLOR_YCCK: converted; 0: samples as they are
  int32_t directions;       // MCU_ROUTINE_DECODER | MCU_ROUTINE_ENCODER
};

// The layout of a specialised code; null for MCU_ROUTINE_CODE_GENERIC and for
// numbers that are no code.
const MCU_ROUTINE_LAYOUT* mcuRoutineLayout(MCU_ROUTINE_CODE code);
