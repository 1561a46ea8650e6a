/*
 * Lays out JPEG markers and segments field by field into a byte stream. The writers push their
 * fields through a SEGMENT_OUT, whose status holds the first stream failure and goes back to the
 * caller. Their own checks return directly, so the place of a check among the puts decides which
 * bytes have already gone out. Lengths are worked out ahead of the fields and count their own two
 * bytes but not the marker. Nothing is kept between calls, so the order of segments is up to the
 * caller.
 */
#include "encoder/scan/segment_writers.h"

#include "codec/scan_record.h"
#include "encoder/scan/segment_out.h"

namespace {

constexpr int32_t kMaxFrameComponents = 4;
constexpr int32_t kBaselinePrecision = 8;
// The sampling byte as written, with the horizontal factor in the high four bits and the vertical
// in the low four.
constexpr int32_t kOneByOne = 0x11;
// DHT limits: a table of all-tables DHT may carry up to 307 values, a table in its
// own segment up to 305 (its length field then stays at most 324).
constexpr int32_t kMaxValuesInSharedDht = 307;
constexpr int32_t kMaxValuesInOwnDht = 305;

// For markers that stand alone, with no length field or body: SOI, EOI and RSTm.
int32_t writeMarker(int32_t code, BYTE_STREAM* stream) {
  SEGMENT_OUT out{stream};
  out.marker(code);
  return out.status;
}

// The 16 entries count the codes of lengths 1 to 16, so their sum is the number of symbol values
// the table carries.
int32_t countOfValues(const uint8_t* bits) {
  int32_t n = 0;
  for (int32_t i = 0; i < 16; ++i) n += bits[i];
  return n;
}

// B.2.2. The count test is unsigned so that a negative count is refused too.
int32_t writeFrameHeader(int32_t marker, const FRAME_HEADER* frame, BYTE_STREAM* stream) {
  const int32_t nf = frame->component_count;
  if (static_cast<uint32_t>(nf) > static_cast<uint32_t>(kMaxFrameComponents)) return RMX_STATUS_UNSUPPORTED_FRAME;
  SEGMENT_OUT out{stream};
  out.marker(marker);
  // Length, precision, height, width and component count take 8 bytes, and each component adds 3,
  // so three components give 17.
  out.word(8 + 3 * nf);
  // Tested before the precision, so that a stream failure is reported ahead of an unsupported
  // frame.
  if (!out.ok()) return out.status;
  if (frame->sample_precision != kBaselinePrecision) return RMX_STATUS_UNSUPPORTED_FRAME;
  out.byte(kBaselinePrecision);
  out.word(frame->frame_height);
  out.word(frame->frame_width);
  out.byte(nf);
  for (int32_t i = 0; i < nf && out.ok(); ++i) {
    const FRAME_COMPONENT& c = frame->components[i];
    out.byte(c.component_id);
    const int32_t sampling = c.h_sampling * 16 + c.v_sampling;
    // Only a lone component is held to 1x1. The ok() test lets an earlier stream failure win over
    // this status.
    if (out.ok() && nf == 1 && sampling != kOneByOne) return RMX_STATUS_UNSUPPORTED_SUBSAMPLING;
    out.byte(sampling);
    out.byte(c.quant_table_id);
  }
  return out.status;
}

}  // namespace

int32_t writeSoi(BYTE_STREAM* stream) { return writeMarker(MARKER_SOI, stream); }
int32_t writeEoi(BYTE_STREAM* stream) { return writeMarker(MARKER_EOI, stream); }

int32_t writeRst(uint32_t m, BYTE_STREAM* stream) {
  if (m > 7) return RMX_STATUS_BAD_RST_MARKER;
  // The eight restart codes are consecutive, so m = 3 gives RST3.
  return writeMarker(MARKER_RST0 + static_cast<int32_t>(m), stream);
}

// B.2.4.4.
int32_t writeDri(int32_t restart_interval, BYTE_STREAM* stream) {
  SEGMENT_OUT out{stream};
  out.marker(MARKER_DRI);
  // Two bytes for the length itself and two for the interval.
  out.word(4);
  out.word(restart_interval);
  return out.status;
}

