// Forward DCT of one 8x8 block (T.81 A.3.3) in fixed-point integer steps,
// columns first, then rows. Input: level-shifted samples (normally -128..127) in
// raster order; output: coefficients in natural order in the scaling of T.81
// (a constant block of value a gives DC = 8a and no AC). Every 16-bit input is
// transformed; past magnitudes of 1023 the 16-bit shifts lose high bits.
#pragma once

#include <cstdint>

#include "primitives/primitive_types.h"
#include "primitives/quantise.h"

// Any alignment; destination may be source->v itself.
void fdct8x8Kernel(const COEF_BLOCK* source, int16_t* destination);
// fdct8x8Kernel then quantiseBlockKernel in one pass, the rows quantised while
// they are in registers: the same coefficients. Destination may be source.
// Returns the coefficients that are not zero, bit i for natural index i.
uint64_t fdctQuantise8x8Kernel(const COEF_BLOCK* source, const QUANT_RECIP_TABLE* table,
                           COEF_BLOCK* destination);
// fdctQuantise8x8Kernel with reciprocals from scaleQuantRecipTable, for blocks
// of level-shifted 8-bit samples (-128..128), whose coefficients stay far below
// 4096 in magnitude: there it gives the same coefficients and mask.
uint64_t fdctQuantiseScaled8x8Kernel(const COEF_BLOCK* source, const QUANT_SCALED_RECIP_TABLE* table,
                                     COEF_BLOCK* destination);
// In place. -8 for a null block, else 0.
PRIMITIVE_STATUS fdct8x8(COEF_BLOCK* block);
// Codec-side form: RMX_STATUS 0, or -24 ("Internal error") for a null block.
int32_t fdct8x8Checked(COEF_BLOCK* block);
