// Packed Y0 Cb Y1 Cr pixels (2 bytes a pixel, each horizontal pair sharing one Cb
// and one Cr byte) to level-shifted 4:2:2 sample blocks, one 16x8 MCU at a time.
//
// Row r of the tile is the 32 bytes at tile + r * pitch: Y(2k), Cb(k), Y(2k + 1),
// Cr(k) for k = 0..7. Y goes to two blocks (pixels 0..7, 8..15), Cb and Cr to one
// block each; every sample is its byte less 128 (no averaging).
//
// Entry: -8 for a null tile or planes array, -14 for pitch <= 0, then -8 for a
// null plane 0, 1, 2; nothing is written on failure. No scalar path.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/mcu_buffer.h"
#include "primitives/primitive_types.h"

PRIMITIVE_STATUS unpackYcbycrToMcu422(const uint8_t* tile, int32_t pitch, MCU_WRITE_PLANES planes);

// Unchecked SSE2 kernel: the three planes valid, any alignment. Rows are `pitch`
// bytes apart; a negative pitch walks up through memory.
void unpackYcbycrToMcu422Simd(const uint8_t* tile, ptrdiff_t pitch, MCU_WRITE_PLANES planes);
