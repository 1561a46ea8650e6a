// Fast output of 1/8-size reads for the layouts where it pays: 4:2:2 and 4:4:4
// YCbCr and grey images into 3-byte R,G,B / B,G,R and 1-byte grey pixels, and
// the luma of 4:2:0 into grey (4:2:0 into colour: reduced_output.h).
//
// At 1/8 every block is one pixel, its DC coefficient over 8, so the sink only
// dequantises the DC of the blocks shown (the scan decoder still decodes every
// code to stay in step) and these routines store the few pixels of each MCU
// directly. The routines give exactly the bytes of the generic reduced stores
// with the in-place conversion.
#pragma once

#include <cstdint>

#include "codec/frame_grid.h"
#include "codec/mcu_buffer.h"
#include "codec/scan_record.h"
#include "primitives/primitive_types.h"

// What the chroma blocks of a fast 1/8 read need (the output sink's table
// pairs each routine with it).
enum class EIGHTH_CHROMA : int32_t {
  kNone,  // not shown (luma into grey pixels)
  kDc,    // one sample each, from the DC coefficient (4:2:2, 4:4:4)
};

// One block's 1/8 sample from its quantised DC coefficient: the dequantised DC
// over 8, rounded down, as the 1x1 transform gives it.
inline int16_t eighthSample(int16_t dc, int16_t quant) {
  return static_cast<int16_t>(static_cast<int16_t>(dc * quant) >> 3);
}

// MCU_ROUTINEs over an MCU buffer whose blocks shown hold their 1/8 sample in
// entry 0.
int32_t writeEighthYcc422ToBgr(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow);
int32_t writeEighthYcc422ToRgb(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow);
int32_t writeEighthYcc444ToBgr(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow);
int32_t writeEighthYcc444ToRgb(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow);
int32_t writeEighthLuma420(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow);
int32_t writeEighthLuma422(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow);
int32_t writeEighthGrey(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow);
int32_t writeEighthGreyToThree(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow);
