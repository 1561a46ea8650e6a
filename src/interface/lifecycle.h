// rmxInit and rmxFree: the defaults of a record and the blocks it owns; and
// what a call that does not continue the one before drops of what earlier calls
// left, so that it runs as on a record just initialised.
#pragma once

#include <cstdint>

#include "interface/call_entry.h"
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

// Drops what earlier calls left for a call of `mode` that starts afresh: the
// file left open (closed), the scan, the rows of the resume table, the call
// kept and the decoder's state of the image; and the tables this call may not
// use. A read keeps the decoder tables a tables read left, unless it is itself
// a tables read; a write keeps the quantisers and code tables a write header
// built for the abbreviated writes that follow it. Either drops the other
// direction's tables: both build theirs into the same records and slots.
void dropEarlierCalls(JPEG_PROPERTIES* properties, CALL_STATE* state, int32_t mode);
