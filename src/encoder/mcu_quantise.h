// The step between the input and the entropy coders: the blocks of one MCU made
// quantised coefficients. Both write paths share it: the sequential scan encoder
// takes it block by block and codes each block while it is hot; the progressive
// body takes it MCU by MCU into the whole-image coefficient buffer.
//
// A block comes from the MCU buffer, which the per-MCU input routine filled with
// level-shifted samples, or from the caller's raw planes: samples (shifted,
// transformed and quantised like pixels) or quantised coefficients (taken as
// they are).
#pragma once

#include <cstdint>

#include "primitives/primitive_types.h"
#include "rmx.h"

enum BLOCK_SOURCE : int32_t {
  BLOCK_SOURCE_PIXELS = 0,            // the input routine's samples in the MCU buffer
  BLOCK_SOURCE_RAW_SAMPLES = 1,       // caller planes of samples 0..255
  BLOCK_SOURCE_RAW_COEFFICIENTS = 2,  // caller planes of quantised coefficients
};

// Where one frame component's blocks come from, looked up once per image.
struct COMPONENT_INPUT {
  int32_t blocks_wide;  // H
  int32_t blocks_high;  // V
  const QUANT_RECIP_TABLE* quantiser;
  const int16_t* plane;  // raw planes only
  int64_t plane_width;   // values per plane row
};

// The source of this write's blocks.
BLOCK_SOURCE blockSource(const JPEG_PROPERTIES* properties);

// Component `frameIndex` of the frame with sampling h x v. 0; -24 when its
// quantiser was never built; -8 for raw input without its plane.
int32_t describeComponentInput(const JPEG_PROPERTIES* properties, int32_t frameIndex, int32_t h, int32_t v,
                               COMPONENT_INPUT* input);

// Block (h, v) of component `c` in MCU (column, row) as quantised coefficients
// in `out`. For pixels `samples` is the block the input routine filled (it may
// be `out` itself); raw planes are read straight into `out`. False for a raw
// sample outside 0..255 (the block is then not transformed).
bool quantiseBlock(const COMPONENT_INPUT& c, BLOCK_SOURCE source, int32_t column, int32_t row, int32_t h,
                   int32_t v, const COEF_BLOCK* samples, COEF_BLOCK* out);

// Every block of MCU (column, row) into `out`, component after component: the
// input routine first (pixels, into the MCU buffer), then quantiseBlock on
// each. 0, or -8 for a raw sample outside 0..255.
int32_t quantiseMcu(JPEG_PROPERTIES* properties, const COMPONENT_INPUT* inputs, int32_t componentCount,
                    BLOCK_SOURCE source, int32_t column, int32_t row, COEF_BLOCK* out);
