#include "decoder/progressive_scan_decoder.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "codec/byte_stream.h"
#include "codec/frame_grid.h"
#include "codec/huffman_table_slot.h"
#include "codec/markers.h"
#include "codec/mcu_buffer.h"
#include "decoder/bounded_scan.h"
#include "decoder/coefficient_buffer.h"
#include "decoder/eighth_output.h"
#include "codec/marker_reader.h"
#include "decoder/mcu_reconstruct.h"
#include "decoder/reduced_output.h"
#include "decoder/scan_decoder.h"
#include "decoder/smooth_upsampling.h"
#include "decoder/table_state.h"
#include "primitives/huffman_block_decoder.h"
#include "primitives/huffman_progressive_decoder.h"
#include "primitives/idct.h"
#include "primitives/quantise.h"
#include "platform/platform_counters.h"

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
  bool restarts;  // the scan has a restart interval
  bool stopped;   // skip blocks until a restart marker
  bool finished;  // nothing more is decoded in this scan
};

// A block could not be decoded: nothing more until a restart marker, and the
// scan's data is over when another marker stopped it, or when no restart
// marker can come.
inline void blockFailed(ScanInput& in) {
  in.stopped = true;
  const int32_t marker = in.stream->pending_marker;
  if (!in.restarts || (marker != 0 && marker != kMarkerPrefix && !isRestartMarker(marker))) {
    in.finished = true;
  }
}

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
  if (status != PRIMITIVE_STATUS_OK) blockFailed(in);
}

