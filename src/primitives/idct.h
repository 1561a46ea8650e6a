// Inverse DCT of one 8x8 block (T.81 A.3.3) at full size and reduced to 4x4,
// 2x2 and 1x1 for decoding at 1/2, 1/4 and 1/8 scale.
//
// Every transform is defined by fixed integer steps (rows first, then columns)
// and gives identical samples on every path and for every alignment. Output
// samples carry no +128 level shift and are not clamped to 0..255:
//   8x8  -512..511    4x4  -512..511    2x2  -256..255    1x1  -4096..4095
// Each reduced sample stands for a 2x2, 4x4 or 8x8 group of full-size samples and
// is computed directly from the coefficients, not by averaging full-size output.
#pragma once

#include <cstdint>

#include "primitives/primitive_types.h"

// 64 samples in raster order; destination may be source->v itself.
void idct8x8Kernel(const COEF_BLOCK* source, int16_t* destination);
// In place. -8 for a null block, else 0.
PRIMITIVE_STATUS idct8x8(COEF_BLOCK* block);
// Dequantisation (dequantiseBlockKernel) and idct8x8Kernel in one pass, the
// same samples as the two in turn; destination may be source->v itself.
void idct8x8DequantKernel(const COEF_BLOCK* source, const DEQUANT_TABLE* table,
                          int16_t* destination);

// 16 samples in raster order (entry 4y + x). Rows 4 of the coefficients are not read.
void idct8x8To4x4Kernel(const COEF_BLOCK* source, int16_t* destination);
// -8 if either pointer is null, else 0.
PRIMITIVE_STATUS idct8x8To4x4(const COEF_BLOCK* source, int16_t* destination);
// Dequantisation (dequantiseBlockKernel) and idct8x8To4x4Kernel in one pass, the
// same samples as the two in turn; the source block is left as it is.
void idct8x8To4x4DequantKernel(const COEF_BLOCK* source, const DEQUANT_TABLE* table,
                               int16_t* destination);

// 4 samples in raster order (entry 2y + x). Rows 2, 4 and 6 are not read.
void idct8x8To2x2Kernel(const COEF_BLOCK* source, int16_t* destination);
// idct8x8To4x4DequantKernel on two blocks at once (the column pass fills all
// eight lanes with both): the same samples as two calls.
void idct8x8To4x4PairDequantKernel(const COEF_BLOCK* sourceA, const DEQUANT_TABLE* tableA,
                                   const COEF_BLOCK* sourceB, const DEQUANT_TABLE* tableB,
                                   int16_t* destinationA, int16_t* destinationB);

// -8 if either pointer is null, else 0.
PRIMITIVE_STATUS idct8x8To2x2(const COEF_BLOCK* source, int16_t* destination);
// Dequantisation and idct8x8To2x2Kernel in one pass, as idct8x8To4x4DequantKernel.
void idct8x8To2x2DequantKernel(const COEF_BLOCK* source, const DEQUANT_TABLE* table,
                               int16_t* destination);
// idct8x8To2x2DequantKernel on four blocks at once (one column pass for all):
// block i's four samples at destination + 4i. The same block may be given twice.
void idct8x8To2x2QuadDequantKernel(const COEF_BLOCK* const sources[4],
                                   const DEQUANT_TABLE* const tables[4], int16_t* destination);

// Codec-side forms, in place: RMX_STATUS 0, or -24 ("Internal error") for a null
// block. A reduced result goes to the block's top-left corner at row stride 8
// (entries 0..3, 8..11, 16..19, 24..27 for 4x4; 0, 1, 8, 9 for 2x2; entry 0 for
// 1x1); the other entries keep their coefficients.
int32_t idct8x8Checked(COEF_BLOCK* block);
int32_t idct8x8To4x4Checked(COEF_BLOCK* block);
int32_t idct8x8To2x2Checked(COEF_BLOCK* block);
// Entry 0 becomes floor(DC / 8), no rounding bias.
int32_t idct8x8To1x1Checked(COEF_BLOCK* block);
