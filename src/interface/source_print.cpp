#include "interface/source_print.h"

#include <algorithm>
#include <cstring>

#include "codec/byte_stream.h"
#include "codec/marker_reader.h"
#include "codec/markers.h"

namespace {

// Bytes of an application or comment segment's payload that count: the
// identifier and the fields after it (JFIF, JFXX, Adobe). Exif blocks, colour
// profiles and comments, which can be long, bear on no decode.
constexpr int32_t kApplicationBytes = 64;
// Coded data: this many words of 8 bytes, evenly spaced, the last at the end.
constexpr int64_t kCodedSamples = 16;
constexpr int64_t kWordSize = 8;

struct PRINT {
  uint64_t value = 0x6A09E667F3BCC908ull;

  void word(uint64_t w) {
    value ^= w;
    value *= 0x9E3779B97F4A7C15ull;
    value ^= value >> 29;
  }
  void bytes(const uint8_t* p, int64_t count) {
    for (; count >= kWordSize; p += kWordSize, count -= kWordSize) {
      uint64_t w = 0;
      std::memcpy(&w, p, kWordSize);
      word(w);
    }
    uint64_t tail = static_cast<uint64_t>(count) << 56;
    for (int64_t i = 0; i < count; ++i) tail |= static_cast<uint64_t>(p[i]) << (8 * i);
    word(tail);
  }
};

bool isApplicationOrComment(int32_t code) {
  return (code >= MARKER_APP0 && code <= MARKER_APP15) || code == MARKER_COM;
}

// The segments up to the end of the first scan header, walked as the marker
// loop reads them; returns where the walk ended (the buffer's end when the
// stream breaks off).
int64_t printHeaders(uint8_t* start, int32_t size, PRINT* print) {
  BYTE_STREAM stream{};
  streamSetupMemoryInput(&stream, start, size);
  for (;;) {
    int32_t code = 0;
    if (readNextMarker(&stream, &code) != RMX_STATUS_SUCCESS) break;
    print->word(static_cast<uint64_t>(code));
    if (code == MARKER_SOI || isRestartMarker(code)) continue;
    if (code == MARKER_EOI) break;
    const uint8_t* segment = stream.cursor;
    int32_t payload = 0;
    if (readSegmentLength(&stream, &payload) != RMX_STATUS_SUCCESS) break;
    const int32_t counted = isApplicationOrComment(code) ? std::min(payload, kApplicationBytes) : payload;
    print->bytes(segment, kSegmentLengthSize + std::min(counted, stream.bytes_left));
    if (streamSkip(&stream, payload) != RMX_STATUS_SUCCESS) break;
    if (code == MARKER_SOS) break;
  }
  return stream.cursor - start;
}

}  // namespace

uint64_t memorySourcePrint(const uint8_t* bytes, int32_t size) {
  PRINT print;
  print.word(static_cast<uint64_t>(size));
  if (bytes == nullptr || size < 1) return print.value;
  // The walk only reads: the stream takes a writable pointer for both directions.
  uint8_t* start = const_cast<uint8_t*>(bytes);
  const int64_t from = printHeaders(start, size, &print);
  const int64_t rest = size - from;
  if (rest <= kCodedSamples * kWordSize) {
    print.bytes(start + from, rest);
    return print.value;
  }
  const int64_t last = rest - kWordSize;
  for (int64_t k = 0; k < kCodedSamples; ++k) {
    print.bytes(start + from + last * k / (kCodedSamples - 1), kWordSize);
  }
  return print.value;
}
