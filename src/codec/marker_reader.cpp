/*
 * Finds markers in the byte stream and reads or skips the segments behind them. The functions
 * share pending_marker, which holds one code met before its turn, with 0 for none. A pending 0xFF
 * means the code byte is still unread, so completePendingMarker has to run before readNextMarker,
 * which would return the 0xFF as a code.
 */
#include "codec/marker_reader.h"

#include "codec/byte_stream.h"
#include "codec/markers.h"

int32_t readNextMarker(BYTE_STREAM* stream, int32_t* code) {
  if (stream->pending_marker != 0) {
    *code = stream->pending_marker;
    stream->pending_marker = 0;
    return RMX_STATUS_SUCCESS;
  }
  for (;;) {
    int32_t byte = 0;
    int32_t status = streamGetByte(stream, &byte);
    if (status != RMX_STATUS_SUCCESS) return status;
    if (byte != kMarkerPrefix) continue;
    int32_t next = 0;
    status = streamGetByte(stream, &next);
    if (status != RMX_STATUS_SUCCESS) return status;
    // In FF FF D8 the second FF is put back, read again as the prefix, and D8 becomes the code.
    if (next == kStuffedZero || next == kMarkerPrefix) {
      // A stuffed zero is passed over; a fill byte 0xFF may start the marker itself.
      streamUnreadByte(stream);
      continue;
    }
    *code = next;
    return RMX_STATUS_SUCCESS;
  }
}

int32_t completePendingMarker(BYTE_STREAM* stream) {
  if (stream->pending_marker != kMarkerPrefix) return RMX_STATUS_SUCCESS;
  // Starting from the prefix value makes the loop read at least one byte; on a stream error
  // pending_marker stays 0xFF.
  int32_t byte = kMarkerPrefix;
  while (byte == kMarkerPrefix) {
    const int32_t status = streamGetByte(stream, &byte);
    if (status != RMX_STATUS_SUCCESS) return status;
  }
  stream->pending_marker = byte;
  return RMX_STATUS_SUCCESS;
}

int32_t consumeRestartMarker(BYTE_STREAM* stream, bool* restarted) {
  int32_t code = 0;
  const int32_t status = readNextMarker(stream, &code);
  if (status != RMX_STATUS_SUCCESS) return status;
  *restarted = isRestartMarker(code);
  // Put back so that the next readNextMarker returns this same marker.
  if (!*restarted) stream->pending_marker = code;
  return RMX_STATUS_SUCCESS;
}

int32_t readSegmentLength(BYTE_STREAM* stream, int32_t* payload) {
  int32_t length = 0;
  const int32_t status = streamGetWord(stream, &length);
  if (status != RMX_STATUS_SUCCESS) return status;
  // Tested before the subtraction, which would make the payload negative; length 2 is a valid
  // empty segment.
  if (length < kSegmentLengthSize) return RMX_STATUS_DATA_ERROR;
  *payload = length - kSegmentLengthSize;
  return RMX_STATUS_SUCCESS;
}

int32_t skipSegment(BYTE_STREAM* stream) {
  int32_t payload = 0;
  int32_t status = readSegmentLength(stream, &payload);
  if (status != RMX_STATUS_SUCCESS) return status;
  status = streamSkip(stream, payload);
  if (status != RMX_STATUS_SUCCESS) return status;
  stream->pending_marker = 0;
  return RMX_STATUS_SUCCESS;
}
