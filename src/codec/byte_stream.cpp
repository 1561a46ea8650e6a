#include "codec/byte_stream.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>

#include "codec/file_access.h"
#include "codec/markers.h"
#include "primitives/huffman_decoder_state.h"
#include "primitives/huffman_encoder_state.h"
#include "primitives/primitive_status.h"

namespace {

constexpr int32_t kChunk = RMX_FILE_BUFFER_SIZE;

bool isFile(const BYTE_STREAM* stream) { return stream->file_handle != nullptr; }

uint8_t* fileBufferEnd(BYTE_STREAM* stream) { return stream->file_buffer + kChunk; }

// The status for a byte count that would pass 2^31 - 1.
int32_t countLimitStatus(const BYTE_STREAM* stream, bool writing) {
  if (isFile(stream)) return RMX_STATUS_FILE_ERROR;
  return writing ? RMX_STATUS_OUTPUT_BUFFER_TOO_SMALL : RMX_STATUS_DATA_ERROR;
}

// How many of `count` bytes the one-byte reads or writes would pass through
// the window as it is, with no refill, flush or count limit among them: those
// before the window's end and before the byte count reaches INT32_MAX. They
// are copied at once.
int32_t bytesAtOnce(const BYTE_STREAM* stream, int32_t count) {
  const ptrdiff_t window = stream->buffer_end - stream->cursor;
  const int64_t most = std::min<int64_t>({count, window, int64_t{INT32_MAX} - stream->byte_count});
  return most > 0 ? static_cast<int32_t>(most) : 0;
}

// Moves the window past `count` bytes copied in or out, as as many one-byte
// reads or writes would.
void takeBytes(BYTE_STREAM* stream, int32_t count) {
  stream->cursor += count;
  stream->byte_count += count;
  stream->bytes_left -= count;
}

void setupMemory(BYTE_STREAM* stream, uint8_t* buffer, int32_t size) {
  if (buffer == nullptr || size < 0) size = 0;
  stream->buffer_start = buffer;
  stream->cursor = buffer;
  stream->buffer_end = size > 0 ? buffer + size : buffer;
  stream->buffer_capacity = size;
  stream->bytes_left = size;
}

void setupFileWindow(BYTE_STREAM* stream) {
  stream->buffer_start = stream->file_buffer;
  stream->cursor = stream->file_buffer;
  stream->buffer_end = fileBufferEnd(stream);
  stream->buffer_capacity = kChunk;
  stream->bytes_left = kChunk;
}

// Writes the bytes a file target holds in its buffer. Bytes that reached the
// file leave the buffer also when the write fails part-way, so that the byte
// count less the bytes still buffered is always what the file holds.
int32_t writeBufferedBytes(BYTE_STREAM* stream) {
  const int32_t count = static_cast<int32_t>(stream->cursor - stream->buffer_start);
  if (count <= 0) return RMX_STATUS_SUCCESS;
  int32_t written = 0;
  const bool ok = writeFileChunk(stream->file_handle, stream->buffer_start, count, &written);
  if (written < 0) written = 0;
  if (written > count) written = count;
  if (written < count) {
    std::memmove(stream->buffer_start, stream->buffer_start + written, static_cast<size_t>(count - written));
  }
  stream->cursor -= written;
  return ok && written == count ? RMX_STATUS_SUCCESS : RMX_STATUS_FILE_ERROR;
}

}  // namespace

void streamSetupFileInput(BYTE_STREAM* stream) { setupFileWindow(stream); }

void streamSetupMemoryInput(BYTE_STREAM* stream, uint8_t* buffer, int32_t size) { setupMemory(stream, buffer, size); }

int32_t streamResetInput(BYTE_STREAM* stream) {
  if (isFile(stream)) {
    // An empty window: the next read fetches a chunk from the file's position.
    stream->buffer_start = stream->file_buffer;
    stream->cursor = fileBufferEnd(stream);
    stream->buffer_end = fileBufferEnd(stream);
    stream->bytes_left = 0;
  }
  stream->pending_marker = 0;
  stream->scan_component_index = 0;
  return publicStatusOf(resetHuffDecoderState(static_cast<HUFF_DECODER_STATE*>(stream->coder_state)),
                        PRIMITIVE_WORK::BIT_STATE);
}

