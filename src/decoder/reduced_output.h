// Fast output of 1/2- and 1/4-size reads for the layouts where it pays: 4:2:0,
// 4:2:2 and 4:4:4 YCbCr into 3-byte R,G,B / B,G,R and 4-byte R,G,B,255 pixels,
// their luma into 1-byte grey, and grey images into 1- and 3-byte pixels; and
// of 1/8-size reads of 4:2:0 into 3-byte colour pixels, whose 2x2 chroma
// samples need the transform (the other 1/8 reads: eighth_output.h).
//
// A reduced MCU is small (2x2 to 8x8 pixels), so going through the generic
// stores (staging plane per component, a conversion call per short row) costs
// more than the transforms. These routines take the MCU's quantised blocks as
// the Huffman decoder left them, dequantise and transform each at the read's
// scale, convert Y, Cb, Cr with the in-place formula eight pixels at a time in
// registers and store the pixels: a whole MCU straight into the caller's rows
// (either direction), a clipped one through a small tile. The bytes are those
// of the generic reduced stores followed by the in-place conversion.
#pragma once

#include <cstdint>

#include "codec/mcu_buffer.h"
#include "codec/scan_record.h"
#include "primitives/mcu_sampling.h"
#include "primitives/primitive_types.h"

// One MCU of quantised blocks in scan order; `dequants` holds each block's
// dequantisation table. MCU_ROUTINE_OUTSIDE_REGION when the MCU misses the
// region (nothing written), else MCU_ROUTINE_DONE.
using REDUCED_MCU_ROUTINE = int32_t (*)(JPEG_PROPERTIES* properties, const COEF_BLOCK* quantised,
                                        const DEQUANT_TABLE* const* dequants, int32_t mcuColumn,
                                        int32_t mcuRow);

struct REDUCED_OUTPUT {
  REDUCED_MCU_ROUTINE routine;  // null: the read goes through the generic reduced stores
  // MCUs (column, row) and (column + 1, row), their blocks one MCU after the
  // other, both with `dequants`: the bytes of two calls of `routine`, for the
  // layouts with one-block MCUs (4:4:4, grey) and for 4:2:0 at 1/8, whose
  // pixels are converted and stored two MCUs at a time. Null for the others.
  REDUCED_MCU_ROUTINE pair;
};

// The pixel formats the fast reduced and 1/8 routines store: one grey byte
// (luma, or a grey image), a grey image's sample in three bytes, R,G,B, B,G,R,
// or R,G,B,255 converted from Y, Cb, Cr.
enum class OUTPUT_PIXELS : int32_t { kGrey, kGreyToThree, kRgb, kBgr, kRgbx, kOther };

// The routines of a 1/2 or 1/4 read of MCUs of `components` (3: Y, Cb, Cr with
// chroma 1x1 and luma of `sampling`; 1: grey) into `pixels`, and of a 1/8 read
// of 4:2:0 into R,G,B or B,G,R; null routines for any other scale or format.
REDUCED_OUTPUT reducedRoutines(MCU_SAMPLING sampling, int32_t components, OUTPUT_PIXELS pixels, int32_t scale);
