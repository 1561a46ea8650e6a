#include "decoder/progressive_scan_decoder.h"

#include <cstring>

#include "codec/byte_stream.h"
#include "codec/markers.h"
#include "codec/mcu_buffer.h"
#include "decoder/coefficient_buffer.h"
#include "codec/marker_reader.h"
#include "decoder/mcu_reconstruct.h"
#include "decoder/scan_decoder.h"
#include "decoder/smooth_upsampling.h"
#include "decoder/table_state.h"
#include "primitives/huffman_block_decoder.h"
#include "primitives/huffman_progressive_decoder.h"
#include "primitives/idct.h"
#include "primitives/quantise.h"

namespace {

// T.81 G.1.1.1.2: Al is at most 13 for 8-bit samples.
constexpr int32_t kMaxApproxLow = 13;

HUFF_DECODER_STATE* decoderState(BYTE_STREAM* stream) {
  if (stream->workspace != nullptr && stream->workspace->coder_state != nullptr) {
    return static_cast<HUFF_DECODER_STATE*>(stream->workspace->coder_state);
  }
  return static_cast<HUFF_DECODER_STATE*>(stream->coder_state);
}

bool imageComplete(const JPEG_PROPERTIES* p) {
  const int32_t n = p->frame.component_count;
  return p->dc_complete_components >= n && p->ac_complete_components >= n;
}

// The entropy-coded input of one scan. Once a block cannot be decoded (corrupt
// data, or the data ran out) nothing more is decoded until the next restart
// marker; when another marker follows instead, the scan's data is over and the
// rest of its blocks keep what earlier scans gave them. That bounds the work of
// any scan by the data it holds, however large the frame.
struct ScanInput {
  BYTE_STREAM* stream;
  HUFF_DECODER_STATE* state;
  bool stopped;   // skip blocks until a restart marker
  bool finished;  // a non-restart marker ended the scan's data
};

template <typename Kernel>
inline void readBlock(ScanInput& in, Kernel kernel) {
  BYTE_STREAM* s = in.stream;
  // A failed refill plants EOI as the pending marker; the kernel then stops at it.
  if (s->bytes_left < kBlockRefillThreshold) streamRefill(s);
  if (s->cursor == nullptr || s->bytes_left < 0 || in.state == nullptr) {
    in.stopped = in.finished = true;
    return;
  }
  int32_t consumed = 0;
  const PRIMITIVE_STATUS status = kernel(s->cursor, s->bytes_left, &consumed);
  streamAdvance(s, consumed);
  if (status != PRIMITIVE_STATUS_OK) {
    in.stopped = true;
    const int32_t marker = s->pending_marker;
    if (marker != 0 && marker != kMarkerPrefix && !isRestartMarker(marker)) in.finished = true;
  }
}

// After unit `index` (an MCU, or a block of a one-component scan) of `total`:
// a restart boundary (T.81 F.2.2.4) clears the predictors and the bit state
// (with its end-of-band run) and consumes the RSTn marker. A marker other than
// RSTn there is left pending for the marker loop and ends the scan's data.
// 0, or -25 when the input fails while the marker is sought.
int32_t restartBoundary(ScanInput& in, SCAN_RECORD* scan, int64_t index, int64_t total) {
  BYTE_STREAM* s = in.stream;
  if (s->pending_marker == kMarkerPrefix) {
    // The block decoder stopped at a 0xFF that ended the buffer.
    int32_t byte = kMarkerPrefix;
    while (byte == kMarkerPrefix) {
      if (streamGetByte(s, &byte) != 0) return RMX_STATUS_BAD_RST_MARKER;
    }
    s->pending_marker = byte;
  }
  const int32_t interval = scan->restart_state;
  if (interval <= 0 || in.finished) return 0;
  const int64_t n = index + 1;
  if (n % interval != 0 || n >= total) return 0;
  for (int32_t& predictor : scan->dc_predictors) predictor = 0;
  resetHuffDecoderState(in.state);
  int32_t code = s->pending_marker;
  if (code == 0) {
    if (readNextMarker(s, &code) != 0) return RMX_STATUS_BAD_RST_MARKER;
  }
  if (isRestartMarker(code)) {
    s->pending_marker = 0;
    in.stopped = false;
  } else {
    s->pending_marker = code;
    in.stopped = in.finished = true;
  }
  return 0;
}

// What the output of MCUs from the buffer needs, settled once per call.
struct McuOutput {
  JPEG_PROPERTIES* p;
  BYTE_STREAM* stream;
  SCAN_RECORD* scan;
  const IMAGE_COEF_BUFFER* buffer;
  int32_t scale;
  int32_t one_block_larger;
  bool raw_coefficients;
  bool direct;  // full size to pixels: decode-side kernels straight into the MCU buffer
  SmoothingMode smoothing;
  MCU_ROUTINE routine;
  const DEQUANT_TABLE* dequant[kMaxBlocksPerMcu];
  MCU_RANGE range;  // the MCUs output (with smoothing, their neighbours too)
};

// 0, or the status that forbids output: -18 for a component without its
// quantisation table, -8 when no output routine serves the read.
int32_t prepareOutput(McuOutput& out, JPEG_PROPERTIES* p, BYTE_STREAM* stream, SCAN_RECORD* scan,
                      int32_t scale) {
  const IMAGE_COEF_BUFFER* buffer = p->coefficient_buffer;
  const FRAME_HEADER& frame = p->frame;
  out.p = p;
  out.stream = stream;
  out.scan = scan;
  out.buffer = buffer;
  out.scale = scale;
  const RAW_PLANES* raw = p->raw_planes;
  out.raw_coefficients = raw != nullptr && raw->plane_kind == RAW_PLANES_COEFFICIENTS;
  out.routine = stream->workspace != nullptr ? stream->workspace->decoder_mcu_routine : nullptr;
  if (raw == nullptr && out.routine == nullptr) return RMX_STATUS_INVALID_JPEG_PROPERTIES;
  if (raw != nullptr && !out.raw_coefficients && scale != 1) return RMX_STATUS_INVALID_JPEG_PROPERTIES;
  // Reduced reads and smoothing go through reconstruction (and its ring).
  out.smoothing = raw == nullptr ? smoothingMode(p, scale) : SmoothingMode::kNone;
  out.direct = raw == nullptr && scale == 1 && out.smoothing == SmoothingMode::kNone;
  out.range = {0, buffer->mcus_per_row, 0, buffer->mcu_rows};
  if (out.smoothing != SmoothingMode::kNone) {
    const int32_t status = ensureSmoothRing(p, buffer->mcus_per_row + 2, buffer->blocks_per_mcu);
    if (status != 0) return status;
  }

  bool anyTwo = false;
  bool onlyOneOrTwo = true;
  for (int32_t k = 0, b = 0; k < buffer->component_count; ++k) {
    const int32_t id = frame.components[k].quant_table_id & 3;
    if (!out.raw_coefficients && !isQuantTableDefined(p, id)) return RMX_STATUS_NO_QUANTIZATION_TABLE;
    const auto* dequant = reinterpret_cast<const DEQUANT_TABLE*>(p->quant_tables[id].values);
    const int32_t h = buffer->component_h[k];
    const int32_t v = buffer->component_v[k];
    if (h == 2 && v == 2) anyTwo = true;
    else if (h != 1 || v != 1) onlyOneOrTwo = false;
    for (int32_t i = 0; i < h * v && b < kMaxBlocksPerMcu; ++i) out.dequant[b++] = dequant;
  }
  out.one_block_larger = anyTwo && onlyOneOrTwo ? 1 : 0;
  return 0;
}

void outputMcu(const McuOutput& out, int32_t column, int32_t row) {
  if (column < out.range.first_column || column >= out.range.end_column ||
      row < out.range.first_row || row >= out.range.end_row) {
    return;
  }
  const IMAGE_COEF_BUFFER* buffer = out.buffer;
  const COEF_BLOCK* source = mcuBlocks(buffer, column, row);
  const int32_t count = buffer->blocks_per_mcu;
  if (out.raw_coefficients) {
    for (int32_t k = 0, b = 0; k < buffer->component_count; ++k) {
      const int32_t h = buffer->component_h[k];
      const int32_t v = buffer->component_v[k];
      for (int32_t vy = 0; vy < v; ++vy) {
        for (int32_t hx = 0; hx < h; ++hx, ++b) {
          storeRawBlock(out.p, k, column * h + hx, row * v + vy, buffer->mcus_per_row * h, source[b]);
        }
      }
    }
    return;
  }
  COEF_BLOCK* blocks = mcuBuffer(out.p);
  if (out.direct) {
    // Dequantise and transform in one pass from the buffer into the MCU buffer.
    for (int32_t i = 0; i < count; ++i) idct8x8DequantKernel(source + i, out.dequant[i], blocks[i].v);
    out.routine(out.p, column, row);
    return;
  }
  std::memcpy(blocks, source, static_cast<size_t>(count) * sizeof(COEF_BLOCK));
  for (int32_t i = 0; i < count; ++i) dequantiseBlockChecked(blocks + i, out.dequant[i]);
  reconstructMcu(out.p, out.scan, column, row, count, blocks, buffer->mcus_per_row,
                 buffer->mcu_rows, out.scale, out.one_block_larger);
  if (out.smoothing != SmoothingMode::kNone) {
    flushSmoothedMcus(out.p, out.scan, out.smoothing, out.range, column, row, count, blocks,
                      buffer->mcus_per_row, buffer->mcu_rows, out.scale, out.one_block_larger);
  }
}

void outputMcuRow(const McuOutput& out, int32_t row) {
  for (int32_t column = out.range.first_column; column < out.range.end_column; ++column) {
    outputMcu(out, column, row);
  }
}

// The Huffman table of a slot, or null when the slot holds none.
const HUFF_DECODE_TABLE* slotTable(const HUFFMAN_TABLE_SLOT* slot) {
  return slot != nullptr ? static_cast<const HUFF_DECODE_TABLE*>(slot->table) : nullptr;
}

}  // namespace