int32_t streamGetByte(BYTE_STREAM* stream, int32_t* value) {
  if (stream->byte_count == INT32_MAX) return countLimitStatus(stream, false);
  if (stream->cursor >= stream->buffer_end) {
    if (!isFile(stream)) return RMX_STATUS_DATA_ERROR;
    int32_t got = 0;
    if (!readFileChunk(stream->file_handle, stream->file_buffer, kChunk, &got) || got <= 0 || got > kChunk) {
      return RMX_STATUS_FILE_ERROR;
    }
    stream->buffer_start = stream->file_buffer;
    stream->cursor = stream->file_buffer;
    stream->buffer_end = stream->file_buffer + got;
    stream->bytes_left = got;
  }
  *value = *stream->cursor++;
  stream->byte_count += 1;
  stream->bytes_left -= 1;
  return RMX_STATUS_SUCCESS;
}

int32_t streamGetWord(BYTE_STREAM* stream, int32_t* value) {
  int32_t high = 0;
  int32_t status = streamGetByte(stream, &high);
  if (status != RMX_STATUS_SUCCESS) return status;
  int32_t low = 0;
  status = streamGetByte(stream, &low);
  if (status != RMX_STATUS_SUCCESS) return status;
  *value = (high << 8) | low;
  return RMX_STATUS_SUCCESS;
}

int32_t streamGetBytes(BYTE_STREAM* stream, uint8_t* out, int32_t count) {
  const int32_t atOnce = bytesAtOnce(stream, count);
  if (atOnce > 0) {
    std::memcpy(out, stream->cursor, static_cast<size_t>(atOnce));
    takeBytes(stream, atOnce);
  }
  for (int32_t i = atOnce; i < count; ++i) {
    int32_t value = 0;
    const int32_t status = streamGetByte(stream, &value);
    if (status != RMX_STATUS_SUCCESS) return status;
    out[i] = static_cast<uint8_t>(value);
  }
  return RMX_STATUS_SUCCESS;
}

int32_t streamRefill(BYTE_STREAM* stream) {
  if (!isFile(stream)) {
    if (stream->bytes_left == 0 && stream->pending_marker == 0) {
      stream->pending_marker = MARKER_EOI;
      return RMX_STATUS_DATA_ERROR;
    }
    return RMX_STATUS_SUCCESS;
  }
  // The entropy decoders read nothing while a marker is pending, and the byte
  // reads that take the marker fetch their own chunk: reading on would only ask
  // the file again and again for what lies past the marker (once per block once
  // the data has ended).
  if (stream->pending_marker != 0) return RMX_STATUS_SUCCESS;
  // Keep the unread bytes: move them to the front of the buffer and read the rest of
  // a chunk behind them. The window is made consistent before the read, so a failed
  // read leaves cursor, bytes_left and buffer_end in agreement.
  int32_t unread = stream->bytes_left;
  const ptrdiff_t room = fileBufferEnd(stream) - stream->cursor;
  if (unread < 0 || stream->cursor < stream->file_buffer || room < 0) unread = 0;
  if (unread > room) unread = static_cast<int32_t>(room);
  if (unread > 0 && stream->cursor != stream->file_buffer) {
    std::memmove(stream->file_buffer, stream->cursor, static_cast<size_t>(unread));
  }
  stream->buffer_start = stream->file_buffer;
  stream->cursor = stream->file_buffer;
  stream->buffer_end = stream->file_buffer + unread;
  stream->bytes_left = unread;

  int32_t got = 0;
  const int32_t wanted = kChunk - unread;
  if (wanted > 0) {
    if (!readFileChunk(stream->file_handle, stream->file_buffer + unread, wanted, &got)) {
      return RMX_STATUS_FILE_ERROR;
    }
    if (got < 0 || got > wanted) return RMX_STATUS_FILE_ERROR;
  }
  if (got == 0 && unread == 0) {
    if (stream->pending_marker == 0) {
      stream->pending_marker = MARKER_EOI;
      return RMX_STATUS_FILE_ERROR;
    }
    return RMX_STATUS_SUCCESS;
  }
  stream->bytes_left = unread + got;
  stream->buffer_end = stream->file_buffer + stream->bytes_left;
  return RMX_STATUS_SUCCESS;
}

