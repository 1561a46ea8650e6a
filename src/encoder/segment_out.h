// A small chain over the stream's put calls for the segment writers: after the
// first failure every later put is skipped, so a writer lays its fields out in
// order and returns the first failure with exactly the bytes before it written.
#pragma once

#include <cstdint>

#include "interface/byte_stream.h"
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
    for (int32_t i = 0; i < count && status == RMX_STATUS_SUCCESS; ++i) status = streamPutByte(data[i], stream);
  }
  bool ok() const { return status == RMX_STATUS_SUCCESS; }
};

// Marker codes (the byte after 0xFF), T.81 Table B.1.
constexpr int32_t kMarkerPrefix = 0xFF;
constexpr int32_t kMarkerSof0 = 0xC0;
constexpr int32_t kMarkerSof2 = 0xC2;
constexpr int32_t kMarkerDht = 0xC4;
constexpr int32_t kMarkerRst0 = 0xD0;
constexpr int32_t kMarkerSoi = 0xD8;
constexpr int32_t kMarkerEoi = 0xD9;
constexpr int32_t kMarkerSos = 0xDA;
constexpr int32_t kMarkerDqt = 0xDB;
constexpr int32_t kMarkerDri = 0xDD;
constexpr int32_t kMarkerApp0 = 0xE0;
constexpr int32_t kMarkerApp14 = 0xEE;
constexpr int32_t kMarkerCom = 0xFE;
