// The input side as the MCU walk meets it: where the blocks of each MCU come
// from, chosen once per scan and kept with the scan's plan
// (encoder/scan/scan_plan.h).
//
// An MCU comes from the caller's pixels, through the input routine the write
// chose (input_selection.h), or from the caller's raw planes: samples, shifted
// here by -128 as the input routines shift pixels, or quantised coefficients,
// taken as they are. Whichever it is, the walk names the destination, and the
// MCU's blocks land there component after component, each component's blocks in
// raster order over the MCU.
#pragma once

#include <cstdint>

#include "codec/scan_record.h"
#include "encoder/mcu_input_area.h"
#include "primitives/primitive_types.h"
#include "rmx.h"

enum BLOCK_SOURCE : int32_t {
  BLOCK_SOURCE_PIXELS = 0,            // the caller's pixels through the input routine
  BLOCK_SOURCE_RAW_SAMPLES = 1,       // caller planes of samples 0..255
  BLOCK_SOURCE_RAW_COEFFICIENTS = 2,  // caller planes of quantised coefficients
};

// One component of the MCUs, and where its blocks lie in a raw plane.
struct SOURCE_COMPONENT {
  int32_t blocks_wide;   // H
  int32_t blocks_high;   // V
  const int16_t* plane;  // raw planes only
  int64_t plane_width;   // values per plane row
};

struct MCU_SOURCE {
  BLOCK_SOURCE kind;
  MCU_INPUT_ROUTINE routine;  // pixels: the input routine of the write
  int32_t component_count;
  int32_t blocks_per_mcu;
  SOURCE_COMPONENT components[kMaxScanComponents];
};

// The source of this write's MCUs, its components still to be added: 0, or -8
// for pixels without an input routine.
int32_t selectMcuSource(const JPEG_PROPERTIES* properties, MCU_INPUT_ROUTINE routine, MCU_SOURCE* source);
// Adds frame component `frameIndex`, h x v blocks an MCU (at most
// kMaxScanComponents are added): 0, or -8 for raw input without its plane.
int32_t addSourceComponent(const JPEG_PROPERTIES* properties, int32_t frameIndex, int32_t h, int32_t v,
                           MCU_SOURCE* source);

// Whether the blocks the source gives are quantised coefficients rather than
// samples to transform and quantise.
inline bool givesCoefficients(const MCU_SOURCE& source) { return source.kind == BLOCK_SOURCE_RAW_COEFFICIENTS; }

// The blocks of MCU (column, row) from the raw planes, as takeMcu gives them.
int32_t takeRawMcu(const MCU_SOURCE& source, int32_t column, int32_t row, COEF_BLOCK* blocks);

// MCU (column, row) into `blocks` (16-byte aligned). Returns how many of its
// blocks hold what the source gives: all of them, or, from raw samples, those
// before the first block with a sample outside 0..255. kPixels says whether the
// source is the pixels, settled once for a walk so that no MCU tests it again.
template <bool kPixels>
inline int32_t takeMcu(JPEG_PROPERTIES* properties, const MCU_SOURCE& source, int32_t column, int32_t row,
                       COEF_BLOCK* blocks) {
  if constexpr (kPixels) {
    source.routine(properties, column, row, blocks->v);
    return source.blocks_per_mcu;
  } else {
    return takeRawMcu(source, column, row, blocks);
  }
}
