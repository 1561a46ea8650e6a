// The example tables of ITU T.81 Annex K: the luminance and chrominance
// quantisation tables (K.1, zig-zag order) and the four Huffman tables (K.3).
//
// The encoder points its caller-visible table descriptions at these when the caller
// supplies none; they are constant, so the decoder must never mirror a table
// into them (namesStandardTable tells such a pointer apart from a caller buffer).
#pragma once

#include <cstdint>

extern const uint8_t kStdLuminanceQuant[64];
extern const uint8_t kStdChrominanceQuant[64];

extern const uint8_t kStdDcLuminanceBits[16];
extern const uint8_t kStdDcLuminanceValues[12];
extern const uint8_t kStdDcChrominanceBits[16];
extern const uint8_t kStdDcChrominanceValues[12];
extern const uint8_t kStdAcLuminanceBits[16];
extern const uint8_t kStdAcLuminanceValues[162];
extern const uint8_t kStdAcChrominanceBits[16];
extern const uint8_t kStdAcChrominanceValues[162];

// True when `p` points into one of the tables above.
bool namesStandardTable(const void* p);