int32_t beginProgressiveScan(JPEG_PROPERTIES* p, SCAN_RECORD* scan) {
  if (p->progressive_scan_count == 0) {
    const int32_t status = prepareCoefficientBuffer(p);
    if (status != 0) return status;
  }
  IMAGE_COEF_BUFFER* buffer = p->coefficient_buffer;
  if (buffer == nullptr) return RMX_STATUS_MEMORY_ERROR;
  const int32_t ss = scan->spectral_start;
  const int32_t se = scan->spectral_end;
  const int32_t ah = scan->approx_high;
  const int32_t al = scan->approx_low;
  const int32_t count = scan->scan_component_count;
  // T.81 G.1.1.1.1: a DC scan codes coefficient 0 alone; an AC scan one
  // component's band inside 1..63. G.1.1.1.2: each refinement adds one bit.
  const bool dc = ss == 0;
  if ((dc && se != 0) || (!dc && (se < ss || se > 63 || count != 1))) return RMX_STATUS_DATA_ERROR;
  if (al > kMaxApproxLow || (ah != 0 && ah != al + 1)) return RMX_STATUS_DATA_ERROR;
  for (int32_t j = 0; j < count; ++j) {
    const int32_t k = scan->scan_components[j].frame_component_index;
    if (k < 0 || k >= buffer->component_count) return RMX_STATUS_DATA_ERROR;
    for (int32_t z = ss; z <= se; ++z) {
      const int8_t known = buffer->coefficient_bits[k][z];
      if (ah == 0 ? known != kCoefficientUncoded : known != ah) return RMX_STATUS_DATA_ERROR;
    }
  }
  for (int32_t j = 0; j < count; ++j) {
    const int32_t k = scan->scan_components[j].frame_component_index;
    for (int32_t z = ss; z <= se; ++z) buffer->coefficient_bits[k][z] = static_cast<int8_t>(al);
  }
  ++p->progressive_scan_count;

  // Completion is counted per component, from what is known of it.
  int32_t dcComplete = 0;
  int32_t acComplete = 0;
  for (int32_t k = 0; k < buffer->component_count; ++k) {
    if (buffer->coefficient_bits[k][0] == 0) ++dcComplete;
    bool all = true;
    for (int32_t z = 1; z < 64 && all; ++z) all = buffer->coefficient_bits[k][z] == 0;
    if (all) ++acComplete;
  }
  p->dc_complete_components = dcComplete;
  p->ac_complete_components = acComplete;
  return 0;
}

