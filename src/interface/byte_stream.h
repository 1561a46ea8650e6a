// The byte stream: every JPEG byte read or written passes through one BYTE_STREAM.
//
// A stream works on caller memory or on a file; it is a file exactly when its
// file_handle is set, and then bytes move in 4096-byte chunks through the stream's
// file_buffer. The marker layers use the byte and word calls; the entropy coders work
// on cursor / bytes_left directly and call streamRefill / streamFlushOutput.
//
// Statuses: the end of a memory source gives -21 "Data error", the end or failure of
// a file -23 "File error", a full memory target -28 "Output buffer too small". The
// byte count never wraps: a stream that would count past 2^31 - 1 bytes fails
// instead (-21 memory source, -23 file, -28 memory target).
#pragma once

#include <cstdint>

#include "rmx.h"

// Reading set-up on the file buffer: full window of 4096 bytes (streamResetInput then
// empties it, so the first read fetches a chunk).
void streamSetupFileInput(BYTE_STREAM* stream);
// Reading set-up on caller memory. A null buffer or a negative size is an empty
// source: reads then give -21 and nothing before or past the buffer is touched.
void streamSetupMemoryInput(BYTE_STREAM* stream, uint8_t* buffer, int32_t size);

// Start of a decode: empties a file buffer, clears the pending marker and the scan
// component index, resets the decoder bit state in coder_state. 0, or -5 when there
// is no bit state to reset.
int32_t streamResetInput(BYTE_STREAM* stream);
// One byte (0..255) into *value: 0, -21, -23.
int32_t streamGetByte(BYTE_STREAM* stream, int32_t* value);
// A big-endian 16-bit word into *value: 0, -21, -23. An error on the second byte
// leaves the first consumed.
int32_t streamGetWord(BYTE_STREAM* stream, int32_t* value);
// Bulk refill for the entropy decoders: 0, -21, -23. At the end of the input with no
// marker pending it plants 0xD9 (EOI) in pending_marker once.
int32_t streamRefill(BYTE_STREAM* stream);

// Start of an encode: a file target when file_handle is set, else `buffer` of `size`
// bytes (null or negative: no room, so the first byte gives -28). Clears byte_count
// and resets the encoder bit state in coder_state. 0, or -5 when there is no bit state.
int32_t streamInitOutput(uint8_t* buffer, int32_t size, BYTE_STREAM* stream);
// Stores the low 8 bits of value: 0, -23, -28.
int32_t streamPutByte(int32_t value, BYTE_STREAM* stream);
// Stores value as a big-endian 16-bit word: 0, -23, -28.
int32_t streamPutWord(int32_t value, BYTE_STREAM* stream);
// Writes a file target's buffered bytes: 0, -23. Nothing to do for memory.
int32_t streamFlushOutput(BYTE_STREAM* stream);

// Adds `count` (0 or more) bytes moved by an entropy coder to byte_count; false, with
// byte_count unchanged, when the count would pass 2^31 - 1.
bool streamCountBytes(BYTE_STREAM* stream, int32_t count);
