// What a decoder does to a block of quantised coefficients before its MCU is
// output: dequantise and transform it at the read's scale, straight from the
// quantised block into the MCU buffer. Shared by the sequential scan decoder and
// the output of progressive images from their coefficient buffer.
#pragma once

#include <cstdint>
#include <cstring>

#include "decoder/eighth_output.h"
#include "primitives/idct.h"
#include "primitives/primitive_types.h"

enum BLOCK_WORK : int32_t {
  BLOCK_WORK_FULL,      // dequantise and transform at full size, in one pass
  BLOCK_WORK_HALF,      // dequantise and the 4x4 transform, into the block's corner
  BLOCK_WORK_QUARTER,   // dequantise and the 2x2 transform, into the block's corner
  BLOCK_WORK_EIGHTH,    // the 1/8 sample from the DC coefficient alone
  BLOCK_WORK_NONE,      // decoded to stay in step; not shown
};

// The work for a block of a reduced read: the transform of the read's scale,
// one size larger for one-block components of an image mixing 1x1 and 2x2.
inline BLOCK_WORK reducedBlockWork(int32_t scale, bool larger) {
  switch (scale) {
    case 2:
      return larger ? BLOCK_WORK_FULL : BLOCK_WORK_HALF;
    case 4:
      return larger ? BLOCK_WORK_HALF : BLOCK_WORK_QUARTER;
    default:
      return larger ? BLOCK_WORK_QUARTER : BLOCK_WORK_EIGHTH;
  }
}

// The work for a block of a fast 1/8 read (eighth_output.h): the luma blocks'
// samples, the chroma blocks' as the routine wants them.
inline BLOCK_WORK eighthBlockWork(EighthChroma chroma, bool luma) {
  if (luma) return BLOCK_WORK_EIGHTH;
  switch (chroma) {
    case EighthChroma::kTwoByTwo:
      return BLOCK_WORK_QUARTER;
    case EighthChroma::kDc:
      return BLOCK_WORK_EIGHTH;
    default:
      return BLOCK_WORK_NONE;
  }
}

// The quantised block `source` transformed into `block` (the same block, or
// the MCU buffer's).
inline void transformBlock(BLOCK_WORK work, const COEF_BLOCK* source, const DEQUANT_TABLE* dequant,
                           COEF_BLOCK* block) {
  if (work == BLOCK_WORK_FULL) {
    idct8x8DequantKernel(source, dequant, block->v);
    return;
  }
  if (work == BLOCK_WORK_EIGHTH) {
    block->v[0] = eighthSample(source->v[0], dequant->v[0]);
    return;
  }
  // The reduced results go to the block's corner; the reduced stores read
  // nothing else of it.
  switch (work) {
    case BLOCK_WORK_HALF: {
      alignas(16) int16_t samples[16];
      idct8x8To4x4DequantKernel(source, dequant, samples);
      for (int32_t y = 0; y < 4; ++y) std::memcpy(block->v + 8 * y, samples + 4 * y, 8);
      break;
    }
    case BLOCK_WORK_QUARTER: {
      alignas(16) int16_t samples[4];
      idct8x8To2x2DequantKernel(source, dequant, samples);
      std::memcpy(block->v, samples, 4);
      std::memcpy(block->v + 8, samples + 2, 4);
      break;
    }
    default:
      break;
  }
}
