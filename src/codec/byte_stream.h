// The byte stream: every JPEG byte read or written passes through one BYTE_STREAM.
//
// A stream works on caller memory or on a file; it is a file exactly when its
// file_handle is set, and then bytes move in 4096-byte chunks through the stream's
// file_buffer. The marker layers use the byte and word calls; the entropy coders read
// or write at cursor / bytes_left directly, then move the cursor with streamAdvance and
// call streamRefill / streamMakeRoom / streamFlushOutput. No other file moves the
// cursor, the window or the count: every such step is one of the calls below.
//
// Statuses: the end of a memory source gives -21 "Data error", the end or failure of
// a file -23 "File error", a full memory target -28 "Output buffer too small". The
// byte count never wraps: a stream that would count past 2^31 - 1 bytes fails
// instead (-21 memory source, -23 file, -28 memory target).
#pragma once

#include <climits>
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
// `count` bytes into `out`: 0, -21, -23 (the bytes before the failing one are stored).
int32_t streamGetBytes(BYTE_STREAM* stream, uint8_t* out, int32_t count);
// Bulk refill for the entropy decoders: 0, -21, -23. At the end of the input with no
// marker pending it plants 0xD9 (EOI) in pending_marker once.
int32_t streamRefill(BYTE_STREAM* stream);
// Discards `count` bytes (none when count <= 0): 0, -21, -23, or the count limit's
// status when the count would pass 2^31 - 1.
int32_t streamSkip(BYTE_STREAM* stream, int32_t count);
// Gives back the byte just read: the next read delivers it again. Only valid right
// after a successful streamGetByte, which leaves that byte in the window.
void streamUnreadByte(BYTE_STREAM* stream);
// Steps the byte count back by `count` bytes already counted (never below 0), so a
// read that stops ahead of a segment leaves the count at the segment's marker.
void streamCountBack(BYTE_STREAM* stream, int32_t count);
// Starts counting afresh at the cursor.
inline void streamClearCount(BYTE_STREAM* stream) { stream->byte_count = 0; }

// Start of an encode: a file target when file_handle is set, else `buffer` of `size`
// bytes (null or negative: no room, so the first byte gives -28). Clears byte_count
// and resets the encoder bit state in coder_state. 0, or -5 when there is no bit state.
int32_t streamInitOutput(uint8_t* buffer, int32_t size, BYTE_STREAM* stream);
// Stores the low 8 bits of value: 0, -23, -28.
int32_t streamPutByte(int32_t value, BYTE_STREAM* stream);
// Stores value as a big-endian 16-bit word: 0, -23, -28.
int32_t streamPutWord(int32_t value, BYTE_STREAM* stream);
// Stores `count` bytes: 0, -23, -28 (the bytes before the failing one are stored).
int32_t streamPutBytes(const uint8_t* bytes, int32_t count, BYTE_STREAM* stream);
// Stores a marker: 0xFF, then `code`: 0, -23, -28.
int32_t streamPutMarker(int32_t code, BYTE_STREAM* stream);
// Writes a file target's buffered bytes: 0, -23. Nothing to do for memory.
int32_t streamFlushOutput(BYTE_STREAM* stream);
// Bytes an encode has delivered: for a file, those that reached it (the count
// less what is still buffered, also after a failed or short write); for
// memory, the bytes stored.
int32_t streamBytesDelivered(const BYTE_STREAM* stream);
// The entropy encoders' room check before a block: a file target holding `room` or
// fewer free bytes is flushed (0, -23); memory has the room it has (0).
int32_t streamMakeRoom(BYTE_STREAM* stream, int32_t room);

// Moves the cursor over `consumed` bytes an entropy coder read or wrote at the cursor,
// clamped to 0..bytes_left, and counts them; the count saturates at 2^31 - 1 (where
// the next byte call then fails) instead of wrapping.
inline void streamAdvance(BYTE_STREAM* stream, int32_t consumed) {
  if (consumed < 0) consumed = 0;
  if (consumed > stream->bytes_left) consumed = stream->bytes_left > 0 ? stream->bytes_left : 0;
  stream->cursor += consumed;
  stream->bytes_left -= consumed;
  const int64_t total = static_cast<int64_t>(stream->byte_count) + consumed;
  stream->byte_count = total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
}