namespace {

int32_t decodeProgressive(BYTE_STREAM* stream, SCAN_RECORD* scan, JPEG_PROPERTIES* p, int32_t scale,
                          const MCU_RANGE* range) {
  IMAGE_COEF_BUFFER* buffer = p->coefficient_buffer;
  const int32_t count = scan->scan_component_count;
  if (buffer == nullptr || scan->scan_components == nullptr || count < 1 ||
      count > kMaxScanComponents) {
    return RMX_STATUS_INTERNAL_ERROR;
  }
  const bool complete = imageComplete(p);
  McuOutput out{};
  if (complete) {
    const int32_t status = prepareOutput(out, p, stream, scan, scale);
    if (status != 0) return status;
    if (range != nullptr) {
      out.range = smoothingWindow(out.smoothing, *range, buffer->mcus_per_row, buffer->mcu_rows);
    }
    if (buffer->image_decoded != 0) {
      // A later read of an image the buffer holds whole: output only.
      for (int32_t row = out.range.first_row; row < out.range.end_row; ++row) outputMcuRow(out, row);
      return 0;
    }
  }

  const int32_t ss = scan->spectral_start;
  const int32_t se = scan->spectral_end;
  const int32_t al = scan->approx_low;
  const bool first = scan->approx_high == 0;
  const bool dcScan = ss == 0;
  const int32_t perRow = buffer->mcus_per_row;
  const int32_t rows = buffer->mcu_rows;
  ScanInput in{stream, decoderState(stream), false, false};

  int32_t frameIndex[kMaxScanComponents];
  const HUFF_DECODE_TABLE* tables[kMaxScanComponents];
  for (int32_t j = 0; j < count; ++j) {
    const SCAN_COMPONENT& c = scan->scan_components[j];
    frameIndex[j] = c.frame_component_index;
    if (frameIndex[j] < 0 || frameIndex[j] >= buffer->component_count) return RMX_STATUS_INTERNAL_ERROR;
    tables[j] = dcScan ? slotTable(c.dc_table_slot) : slotTable(c.ac_table_slot);
    // A refinement of DC reads raw bits and needs no table.
    if (tables[j] == nullptr && !(dcScan && !first)) return RMX_STATUS_NO_HUFFMAN_TABLE;
  }

  // One block of scan component j, by the scan's kind.
  const auto decodeBlock = [&](int32_t j, COEF_BLOCK* block) {
    if (dcScan && first) {
      int16_t predictor = static_cast<int16_t>(scan->dc_predictors[j]);
      readBlock(in, [&](const uint8_t* input, int32_t length, int32_t* consumed) {
        return decodeBlockDcFirst(input, length, consumed, block, &predictor, &stream->pending_marker,
                                  al, tables[j], in.state);
      });
      scan->dc_predictors[j] = predictor;
    } else if (dcScan) {
      readBlock(in, [&](const uint8_t* input, int32_t length, int32_t* consumed) {
        return decodeBlockDcRefine(input, length, consumed, block, &stream->pending_marker, al, in.state);
      });
    } else if (first) {
      readBlock(in, [&](const uint8_t* input, int32_t length, int32_t* consumed) {
        return decodeBlockAcFirstKernel(input, length, consumed, block, &stream->pending_marker, ss, se,
                                        al, tables[j], in.state);
      });
    } else {
      readBlock(in, [&](const uint8_t* input, int32_t length, int32_t* consumed) {
        return decodeBlockAcRefineKernel(input, length, consumed, block, &stream->pending_marker, ss,
                                         se, al, tables[j], in.state);
      });
    }
  };

  int32_t row = scan->next_mcu_row;
  int32_t column = scan->next_mcu_column;
  if (row < 0 || column < 0 || row > rows) row = column = 0;

  if (count > 1) {
    // An interleaved DC scan: MCU by MCU, each component's blocks in its own
    // place of the MCU (T.81 A.2.3).
    for (; row < rows; ++row, column = 0) {
      for (; column < perRow; ++column) {
        if (!in.finished) {
          COEF_BLOCK* mcu = mcuBlocks(buffer, column, row);
          for (int32_t j = 0; j < count; ++j) {
            const int32_t k = frameIndex[j];
            const int32_t blocks = buffer->component_h[k] * buffer->component_v[k];
            for (int32_t b = 0; b < blocks && !in.stopped; ++b) {
              decodeBlock(j, mcu + buffer->component_offset[k] + b);
            }
          }
          const int32_t status = restartBoundary(in, scan, static_cast<int64_t>(row) * perRow + column,
                                                 static_cast<int64_t>(perRow) * rows);
          if (status != 0) return status;
        }
        if (complete) outputMcu(out, column, row);
        if (p->interrupt_after_mcu != 0) {
          const bool last = column + 1 == perRow && row + 1 == rows;
          scan->next_mcu_column = last ? 0 : (column + 1) % perRow;
          scan->next_mcu_row = last ? 0 : row + (column + 1 == perRow ? 1 : 0);
          if (last) break;
          p->roi_left = p->roi_right = column;
          p->roi_top = p->roi_bottom = row;
          return RMX_STATUS_INTERRUPT_SUCCESS;
        }
      }
    }
  } else {
    // A one-component scan walks the component's own blocks in raster order
    // (T.81 A.2.2), a band of v block rows per MCU row; blocks wholly outside
    // the image are not coded.
    const int32_t k = frameIndex[0];
    const int32_t v = buffer->component_v[k];
    const int32_t across = buffer->component_blocks_across[k];
    const int32_t down = buffer->component_blocks_down[k];
    const int64_t total = static_cast<int64_t>(across) * down;
    for (; row < rows; ++row) {
      for (int32_t by = row * v; by < (row + 1) * v && by < down && !in.finished; ++by) {
        for (int32_t bx = 0; bx < across; ++bx) {
          if (!in.stopped) decodeBlock(0, componentBlock(buffer, k, bx, by));
          const int32_t status = restartBoundary(in, scan, static_cast<int64_t>(by) * across + bx, total);
          if (status != 0) return status;
          if (in.finished) break;
        }
      }
      if (complete) outputMcuRow(out, row);
      if (p->interrupt_after_mcu != 0) {
        scan->next_mcu_column = 0;
        if (row + 1 == rows) {
          scan->next_mcu_row = 0;
          break;
        }
        scan->next_mcu_row = row + 1;
        p->roi_left = p->roi_right = perRow - 1;
        p->roi_top = p->roi_bottom = row;
        return RMX_STATUS_INTERRUPT_SUCCESS;
      }
    }
  }
  if (complete) buffer->output_done = buffer->image_decoded = 1;
  return 0;
}

}  // namespace

