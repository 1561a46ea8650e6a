#include "decoder/scan/segment_readers.h"

#include <cstring>

#include "codec/byte_stream.h"
#include "codec/frame_grid.h"
#include "codec/huffman_table_slot.h"
#include "codec/io_mode.h"
#include "codec/marker_reader.h"
#include "codec/markers.h"
#include "codec/scan_record.h"
#include "decoder/scan/table_state.h"
#include "platform/platform_heap.h"
#include "primitives/huffman_decode_table.h"
#include "primitives/huffman_decoder_state.h"
#include "primitives/quant_tables.h"
#include "primitives/standard_tables.h"
#include "primitives/zigzag.h"

namespace {

// Payload limits of DQT: one table of 1 + 64 bytes at least, four of 1 + 128 at
// most; of DHT: four tables of 1 + 16 + 256 bytes at most.
constexpr int32_t kDqtPayloadMin = 1 + 64;
constexpr int32_t kDqtPayloadMax = 4 * (1 + 128);
constexpr int32_t kDhtPayloadMax = 4 * (1 + 16 + 256);

// A caller buffer the readers may mirror a table into: set, and not one of the
// library's constant tables (which an earlier write may have left in the
// caller-visible table records).
bool isMirrorTarget(const uint8_t* p) { return p != nullptr && !namesStandardTable(p); }

}  // namespace

// DQT, T.81 B.2.4.1.
int32_t parseDqt(BYTE_STREAM* stream, JPEG_PROPERTIES* p) {
  int32_t payload = 0;
  int32_t status = readSegmentLength(stream, &payload);
  if (status != 0) return status;
  // One 8-bit table at least, four 16-bit tables at most.
  if (payload < kDqtPayloadMin || payload > kDqtPayloadMax) return RMX_STATUS_DATA_ERROR;

  // Whole tables are read while the bytes consumed stay below the payload; the
  // length need not be an exact sum of tables.
  int32_t consumed = 0;
  while (consumed < payload) {
    int32_t pqTq = 0;
    status = streamGetByte(stream, &pqTq);
    if (status != 0) return status;
    consumed += 1;
    const int32_t pq = pqTq >> 4;
    const int32_t tq = pqTq & 15;
    if (tq > 3) return RMX_STATUS_BAD_QUANTIZATION_TABLE;
    QUANT_TABLE* table = &p->quant_tables[tq];
    if (p->quant_table_count < tq + 1) p->quant_table_count = tq + 1;
    QUANT_TABLE_SPEC* caller_table = &p->quant_table_specs[tq];

    if (pq == 0) {
      uint8_t bytes[64];
      status = streamGetBytes(stream, bytes, 64);
      if (status != 0) return status;
      consumed += 64;
      table->precision = pq;
      buildDequantTableChecked(bytes, reinterpret_cast<DEQUANT_TABLE*>(table->values));
      if (isMirrorTarget(caller_table->table_bytes)) {
        caller_table->table_id = tq;
        std::memcpy(caller_table->table_bytes, bytes, 64);
      }
    } else {
      int16_t zigzag[64];
      for (int32_t i = 0; i < 64; ++i) {
        int32_t word = 0;
        status = streamGetWord(stream, &word);
        if (status != 0) return status;
        zigzag[i] = static_cast<int16_t>(static_cast<uint16_t>(word));
      }
      consumed += 128;
      table->precision = pq;
      zigzagToNatural(zigzag, table->values);
      if (isMirrorTarget(caller_table->table_bytes)) {
        caller_table->table_id = tq;
        for (int32_t i = 0; i < 64; ++i) {
          caller_table->table_bytes[i] = static_cast<uint8_t>(static_cast<uint16_t>(table->values[i]) & 0xFF);
        }
      }
    }
    setQuantTableDefined(p, tq, true);
    if (p->quant_tables_defined < 4) ++p->quant_tables_defined;
  }
  return 0;
}

