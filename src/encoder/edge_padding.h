// Completion of an MCU tile at the right and bottom image edges: the tile's
// top-left w x h part holds the visible pixels; every unit right of column w - 1
// repeats that row's last visible unit and every row below h - 1 repeats row
// h - 1, so a partial MCU codes as if the image went on with its border.
//
// The copying forms read the visible part from the caller's rows (source step
// apart, top-down) and complete it in the tile; the in-place forms complete a
// tile whose visible part is already there. Sizes are REGION_SIZEs {w, h} and
// {W, H}; the 1-byte forms take the padded width alone and always pad to 8
// rows. A visible size below 1, a negative padded size, a negative source step
// or a null source changes nothing; callers pass 1 <= w <= W and 1 <= h <= H.
#pragma once

#include <cstdint>

#include "primitives/primitive_types.h"

void copyAndPadC1(const uint8_t* source, int32_t source_step, REGION_SIZE visible, uint8_t* destination,
                  int32_t destination_step, int32_t padded_width);
void copyAndPadC3(const uint8_t* source, int32_t source_step, REGION_SIZE visible, uint8_t* destination,
                  int32_t destination_step, REGION_SIZE padded);
void copyAndPadC4(const uint8_t* source, int32_t source_step, REGION_SIZE visible, uint8_t* destination,
                  int32_t destination_step, REGION_SIZE padded);
void padInPlaceC1(uint8_t* tile, int32_t step, REGION_SIZE visible, int32_t padded_width);
void padInPlaceC3(uint8_t* tile, int32_t step, REGION_SIZE visible, REGION_SIZE padded);
void padInPlaceC4(uint8_t* tile, int32_t step, REGION_SIZE visible, REGION_SIZE padded);
