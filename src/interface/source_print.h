// A fingerprint of a JPEG stream in caller memory. A call continues the one
// before it only when its source is the same; for memory, the same address and
// size are not enough, since the caller may have put another image of the same
// length into the buffer. The print tells such images apart at a bounded cost,
// whatever the image's size, so a read stopped after every MCU pays little for it.
#pragma once

#include <cstdint>

// Covers every segment up to and including the first scan header (tables,
// frame, restart interval, scan header; of application and comment segments
// their first 64 bytes, which hold the identifiers and the fields the decoder
// reads), then the coded data that follows, sampled at 16 evenly spaced 8-byte
// words to the buffer's end, and the size. Images coded alike from other pixels
// differ in their coded data; images whose coded data agree differ in their
// headers. A null buffer or a size below 1 gives the print of no bytes.
uint64_t memorySourcePrint(const uint8_t* bytes, int32_t size);
