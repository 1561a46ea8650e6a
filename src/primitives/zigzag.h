// ZIGZAG_ORDER: the zig-zag sequence of T.81 figure A.6 in the forms the block
// primitives read, and the reordering of a zig-zag array into natural order.
//
// Z(p) names the natural index (8 * row + column) of zig-zag position p.
#pragma once

#include <cstdint>

#include "primitives/primitive_types.h"

// Z(p) as bytes, 64 entries.
extern const uint8_t kZigzagBytes[64];
// Z(p) as 32-bit values followed by 8 guard entries of 63 (positions 64..71),
// so a run that overshoots position 63 by up to 8 lands on a harmless index.
extern const int32_t kZigzag32[72];
// Inverse: for natural index i the zig-zag position p with Z(p) = i.
extern const int32_t kZigzagInverse[64];
// Reversed: 8 guard bytes of 63, then Z(63 - j) for j = 0..63. Every guard names
// a coefficient inside the block (index 63), never one past it.
extern const uint8_t kZigzagReversedPadded[72];
// Reversed byte offsets 2 * Z(63 - j): 8 bytes of 126 first, then the 64 offsets.
extern const uint8_t kZigzagReversedOffsetsLeadPad[72];
// Reversed byte offsets 2 * Z(63 - j): the 64 offsets, then 8 guard bytes of 126,
// the offset of coefficient 63 (an aligned entry inside the block).
extern const uint8_t kZigzagReversedOffsetsTailPad[72];

// destination[i] = source[p] for natural index i with Z(p) = i, i = 0..63.
// source and destination must not overlap. Returns -8 if either is null, else 0.
PRIMITIVE_STATUS zigzagToNatural(const int16_t* source, int16_t* destination);
// The same without checks.
void zigzagToNaturalKernel(const int16_t* source, int16_t* destination);