// DHT, T.81 B.2.4.2.
int32_t parseDht(BYTE_STREAM* stream, JPEG_PROPERTIES* p) {
  int32_t remaining = 0;
  int32_t status = readSegmentLength(stream, &remaining);
  if (status != 0) return status;
  if (remaining > kDhtPayloadMax) return RMX_STATUS_DATA_ERROR;

  while (remaining > 0) {
    int32_t tcTh = 0;
    status = streamGetByte(stream, &tcTh);
    if (status != 0) return status;
    const int32_t tc = tcTh >> 4;
    const int32_t th = tcTh & 15;
    if (tc > 1 || th > 3) return RMX_STATUS_BAD_HUFFMAN_TABLE;
    if (p->huffman_table_pairs < th + 1) p->huffman_table_pairs = th + 1;

    uint8_t bits[16];
    status = streamGetBytes(stream, bits, 16);
    if (status != 0) return status;
    int32_t symbolCount = 0;
    for (uint8_t count : bits) symbolCount += count;
    if (symbolCount >= 256) return RMX_STATUS_BAD_HUFFMAN_TABLE;
    uint8_t huffval[256] = {};
    status = streamGetBytes(stream, huffval, symbolCount);
    if (status != 0) return status;

    HUFFMAN_TABLE_SLOT* slot = huffmanTableSlot(p, tc, th);
    slot->table_class = tc;
    slot->table_id = th;
    if (buildHuffDecodeTableChecked(bits, huffval, slot) != RMX_STATUS_SUCCESS) {
      setHuffmanTableDefined(p, tc, th, false);  // the builder left the buffer cleared
      return RMX_STATUS_BAD_HUFFMAN_TABLE;
    }
    setHuffmanTableDefined(p, tc, th, true);
    int32_t* defined = tc == kTableClassDc ? &p->dc_huffman_tables_defined : &p->ac_huffman_tables_defined;
    if (*defined < 4) ++*defined;

    HUFFMAN_TABLE_SPEC* caller_table = &p->huffman_table_specs[2 * th + tc];
    if (isMirrorTarget(caller_table->bits) && isMirrorTarget(caller_table->huffval)) {
      caller_table->table_class = tc;
      caller_table->table_id = th;
      std::memcpy(caller_table->bits, bits, 16);
      std::memcpy(caller_table->huffval, huffval, static_cast<size_t>(symbolCount));
    }
    remaining -= 17 + symbolCount;
  }
  return 0;
}

// SOF0..SOF2, T.81 B.2.2.
int32_t parseSof(BYTE_STREAM* stream, JPEG_PROPERTIES* p) {
  FRAME_HEADER* frame = &p->frame;
  int32_t payload = 0;
  int32_t status = readSegmentLength(stream, &payload);
  if (status != 0) return status;
  std::memset(frame->components, 0, 4 * sizeof(FRAME_COMPONENT));

  int32_t precision = 0;
  status = streamGetByte(stream, &precision);
  if (status != 0) return status;
  frame->sample_precision = precision;
  if (precision != 8) return RMX_STATUS_UNSUPPORTED_FRAME;
  int32_t height = 0;
  int32_t width = 0;
  int32_t count = 0;
  if ((status = streamGetWord(stream, &height)) != 0) return status;
  frame->frame_height = height;
  if ((status = streamGetWord(stream, &width)) != 0) return status;
  frame->frame_width = width;
  if ((status = streamGetByte(stream, &count)) != 0) return status;
  if (height == 0 || width == 0) return RMX_STATUS_ERROR_DNL;
  if (count == 0) return RMX_STATUS_ERROR_COMP;

  if (count > 4) {
    auto* components = static_cast<FRAME_COMPONENT*>(
        platformAlignedAlloc(static_cast<size_t>(count) * sizeof(FRAME_COMPONENT), 16));
    if (components == nullptr) return RMX_STATUS_MEMORY_ERROR;
    std::memset(components, 0, static_cast<size_t>(count) * sizeof(FRAME_COMPONENT));
    platformAlignedFree(frame->components);
    frame->components = components;
  }
  frame->component_count = count;

  int32_t hMax = 1;
  int32_t vMax = 1;
  for (int32_t k = 0; k < count; ++k) {
    int32_t id = 0;
    int32_t hv = 0;
    int32_t tq = 0;
    if ((status = streamGetByte(stream, &id)) != 0) return status;
    if ((status = streamGetByte(stream, &hv)) != 0) return status;
    if ((status = streamGetByte(stream, &tq)) != 0) return status;
    FRAME_COMPONENT* component = &frame->components[k];
    component->component_id = id;
    int32_t h = hv >> 4;
    int32_t v = hv & 15;
    // T.81 B.2.2 allows factors 1..4 and table identifiers 0..3; the MCU buffer and
    // the four table records hold nothing larger.
    if (h < 1 || h > 4 || v < 1 || v > 4) return RMX_STATUS_ERROR_SOF;
    if (tq > 3) return RMX_STATUS_BAD_QUANTIZATION_TABLE;
    // A one-component frame is coded one block per MCU whatever factors it
    // declares (T.81 A.2.2), so it is treated as sampled 1x1.
    if (count == 1) h = v = 1;
    component->h_sampling = h;
    component->v_sampling = v;
    component->quant_table_id = tq;
    if (h > hMax) hMax = h;
    if (v > vMax) vMax = v;
  }
  const FRAME_GRID grid = mcuGrid(width, height, hMax, vMax);
  frame->mcus_per_row = grid.mcus_per_row;
  frame->mcu_count = grid.mcus_per_row * grid.mcu_rows;
  return 0;
}

