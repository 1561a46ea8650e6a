// A small chain over the stream's put calls for the segment writers: after the
// first failure every later put is skipped, so a writer lays its fields out in
// order and returns the first failure with exactly the bytes before it written.
#pragma once

#include <cstdint>

#include "codec/byte_stream.h"
#include "codec/markers.h"
#include "rmx.h"

struct SEGMENT_OUT {
  BYTE_STREAM* stream;
  int32_t status = RMX_STATUS_SUCCESS;

  void byte(int32_t value) {
    if (status == RMX_STATUS_SUCCESS) status = streamPutByte(value, stream);
  }
  void word(int32_t value) {
    if (status == RMX_STATUS_SUCCESS) status = streamPutWord(value, stream);
  }
  void bytes(const uint8_t* data, int32_t count) {
    if (status == RMX_STATUS_SUCCESS) status = streamPutBytes(data, count, stream);
  }
  void marker(int32_t code) {
    if (status == RMX_STATUS_SUCCESS) status = streamPutMarker(code, stream);
  }
  bool ok() const { return status == RMX_STATUS_SUCCESS; }
};