// After unit `index` (an MCU, or a block of a one-component scan) of `total`:
// a restart boundary (T.81 F.2.2.4) clears the predictors and the bit state
// (with its end-of-band run) and consumes the RSTn marker. A marker other than
// RSTn there is left pending for the marker loop and ends the scan's data.
// 0, or -25 when the input fails while the marker is sought.
int32_t restartBoundarySlow(ScanInput& in, SCAN_RECORD* scan, int64_t index, int64_t total) {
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

// The buffer is far larger than the caches and a scan of one component touches
// its blocks a stride apart, which the hardware prefetchers follow poorly: the
// blocks a few MCUs ahead are asked for while the current ones decode.
constexpr int32_t kPrefetchMcus = 3;

inline void prefetchBlocks(const COEF_BLOCK* first, int32_t count) {
  const char* bytes = reinterpret_cast<const char*>(first);
  for (int32_t i = 0; i < count * static_cast<int32_t>(sizeof(COEF_BLOCK)); i += 64) {
    __builtin_prefetch(bytes + i, 1);
  }
}

// The common case inline: no restart interval, and no marker to resolve.
inline int32_t restartBoundary(ScanInput& in, SCAN_RECORD* scan, int64_t index, int64_t total) {
  if (in.stream->pending_marker != kMarkerPrefix && (scan->restart_state <= 0 || in.finished)) {
    return 0;
  }
  return restartBoundarySlow(in, scan, index, total);
}

// A DC scan reads and writes only the first cache line of each block.
inline void prefetchDcLines(const COEF_BLOCK* first, int32_t count) {
  for (int32_t i = 0; i < count; ++i) __builtin_prefetch(first + i, 1);
}

// A block holding only its DC, written whole with streaming stores.
inline void storeDcOnlyBlock(COEF_BLOCK* block, int16_t dc) {
  __m128i* lines = reinterpret_cast<__m128i*>(block->v);
  _mm_stream_si128(lines, _mm_cvtsi32_si128(static_cast<uint16_t>(dc)));
  for (int32_t i = 1; i < 8; ++i) _mm_stream_si128(lines + i, _mm_setzero_si128());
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
  REDUCED_MCU_ROUTINE reduced;  // 1/2 and 1/4 reads of the common layouts, from the buffer
  EIGHTH_OUTPUT eighth;         // 1/8 reads of the common layouts
  const DEQUANT_TABLE* dequant[kMaxBlocksPerMcu];
  MCU_RANGE range;  // the MCUs output (with smoothing, their neighbours too)
  // MCUs handed to output, reported to the platform's counters once per call.
  mutable int64_t output_mcus;
  ~McuOutput() { platformCountOutputMcus(output_mcus); }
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
  out.raw_coefficients = raw != nullptr && raw->plane_kind == RMX_PLANE_KIND_COEFFICIENTS;
  out.routine = stream->workspace != nullptr ? stream->workspace->decoder_mcu_routine : nullptr;
  if (raw == nullptr && out.routine == nullptr) return RMX_STATUS_INVALID_JPEG_PROPERTIES;
  if (raw != nullptr && !out.raw_coefficients && scale != 1) return RMX_STATUS_INVALID_JPEG_PROPERTIES;
  // Reduced reads and smoothing go through reconstruction (and its ring).
  out.smoothing = raw == nullptr ? smoothingMode(p, scale) : SmoothingMode::kNone;
  out.direct = raw == nullptr && scale == 1 && out.smoothing == SmoothingMode::kNone;
  out.reduced = raw == nullptr && scale != 1 && out.smoothing == SmoothingMode::kNone
                    ? selectReducedOutputOfFrame(p).routine
                    : nullptr;
  out.eighth = raw == nullptr && scale == 8 && out.smoothing == SmoothingMode::kNone
                   ? selectEighthOutputOfFrame(p)
                   : EIGHTH_OUTPUT{nullptr, EighthChroma::kNone};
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

// Pixels go only to the MCUs that can land in the caller's buffer (with
// smoothing, with their neighbours): the others would be transformed and
// placed for nothing. The MCUs of `shown` (the region's, or the image's).
void boundOutputByBuffer(McuOutput& out, const MCU_RANGE& shown) {
  const IMAGE_COEF_BUFFER* buffer = out.buffer;
  MCU_RANGE range = shown;
  if (out.p->raw_planes == nullptr) {
    const FRAME_GRID grid = frameGrid(out.p->frame);
    const int32_t edge = 8 / out.scale;
    range = mcusInBuffer(out.p, range, edge * grid.max_h, edge * grid.max_v);
  }
  out.range = smoothingWindow(out.smoothing, range, buffer->mcus_per_row, buffer->mcu_rows);
}

void outputMcu(const McuOutput& out, int32_t column, int32_t row) {
  if (column < out.range.first_column || column >= out.range.end_column ||
      row < out.range.first_row || row >= out.range.end_row) {
    return;
  }
  ++out.output_mcus;
  const IMAGE_COEF_BUFFER* buffer = out.buffer;
  const COEF_BLOCK* source = readMcuBlocks(buffer, column, row);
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
  if (out.reduced != nullptr) {
    out.reduced(out.p, source, out.dequant, column, row);
    return;
  }
  COEF_BLOCK* blocks = mcuBuffer(out.p);
  if (out.eighth.routine != nullptr) {
    // Only the DC coefficients (and 4:2:0 chroma's 2x2 transform) are shown.
    eighthMcuFromQuantised(source, out.dequant, buffer->component_h[0] * buffer->component_v[0], count,
                           out.eighth.chroma, blocks);
    out.eighth.routine(out.p, column, row);
    return;
  }
  if (out.direct) {
    // Dequantise and transform in one pass from the buffer into the MCU buffer.
    for (int32_t i = 0; i < count; ++i) idct8x8DequantKernel(source + i, out.dequant[i], blocks[i].v);
    out.routine(out.p, column, row);
    return;
  }
  if (out.smoothing != SmoothingMode::kNone && out.scale == 1) {
    // Full-size smoothing: dequantised and transformed in one pass into the
    // MCU buffer, then into the ring, as the sequential decoder does.
    for (int32_t i = 0; i < count; ++i) idct8x8DequantKernel(source + i, out.dequant[i], blocks[i].v);
    smoothRingStep(out.p, out.stream, out.scan, out.smoothing, column, row, count, blocks,
                   buffer->mcus_per_row, buffer->mcu_rows, out.scale, out.one_block_larger);
  } else {
    std::memcpy(blocks, source, static_cast<size_t>(count) * sizeof(COEF_BLOCK));
    for (int32_t i = 0; i < count; ++i) dequantiseBlockChecked(blocks + i, out.dequant[i]);
    reconstructMcu(out.p, out.scan, column, row, count, blocks, buffer->mcus_per_row,
                   buffer->mcu_rows, out.scale, out.one_block_larger);
  }
  if (out.smoothing != SmoothingMode::kNone) {
    flushSmoothedMcus(out.p, out.scan, out.smoothing, out.range, column, row, count, blocks,
                      buffer->mcus_per_row, buffer->mcu_rows, out.scale, out.one_block_larger);
  }
}

void outputMcuRow(const McuOutput& out, int32_t row) {
  if (row < out.range.first_row || row >= out.range.end_row) return;
  const int32_t perMcu = out.buffer->blocks_per_mcu;
  for (int32_t column = out.range.first_column; column < out.range.end_column; ++column) {
    if (column + kPrefetchMcus < out.range.end_column) {
      prefetchBlocks(mcuBlocks(out.buffer, column + kPrefetchMcus, row), perMcu);
    }
    outputMcu(out, column, row);
  }
}

// What outputMcu does for every MCU from (column, row) on in raster order, for
// those inside the range alone (it does nothing for the others).
void outputMcusFrom(const McuOutput& out, int32_t column, int32_t row) {
  for (int32_t c = std::max(column, out.range.first_column); c < out.range.end_column; ++c) {
    outputMcu(out, c, row);
  }
  for (int32_t r = std::max(row + 1, out.range.first_row); r < out.range.end_row; ++r) outputMcuRow(out, r);
}

// The Huffman table of a slot, or null when the slot holds none.
const HUFF_DECODE_TABLE* slotTable(const HUFFMAN_TABLE_SLOT* slot) {
  return slot != nullptr && slot->table != nullptr ? slotDecodeTable(slot) : nullptr;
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
    boundOutputByBuffer(out, range != nullptr ? *range : out.range);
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
  ScanInput in{stream, decoderState(stream), scan->restart_state > 0, false, false};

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

  // One block of scan component j, by the scan's kind. A DC block whose bits
  // the state holds already is decoded in place: readBlock would neither top
  // up the stream nor read a byte.
  const auto holdsBlock = [&]() {
    return in.state != nullptr && stream->cursor != nullptr && stream->bytes_left >= kBlockRefillThreshold;
  };
  const auto decodeBlock = [&](int32_t j, COEF_BLOCK* block) {
    if (dcScan && first) {
      int16_t predictor = static_cast<int16_t>(scan->dc_predictors[j]);
      if (!holdsBlock() || !decodeDcFirstFromHeldBits(block, &predictor, al, tables[j], in.state)) {
        readBlock(in, [&](const uint8_t* input, int32_t length, int32_t* consumed) {
          return decodeBlockDcFirst(input, length, consumed, block, &predictor, &stream->pending_marker,
                                    al, tables[j], in.state);
        });
      }
      scan->dc_predictors[j] = predictor;
    } else if (dcScan) {
      if (holdsBlock() && decodeDcRefineFromHeldBits(block, al, in.state)) return;
      readBlock(in, [&](const uint8_t* input, int32_t length, int32_t* consumed) {
        return decodeBlockDcRefine(input, length, consumed, block, &stream->pending_marker, al, in.state);
      });
    } else if (first) {
      readBlock(in, [&](const uint8_t* input, int32_t length, int32_t* consumed) {
        return decodeBlockAcFirstMasked(input, length, consumed, block, blockMask(buffer, block),
                                        &stream->pending_marker, ss, se, al, tables[j], in.state);
      });
    } else {
      readBlock(in, [&](const uint8_t* input, int32_t length, int32_t* consumed) {
        return decodeBlockAcRefineKernel(input, length, consumed, block, &stream->pending_marker, ss,
                                         se, al, tables[j], in.state);
      });
      // The block on its own: its mask taken again from what it holds now.
      *blockMask(buffer, block) = blockAcMask(block);
    }
  };

  int32_t row = scan->next_mcu_row;
  int32_t column = scan->next_mcu_column;
  if (row < 0 || column < 0 || row > rows) row = column = 0;

  if (count > 1) {
    // An interleaved DC scan: MCU by MCU, each component's blocks in its own
    // place of the MCU (T.81 A.2.3).
    const int64_t mcuCount = static_cast<int64_t>(perRow) * rows;
    // A DC first scan over every frame component writes whole blocks into the
    // MCUs no scan has reached yet, each in one streaming store: the lines are
    // neither read nor kept in the caches. Other scans clear such MCUs first.
    const bool writesWhole = dcScan && first && count == buffer->component_count;
    // Streaming stores are ordered with later stores only by a fence: one on
    // every way out, so the caller (or another thread it hands the record to)
    // sees the blocks.
    struct FenceOnExit {
      bool needed;
      ~FenceOnExit() {
        if (needed) _mm_sfence();
      }
    } fence{writesWhole};
    COEF_BLOCK scratch;
    for (; row < rows; ++row, column = 0) {
      for (; column < perRow; ++column) {
        const int64_t index = static_cast<int64_t>(row) * perRow + column;
        const bool fresh = index >= buffer->written_mcus;
        if (fresh && in.finished && p->interrupt_after_mcu == 0) {
          // The scan's data is over and no scan reached the MCUs left: they
          // read as zero as they are. Only their output is left.
          if (complete) outputMcusFrom(out, column, row);
          row = rows;
          break;
        }
        // An MCU no scan has reached is left as it is (all zero) while nothing
        // is decoded, until a restart marker lets decoding go on.
        if (!fresh || (!in.finished && !in.stopped)) {
          COEF_BLOCK* mcu = mcuBlocks(buffer, column, row);
          if (fresh) reachMcus(buffer, writesWhole ? index : index + 1);
          if (!in.finished && !writesWhole && index + kPrefetchMcus < mcuCount) {
            prefetchDcLines(mcu + kPrefetchMcus * buffer->blocks_per_mcu, buffer->blocks_per_mcu);
          }
          for (int32_t j = 0; j < count; ++j) {
            const int32_t k = frameIndex[j];
            const int32_t blocks = buffer->component_h[k] * buffer->component_v[k];
            for (int32_t b = 0; b < blocks; ++b) {
              COEF_BLOCK* block = mcu + buffer->component_offset[k] + b;
              if (!(fresh && writesWhole)) {
                if (!in.finished && !in.stopped) decodeBlock(j, block);
                continue;
              }
              scratch.v[0] = 0;
              if (!in.finished && !in.stopped) decodeBlock(j, &scratch);
              storeDcOnlyBlock(block, scratch.v[0]);
              *blockMask(buffer, block) = 0;
            }
          }
          if (fresh && writesWhole) buffer->written_mcus = index + 1;
        }
        if (!in.finished) {
          const int32_t status = restartBoundary(in, scan, index, mcuCount);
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
    const int32_t h = buffer->component_h[k];
    const int32_t v = buffer->component_v[k];
    const int32_t across = buffer->component_blocks_across[k];
    const int32_t down = buffer->component_blocks_down[k];
    const int64_t total = static_cast<int64_t>(across) * down;
    const int32_t perMcu = buffer->blocks_per_mcu;
    const bool firstAc = first && !dcScan && in.state != nullptr;
    // AC scans decode runs of blocks in one call, with combined lookups.
    const bool acRuns = !dcScan && in.state != nullptr;
    // The lookups made with the AC table (huffman_table_slot.h).
    const HUFFMAN_TABLE_SLOT* acSlot = scan->scan_components[0].ac_table_slot;
    for (; row < rows; ++row) {
      for (int32_t by = row * v; by < (row + 1) * v && by < down && !in.finished; ++by) {
        // The component's blocks of this block row lie h at a time, one MCU apart.
        COEF_BLOCK* mcu = mcuBlocks(buffer, 0, row) + buffer->component_offset[k] + (by - row * v) * h;
        for (int32_t bx = 0, hx = 0; bx < across; ++bx) {
          if (acRuns && !in.stopped) {
            // As many blocks as the input allows in one call, the bit window
            // kept across them.
            if (stream->bytes_left < kBlockRefillThreshold) streamRefill(stream);
            // Up to the end of the row, or to the next restart boundary; a
            // first pass only over MCUs already reached (as the DC first scan
            // leaves them all), since one block at a time it reaches only the
            // MCUs whose blocks it decodes.
            const int64_t index = static_cast<int64_t>(by) * across + bx;
            int32_t count = across - bx;
            if (scan->restart_state > 0) {
              count = static_cast<int32_t>(std::min<int64_t>(count, scan->restart_state - index % scan->restart_state));
            }
            if (first) {
              const int64_t reached = (buffer->written_mcus - static_cast<int64_t>(row) * perRow) * h - bx;
              count = static_cast<int32_t>(std::clamp<int64_t>(reached, 0, count));
            }
            if (stream->cursor != nullptr && stream->bytes_left >= kBlockRefillThreshold && count > 0) {
              if (!first) reachMcus(buffer, static_cast<int64_t>(row) * perRow + (bx + count - 1) / h + 1);
              BLOCK_ROW_WALK walk{mcu, hx, h, perMcu, blockMask(buffer, mcu)};
              PRIMITIVE_STATUS status = PRIMITIVE_STATUS_OK;
              int32_t consumed = 0;
              const int32_t done =
                  first ? decodeBlocksAcFirst(stream->cursor, stream->bytes_left, &consumed,
                                              kBlockRefillThreshold, &walk, count, &stream->pending_marker,
                                              ss, se, al, tables[0], slotAcFast(acSlot), in.state, &status)
                        : decodeBlocksAcRefine(stream->cursor, stream->bytes_left, &consumed,
                                               kBlockRefillThreshold, &walk, count, &stream->pending_marker,
                                               ss, se, al, tables[0], slotAcRefine(acSlot), in.state, &status);
              streamAdvance(stream, consumed);
              bx += done;
              mcu = walk.group;
              hx = walk.index;
              if (status == PRIMITIVE_STATUS_OK && done > 0) {
                // Only the last block of the run can end a restart interval.
                const int32_t restart = restartBoundary(in, scan, index + done - 1, total);
                if (restart != 0) return restart;
                --bx;  // the loop's step
                continue;
              }
              // Block bx failed as a block decoded alone would have: it goes
              // on below as one, with nothing more decoded.
              if (status != PRIMITIVE_STATUS_OK) blockFailed(in);
            }
          }
          // Blocks a first pass will pass inside its end-of-band run are not
          // touched: they are not asked for.
          if (hx == 0 && bx + kPrefetchMcus * h < across &&
              !(firstAc && in.state->eob_run >= (kPrefetchMcus + 1) * h)) {
            prefetchBlocks(mcu + kPrefetchMcus * perMcu, h);
          }
          if (firstAc && in.state->eob_run > 0) {
            // Inside an end-of-band run a first pass codes nothing in the block.
            --in.state->eob_run;
          } else if (!in.stopped) {
            reachMcus(buffer, static_cast<int64_t>(row) * perRow + bx / h + 1);
            decodeBlock(0, mcu + hx);
          }
          if (++hx == h) {
            hx = 0;
            mcu += perMcu;
          }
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
  boundOutputByBuffer(out, out.range);
  for (int32_t row = out.range.first_row; row < out.range.end_row; ++row) outputMcuRow(out, row);
  buffer->output_done = 1;
  const bool region = p->roi_left != 0 || p->roi_top != 0 || p->roi_right != 0 || p->roi_bottom != 0;
  return region ? RMX_STATUS_ROI_SUCCESS : 0;
}