int32_t decodeScanProgressive(BYTE_STREAM* stream, SCAN_RECORD* scan, JPEG_PROPERTIES* p,
                              int32_t scale) {
  return decodeProgressive(stream, scan, p, scale, nullptr);
}

int32_t decodeScanProgressiveRegion(BYTE_STREAM* stream, SCAN_RECORD* scan, JPEG_PROPERTIES* p,
                                    int32_t scale, const MCU_RANGE& range) {
  const int32_t status = decodeProgressive(stream, scan, p, scale, &range);
  if (status != 0) return status;
  return imageComplete(p) ? RMX_STATUS_ROI_SUCCESS : 0;
}

int32_t outputIncompleteProgressiveImage(JPEG_PROPERTIES* p, int32_t scale) {
  IMAGE_COEF_BUFFER* buffer = p->coefficient_buffer;
  if (buffer == nullptr || buffer->output_done != 0) return 0;
  McuOutput out{};
  const int32_t status = prepareOutput(out, p, &p->stream, p->current_scan, scale);
  if (status != 0) return status;
  for (int32_t row = 0; row < buffer->mcu_rows; ++row) outputMcuRow(out, row);
  buffer->output_done = 1;
  const bool region = p->roi_left != 0 || p->roi_top != 0 || p->roi_right != 0 || p->roi_bottom != 0;
  return region ? RMX_STATUS_ROI_SUCCESS : 0;
}