int32_t streamSkip(BYTE_STREAM* stream, int32_t count) {
  while (count > 0) {
    if (stream->byte_count == INT32_MAX) return countLimitStatus(stream, false);
    if (stream->cursor < stream->buffer_end && stream->bytes_left > 0) {
      // Skip what the window holds in one step, as far as the count may go.
      int32_t step = stream->bytes_left < count ? stream->bytes_left : count;
      const ptrdiff_t inWindow = stream->buffer_end - stream->cursor;
      if (step > inWindow) step = static_cast<int32_t>(inWindow);
      if (step > INT32_MAX - stream->byte_count) step = INT32_MAX - stream->byte_count;
      streamAdvance(stream, step);
      count -= step;
    } else {
      int32_t value = 0;
      const int32_t status = streamGetByte(stream, &value);  // fetches the next chunk
      if (status != RMX_STATUS_SUCCESS) return status;
      --count;
    }
  }
  return RMX_STATUS_SUCCESS;
}

void streamUnreadByte(BYTE_STREAM* stream) {
  if (stream->cursor == nullptr || stream->cursor <= stream->buffer_start) return;
  --stream->cursor;
  ++stream->bytes_left;
  if (stream->byte_count > 0) --stream->byte_count;
}

void streamCountBack(BYTE_STREAM* stream, int32_t count) {
  if (count <= 0) return;
  stream->byte_count = count < stream->byte_count ? stream->byte_count - count : 0;
}

int32_t streamInitOutput(uint8_t* buffer, int32_t size, BYTE_STREAM* stream) {
  if (isFile(stream)) {
    setupFileWindow(stream);
  } else {
    setupMemory(stream, buffer, size);
  }
  stream->byte_count = 0;
  return publicStatusOf(resetHuffEncoderState(static_cast<HUFF_ENCODER_STATE*>(stream->coder_state)),
                        PRIMITIVE_WORK::BIT_STATE);
}

int32_t streamPutByte(int32_t value, BYTE_STREAM* stream) {
  if (stream->byte_count == INT32_MAX) return countLimitStatus(stream, true);
  if (stream->cursor >= stream->buffer_end) {
    if (!isFile(stream)) return RMX_STATUS_OUTPUT_BUFFER_TOO_SMALL;
    const int32_t status = writeBufferedBytes(stream);
    if (status != RMX_STATUS_SUCCESS) return status;
    // bytes_left is deliberately not restored here: the entropy coders' next room
    // check sees it at or below 0 and flushes, which restores it.
  }
  *stream->cursor++ = static_cast<uint8_t>(value);
  stream->byte_count += 1;
  stream->bytes_left -= 1;
  return RMX_STATUS_SUCCESS;
}

int32_t streamPutWord(int32_t value, BYTE_STREAM* stream) {
  const int32_t status = streamPutByte(value >> 8, stream);
  if (status != RMX_STATUS_SUCCESS) return status;
  return streamPutByte(value, stream);
}

int32_t streamPutBytes(const uint8_t* bytes, int32_t count, BYTE_STREAM* stream) {
  const int32_t atOnce = bytesAtOnce(stream, count);
  if (atOnce > 0) {
    std::memcpy(stream->cursor, bytes, static_cast<size_t>(atOnce));
    takeBytes(stream, atOnce);
  }
  for (int32_t i = atOnce; i < count; ++i) {
    const int32_t status = streamPutByte(bytes[i], stream);
    if (status != RMX_STATUS_SUCCESS) return status;
  }
  return RMX_STATUS_SUCCESS;
}

int32_t streamPutMarker(int32_t code, BYTE_STREAM* stream) {
  const int32_t status = streamPutByte(kMarkerPrefix, stream);
  if (status != RMX_STATUS_SUCCESS) return status;
  return streamPutByte(code, stream);
}

int32_t streamFlushOutput(BYTE_STREAM* stream) {
  if (!isFile(stream)) return RMX_STATUS_SUCCESS;
  const int32_t status = writeBufferedBytes(stream);
  if (status != RMX_STATUS_SUCCESS) return status;
  stream->bytes_left = stream->buffer_capacity;
  return RMX_STATUS_SUCCESS;
}

int32_t streamBytesDelivered(const BYTE_STREAM* stream) {
  if (!isFile(stream)) return stream->byte_count;
  return stream->byte_count - static_cast<int32_t>(stream->cursor - stream->buffer_start);
}

int32_t streamMakeRoom(BYTE_STREAM* stream, int32_t room) {
  if (!isFile(stream) || stream->bytes_left > room) return RMX_STATUS_SUCCESS;
  return streamFlushOutput(stream);
}
