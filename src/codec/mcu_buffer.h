// The MCU buffer: the sample blocks of the one MCU (T.81 A.2) being coded, and
// the per-component views of it that the colour kernels of both directions take.
//
// The decoder fills the buffer from the scan and empties it into the caller's
// pixels; the encoder fills it from the pixels and codes it into the scan.
#pragma once

#include <cstddef>
#include <cstdint>

#include "primitives/primitive_types.h"
#include "rmx.h"

// COEF_BLOCK entries, component after component (frame order, or scan order for
// a one-component scan), each component's h x v blocks in raster order.
// `mcu_blocks` points at the first 32-byte-aligned address of `mcu_block_area`,
// which leaves room for 11 blocks.
using MCU_BUFFER = COEF_BLOCK*;
inline MCU_BUFFER mcuBuffer(JPEG_PROPERTIES* properties) {
  return reinterpret_cast<MCU_BUFFER>(properties->mcu_blocks);
}
constexpr int32_t kMcuBufferBlocks = 11;
constexpr size_t kMcuBlockAreaSize = RMX_MCU_BLOCK_AREA_SIZE;

// 3 or 4 pointers, one per component, each to that component's first 8x8 block
// of signed 16-bit samples (natural order). A component with several blocks has
// them one after another, 64 samples apart, in raster order over the MCU. Built
// on the stack by a per-MCU routine just before it calls a kernel; inside the
// 32-byte-aligned MCU buffer every plane is 16-byte aligned.
//
// MCU_PLANES is the view a decoder kernel reads; MCU_WRITE_PLANES the one an
// encoder kernel fills with level-shifted samples.
using MCU_PLANES = const int16_t* const*;
using MCU_WRITE_PLANES = int16_t* const*;

// Sample offsets of the component planes inside the MCU buffer, by sampling:
// every component 1x1; 2x1, 1x1, 1x1 (, 2x1); 2x2, 1x1, 1x1 (, 2x2).
constexpr int32_t kMcuPlaneOffsets444[4] = {0, 64, 128, 192};
constexpr int32_t kMcuPlaneOffsets422[4] = {0, 128, 192, 256};
constexpr int32_t kMcuPlaneOffsets420[4] = {0, 256, 320, 384};

// The visible part of one MCU in MCU-local pixels: columns x0..x1-1, rows
// y0..y1-1. Empty when x0 >= x1 or y0 >= y1.
struct MCU_CLIP_RECT {
  int32_t x0;
  int32_t y0;
  int32_t x1;
  int32_t y1;
};
