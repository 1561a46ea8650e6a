#include "encoder/scan/progressive_body.h"

#include <cstring>

#include "codec/byte_stream.h"
#include "codec/coefficient_buffer.h"
#include "codec/huffman_table_slot.h"
#include "codec/scan_record.h"
#include "encoder/scan/mcu_walk.h"
#include "encoder/scan/progressive_scan_encoder.h"
#include "encoder/scan/progressive_script.h"
#include "encoder/scan/segment_writers.h"
#include "platform/platform_heap.h"
#include "primitives/huffman_encoder_state.h"

namespace {

// The selectors SOS carries: the body's own identifiers by frame component.
constexpr int32_t kScanSelectors[kMaxScanComponents] = {0, 1, 1, 1};

// Derives the table of identifier `id` and class `tableClass` from its counts,
// builds its code table into slot `id` of that class and writes its DHT segment.
int32_t emitOptimalTable(JPEG_PROPERTIES* p, int32_t tableClass, int32_t id, const HUFF_SYMBOL_COUNTS* counts) {
  uint8_t bits[16] = {};
  uint8_t huffval[256] = {};
  int32_t status = deriveHuffmanTable(counts, bits, huffval);
  if (status != RMX_STATUS_SUCCESS) return status;
  HUFFMAN_TABLE_SLOT* slot = huffmanTableSlot(p, tableClass, id);
  status = buildHuffEncodeTableChecked(bits, huffval, slot);
  if (status != RMX_STATUS_SUCCESS) return status;
  if (tableClass == kTableClassDc) {
    p->dc_huffman_table_by_id[id] = slot;
  } else {
    p->ac_huffman_table_by_id[id] = slot;
  }
  return writeDhtOneTable(tableClass, id, bits, huffval, &p->stream);
}

// One scan: the dry run, its tables, SOS and the coded scan.
int32_t writeScan(JPEG_PROPERTIES* p, SCAN_RECORD* scan, const int16_t* dcValues) {
  BYTE_STREAM* stream = &p->stream;
  HUFF_ENCODER_STATE* state = static_cast<HUFF_ENCODER_STATE*>(stream->coder_state);
  HUFF_SYMBOL_COUNTS counts[2];
  std::memset(counts, 0, sizeof(counts));
  clearHuffEncoderState(state);
  int32_t status = gatherScanStatistics(p, scan, dcValues, counts, stream);
  if (status != RMX_STATUS_SUCCESS) return status;
  clearHuffEncoderState(state);

  const bool dc = scan->spectral_start == 0 && scan->spectral_end == 0;
  if (!dc) {
    const int32_t id = progressiveTableId(scan->scan_components[0].frame_component_index);
    status = emitOptimalTable(p, kTableClassAc, id, &counts[id]);
  } else if (scan->approx_high == 0) {
    // Identifier 0 first; 1 for the other components, when the frame has any.
    status = emitOptimalTable(p, kTableClassDc, 0, &counts[0]);
    if (status == RMX_STATUS_SUCCESS && p->frame.component_count > 1) {
      status = emitOptimalTable(p, kTableClassDc, 1, &counts[1]);
    }
  }
  if (status != RMX_STATUS_SUCCESS) return status;
  status = writeSos(kScanSelectors, kScanSelectors, scan, stream);
  if (status != RMX_STATUS_SUCCESS) return status;
  return encodeProgressiveScan(p, scan, dcValues, stream);
}

int32_t writeImage(JPEG_PROPERTIES* p, MCU_INPUT_ROUTINE input, PROGRESSIVE_SCAN_SCRIPT* script,
                   int16_t* dcValues) {
  BYTE_STREAM* stream = &p->stream;
  int32_t status = writeSof2(&p->frame, stream);
  if (status != RMX_STATUS_SUCCESS) return status;
  status = computeAllCoefficients(p, input, dcValues);
  if (status != RMX_STATUS_SUCCESS) return status;
  for (int32_t s = 0; s < script->scan_count; ++s) {
    status = writeScan(p, &script->scans[s], dcValues);
    if (status != RMX_STATUS_SUCCESS) return status;
  }
  status = writeEoi(stream);
  if (status != RMX_STATUS_SUCCESS) return status;
  return streamFlushOutput(stream);
}

}  // namespace

bool progressiveScriptExists(const JPEG_PROPERTIES* p) {
  return progressiveScriptFor(p->jpeg_channels, p->jpeg_color).scan_count != 0 &&
         p->frame.component_count == p->jpeg_channels;
}

int32_t writeProgressiveBody(JPEG_PROPERTIES* p, MCU_INPUT_ROUTINE input) {
  // The script first: a component count or colour without one is refused
  // before anything is sized or allocated.
  if (!progressiveScriptExists(p)) return RMX_STATUS_INVALID_JPEG_PROPERTIES;
  const SCRIPT_TABLE table = progressiveScriptFor(p->jpeg_channels, p->jpeg_color);
  int32_t status = layoutCoefficientBuffer(p, false);
  if (status != RMX_STATUS_SUCCESS) return status;
  // What the buffer will hold is this write's, never an image a read may show.
  p->coefficient_buffer->output_done = 1;
  p->coefficient_buffer->image_decoded = 0;
  PROGRESSIVE_SCAN_SCRIPT script;
  status = buildProgressiveScript(table, p->frame, &script);
  if (status != RMX_STATUS_SUCCESS) return status;
  // Coefficient 0 of every block again, in the buffer's order, for the DC scans.
  auto* dcValues = static_cast<int16_t*>(
      platformAlignedAlloc(static_cast<size_t>(p->coefficient_buffer->image_blocks) * sizeof(int16_t), 16));
  status = dcValues != nullptr ? writeImage(p, input, &script, dcValues) : RMX_STATUS_MEMORY_ERROR;
  platformAlignedFree(dcValues);
  releaseProgressiveScript(&script);
  return status;
}