// SOS, T.81 B.2.3.
int32_t parseSosHeader(BYTE_STREAM* stream, FRAME_HEADER* frame, SCAN_RECORD* scan,
                       JPEG_PROPERTIES* p) {
  int32_t payload = 0;
  int32_t status = readSegmentLength(stream, &payload);
  if (status != 0) return status;
  // The whole segment with its marker: what a read that stops here steps back over.
  stream->workspace->scan_header_size = payload + kSegmentLengthSize + 2;

  int32_t count = 0;
  if ((status = streamGetByte(stream, &count)) != 0) return status;
  // At most four components per scan, and never more than the frame has.
  const int32_t limit = frame->component_count < kMaxScanComponents ? frame->component_count
                                                                    : kMaxScanComponents;
  if (count < 1 || count > limit) return RMX_STATUS_DATA_ERROR;
  SCAN_COMPONENT* components = scan->component_storage;
  std::memset(components, 0, static_cast<size_t>(count) * sizeof(SCAN_COMPONENT));
  scan->scan_components = components;
  scan->scan_component_count = count;

  int32_t previousIndex = -1;
  int32_t blocks = 0;
  for (int32_t j = 0; j < count; ++j) {
    int32_t selector = 0;
    int32_t tdTa = 0;
    if ((status = streamGetByte(stream, &selector)) != 0) return status;
    if ((status = streamGetByte(stream, &tdTa)) != 0) return status;
    const int32_t td = tdTa >> 4;
    const int32_t ta = tdTa & 15;
    int32_t index = -1;
    for (int32_t k = 0; k < frame->component_count; ++k) {
      if (frame->components[k].component_id == selector) {
        index = k;
        break;
      }
    }
    // Scan components follow the frame's order, each at most once (T.81 B.2.3).
    if (td > 3 || ta > 3 || index < 0 || index <= previousIndex) {
      scan->scan_components = nullptr;
      return RMX_STATUS_DATA_ERROR;
    }
    previousIndex = index;
    const FRAME_COMPONENT* fc = &frame->components[index];
    SCAN_COMPONENT* sc = &components[j];
    sc->frame_component_index = index;
    sc->h_sampling = fc->h_sampling;
    sc->v_sampling = fc->v_sampling;
    sc->dc_table_slot = &p->dc_huffman_tables[td];
    sc->ac_table_slot = &p->ac_huffman_tables[ta];
    sc->quant_table = &p->quant_tables[fc->quant_table_id & 3];
    p->dc_table_selectors[j] = td;
    p->ac_table_selectors[j] = ta;
    blocks += fc->h_sampling * fc->v_sampling;
  }
  int32_t ss = 0;
  int32_t se = 0;
  int32_t ahAl = 0;
  if ((status = streamGetByte(stream, &ss)) != 0) return status;
  if ((status = streamGetByte(stream, &se)) != 0) return status;
  if ((status = streamGetByte(stream, &ahAl)) != 0) return status;
  scan->spectral_start = ss;
  scan->spectral_end = se;
  scan->approx_high = ahAl >> 4;
  scan->approx_low = ahAl & 15;

  // A one-component scan codes one block per MCU (T.81 A.2.2); an interleaved one
  // codes the sum of its components' blocks, at most 10 (A.2.3).
  if (count > 1 && blocks > kMaxBlocksPerMcu) return RMX_STATUS_ERROR_SOF;
  return 0;
}

int32_t beginDecodeScan(BYTE_STREAM* stream, SCAN_RECORD* scan, JPEG_PROPERTIES* p) {
  if (p->no_frame_header != 0) return RMX_STATUS_NO_FRAME;
  int32_t status = parseSosHeader(stream, &p->frame, scan, p);
  if (status != 0) return status;
  resetHuffDecoderState(static_cast<HUFF_DECODER_STATE*>(stream->workspace->coder_state));
  // Reads that stop at the scan header decode nothing, so they need no tables.
  if (stopsBeforeImage(p->io_mode)) return 0;

  // A sequential scan uses both tables of each component; a progressive DC first
  // scan only its DC table, a DC refinement none, an AC scan only its AC table.
  const bool sequential = scan->spectral_start == 0 && scan->spectral_end == 63 &&
                          scan->approx_high == 0 && scan->approx_low == 0 &&
                          p->progressive_scan_count == 0;
  const bool needsDc = sequential || (scan->spectral_start == 0 && scan->approx_high == 0);
  const bool needsAc = sequential || scan->spectral_end > 0;
  for (int32_t j = 0; j < scan->scan_component_count; ++j) {
    const SCAN_COMPONENT* sc = &scan->scan_components[j];
    if (needsDc && !isHuffmanTableDefined(p, kTableClassDc, p->dc_table_selectors[j])) {
      return RMX_STATUS_NO_HUFFMAN_TABLE;
    }
    if (needsAc && !isHuffmanTableDefined(p, kTableClassAc, p->ac_table_selectors[j])) {
      return RMX_STATUS_NO_HUFFMAN_TABLE;
    }
    const int32_t tq = p->frame.components[sc->frame_component_index].quant_table_id;
    if (!isQuantTableDefined(p, tq)) return RMX_STATUS_NO_QUANTIZATION_TABLE;
  }
  return 0;
}