// B.2.4.1, 8-bit tables only.
int32_t writeDqt(int32_t precision, int32_t table_id, const uint8_t* table_bytes, BYTE_STREAM* stream) {
  if (precision != 0) return RMX_STATUS_BAD_QUANTIZATION_TABLE;
  SEGMENT_OUT out{stream};
  out.marker(MARKER_DQT);
  // Two length bytes, one byte for precision and id, and 64 entries.
  out.word(67);
  // Precision belongs in the high four bits. It is 0 here, so the id alone makes the byte.
  out.byte(table_id);
  out.bytes(table_bytes, 64);
  return out.status;
}

// B.2.4.2, every table of a sequential write in one segment.
int32_t writeDhtAllTables(const JPEG_PROPERTIES* p, BYTE_STREAM* stream) {
  const int32_t tables = 2 * p->huffman_table_pairs;
  int32_t length = 2;
  // Each table takes a class and id byte, 16 counts and its values. Two tables of 12 and 162
  // values give 2 + 29 + 179 = 210.
  for (int32_t t = 0; t < tables; ++t) length += 17 + countOfValues(p->huffman_table_specs[t].bits);
  SEGMENT_OUT out{stream};
  out.marker(MARKER_DHT);
  out.word(length);
  for (int32_t t = 0; t < tables && out.ok(); ++t) {
    const HUFFMAN_TABLE_SPEC& desc = p->huffman_table_specs[t];
    const int32_t n = countOfValues(desc.bits);
    if (n > kMaxValuesInSharedDht) return RMX_STATUS_BAD_HUFFMAN_TABLE;
    out.byte(desc.table_class * 16 + desc.table_id);
    out.bytes(desc.bits, 16);
    out.bytes(desc.huffval, n);
  }
  return out.status;
}

int32_t writeDhtOneTable(int32_t table_class, int32_t table_id, const uint8_t* bits, const uint8_t* values,
                         BYTE_STREAM* stream) {
  SEGMENT_OUT out{stream};
  out.marker(MARKER_DHT);
  // A failed marker is reported before the table is looked at.
  if (!out.ok()) return out.status;
  const int32_t n = countOfValues(bits);
  if (n > kMaxValuesInOwnDht) return RMX_STATUS_BAD_HUFFMAN_TABLE;
  // 19 is two length bytes, the class and id byte and 16 counts, so 12 values give 31.
  out.word(n + 19);
  out.byte(table_class * 16 + table_id);
  out.bytes(bits, 16);
  out.bytes(values, n);
  return out.status;
}

int32_t writeSof0(const FRAME_HEADER* frame, BYTE_STREAM* stream) {
  return writeFrameHeader(MARKER_SOF0, frame, stream);
}
int32_t writeSof2(const FRAME_HEADER* frame, BYTE_STREAM* stream) {
  return writeFrameHeader(MARKER_SOF2, frame, stream);
}

// B.2.3. Component selectors are frame component indices, which the encoder also
// uses as identifiers; the table selectors are looked up by that index.
int32_t writeSos(const int32_t dc_selectors[4], const int32_t ac_selectors[4], const SCAN_RECORD* scan,
                 BYTE_STREAM* stream) {
  const int32_t ns = scan->scan_component_count;
  // A negative count becomes a large unsigned one and is refused as well.
  if (static_cast<uint32_t>(ns) > static_cast<uint32_t>(kMaxScanComponents)) {
    return RMX_STATUS_INVALID_JPEG_PROPERTIES;
  }
  SEGMENT_OUT out{stream};
  out.marker(MARKER_SOS);
  // Two length bytes, the count and three closing bytes make 6, so three components give 12.
  out.word(6 + 2 * ns);
  out.byte(ns);
  for (int32_t i = 0; i < ns && out.ok(); ++i) {
    const int32_t c = scan->scan_components[i].frame_component_index;
    out.byte(c);
    // DC selector in the high four bits, AC in the low: 1 and 0 give 0x10. The mask keeps the
    // index within the four selectors.
    out.byte(dc_selectors[c & 3] * 16 + ac_selectors[c & 3]);
  }
  out.byte(scan->spectral_start);
  out.byte(scan->spectral_end);
  out.byte(scan->approx_high * 16 + scan->approx_low);
  return out.status;
}
