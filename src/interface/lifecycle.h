// rmxInit and rmxFree: the defaults of a record and the blocks it owns.
#pragma once

#include <cstdint>

#include "rmx.h"

// Every heap block of the library is aligned to this.
constexpr size_t kBlockAlignment = 16;
// Entries of the component array that rmxInit allocates.
constexpr int32_t kInitialComponentCount = 4;

// The frame as rmxInit leaves it, on an array of at least kInitialComponentCount
// entries: no geometry, four components without sampling factors, on
// quantisation tables 0, 1, 1, 1. A read that starts afresh describes no frame
// before it reads one.
void describeNoFrame(FRAME_HEADER* frame);

// Writes every default and allocates the workspace, its coder-state buffer, the eight
// Huffman table buffers and the component array: 0, -5 (nothing allocated by this
// call is left behind), or -8 for a null record.
int32_t initProperties(CODEC_PROPERTIES* properties);
// Closes a file left open and releases every block hung on the record; a second call
// does nothing and returns 0. 0; -9 when the close failed (the handle is dropped and
// every block released all the same); -8 when the frame's component count is above
// 255 (every block released all the same) or the record is null.
int32_t freeProperties(CODEC_PROPERTIES* properties);
