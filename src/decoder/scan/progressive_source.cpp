#include "decoder/scan/progressive_source.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "codec/byte_stream.h"
#include "codec/frame_grid.h"
#include "codec/huffman_table_slot.h"
#include "codec/marker_reader.h"
#include "codec/markers.h"
#include "codec/mcu_buffer.h"
#include "decoder/scan/bounded_scan.h"
#include "decoder/scan/progressive_buffer.h"
#include "decoder/mcu_sink.h"
#include "decoder/scan/restart_boundary.h"
#include "decoder/scan/sequential_source.h"
#include "decoder/smooth_upsampling.h"
#include "primitives/huffman_block_decoder.h"
#include "primitives/huffman_progressive_decoder.h"

namespace {

// T.81 G.1.1.1.2: Al is at most 13 for 8-bit samples.
constexpr int32_t kMaxApproxLow = 13;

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
// the restart boundary by the one rule (restart_boundary.h). A restart marker
// lets decoding go on; any other marker there ends the scan's data. 0, or -25
// when the input fails while the marker is sought.
int32_t restartBoundarySlow(ScanInput& in, SCAN_RECORD* scan, int64_t index, int64_t total) {
  if (in.finished) {
    // Nothing more is decoded: only a marker whose 0xFF ended the input is completed.
    return completePendingMarker(in.stream) != 0 ? RMX_STATUS_BAD_RST_MARKER : 0;
  }
  RESTART_OUTCOME outcome = RESTART_OUTCOME::kNone;
  if (passRestartBoundary(in.stream, scan, index, total, &outcome) != 0) return RMX_STATUS_BAD_RST_MARKER;
  if (outcome == RESTART_OUTCOME::kRestarted) in.stopped = false;
  if (outcome == RESTART_OUTCOME::kDataEnded) in.stopped = in.finished = true;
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

// The MCUs of row `row` inside the sink's window, from the buffer, the blocks
// a few MCUs ahead asked for while the current ones are output. True when an
// MCU's output was completed (sink->written: the last).
bool putMcuRow(MCU_SINK* sink, const IMAGE_COEF_BUFFER* buffer, int32_t row) {
  const MCU_RANGE& w = sink->window;
  if (row < w.first_row || row >= w.end_row) return false;
  const int32_t perMcu = buffer->blocks_per_mcu;
  bool any = false;
  for (int32_t column = w.first_column; column < w.end_column; ++column) {
    if (column + kPrefetchMcus < w.end_column) prefetchBlocks(mcuBlocks(buffer, column + kPrefetchMcus, row), perMcu);
    if (putMcu(sink, readMcuBlocks(buffer, column, row), column, row)) any = true;
  }
  return any;
}

// putMcu for every MCU from (column, row) on in raster order, for those inside
// the window alone.
void putMcusFrom(MCU_SINK* sink, const IMAGE_COEF_BUFFER* buffer, int32_t column, int32_t row) {
  putBufferMcus(sink, buffer, column, row);
  for (int32_t r = std::max(row + 1, sink->window.first_row); r < sink->window.end_row; ++r) putMcuRow(sink, buffer, r);
}

// The sink of the read, its window the MCUs of `shown` (the region's, or the
// image's) that land in the caller's buffer, with smoothing their neighbours.
int32_t prepareSink(MCU_SINK* sink, JPEG_PROPERTIES* p, SCAN_RECORD* scan, int32_t scale, const MCU_RANGE* region) {
  const int32_t status = selectFrameSink(p, scan, scale, sink);
  if (status != 0) return status;
  const IMAGE_COEF_BUFFER* buffer = p->coefficient_buffer;
  MCU_RANGE range = region != nullptr ? *region : MCU_RANGE{0, buffer->mcus_per_row, 0, buffer->mcu_rows};
  if (p->raw_planes == nullptr) {
    const FRAME_GRID grid = frameGrid(p->frame);
    const int32_t edge = 8 / scale;
    range = mcusInBuffer(p, range, edge * grid.max_h, edge * grid.max_v);
  }
  sink->window = smoothingWindow(sink->smoothing, range, buffer->mcus_per_row, buffer->mcu_rows);
  return 0;
}

// Closes the sink on every way out.
struct SinkCloser {
  MCU_SINK* sink;
  ~SinkCloser() {
    if (sink != nullptr) closeSink(sink);
  }
};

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
  MCU_SINK sink{};
  SinkCloser closer{nullptr};
  bool written = false;
  if (complete) {
    const int32_t status = prepareSink(&sink, p, scan, scale, range);
    if (status != 0) return status;
    closer.sink = &sink;
    if (buffer->image_decoded != 0) {
      // A later read of an image the buffer holds whole: output only.
      for (int32_t row = sink.window.first_row; row < sink.window.end_row; ++row) putMcuRow(&sink, buffer, row);
      return 0;
    }
  }
  // A smoothed MCU is written one MCU (and row) late: an interrupted read stops
  // only after a step that wrote one, and reports that MCU.
  const bool lags = complete && sink.kind == MCU_SINK_KIND::kSmoothed;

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
        if (fresh && in.finished) {
          // The scan's data is over and no scan reached the MCUs left: they
          // read as zero as they are. Only their output is left, done in this
          // call also when interrupts are asked for.
          if (complete) putMcusFrom(&sink, buffer, column, row);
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
        written = complete && putMcu(&sink, readMcuBlocks(buffer, column, row), column, row);
        // Once the scan's data is over the read finishes the scan in this call.
        if (p->interrupt_after_mcu != 0 && !in.finished && (!lags || written)) {
          const bool last = column + 1 == perRow && row + 1 == rows;
          scan->next_mcu_column = last ? 0 : (column + 1) % perRow;
          scan->next_mcu_row = last ? 0 : row + (column + 1 == perRow ? 1 : 0);
          if (last) break;
          p->roi_left = p->roi_right = lags ? sink.written.column : column;
          p->roi_top = p->roi_bottom = lags ? sink.written.row : row;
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
            int32_t blocks = across - bx;
            if (scan->restart_state > 0) {
              blocks = static_cast<int32_t>(std::min<int64_t>(blocks, scan->restart_state - index % scan->restart_state));
            }
            if (first) {
              const int64_t reached = (buffer->written_mcus - static_cast<int64_t>(row) * perRow) * h - bx;
              blocks = static_cast<int32_t>(std::clamp<int64_t>(reached, 0, blocks));
            }
            if (stream->cursor != nullptr && stream->bytes_left >= kBlockRefillThreshold && blocks > 0) {
              if (!first) reachMcus(buffer, static_cast<int64_t>(row) * perRow + (bx + blocks - 1) / h + 1);
              BLOCK_ROW_WALK walk{mcu, hx, h, perMcu, blockMask(buffer, mcu)};
              PRIMITIVE_STATUS status = PRIMITIVE_STATUS_OK;
              int32_t consumed = 0;
              const int32_t done =
                  first ? decodeBlocksAcFirst(stream->cursor, stream->bytes_left, &consumed,
                                              kBlockRefillThreshold, &walk, blocks, &stream->pending_marker,
                                              ss, se, al, tables[0], slotAcFast(acSlot), in.state, &status)
                        : decodeBlocksAcRefine(stream->cursor, stream->bytes_left, &consumed,
                                               kBlockRefillThreshold, &walk, blocks, &stream->pending_marker,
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
      written = complete && putMcuRow(&sink, buffer, row);
      // Once the scan's data is over the read finishes the scan in this call.
      if (p->interrupt_after_mcu != 0 && !in.finished && (!lags || written)) {
        scan->next_mcu_column = 0;
        if (row + 1 == rows) {
          scan->next_mcu_row = 0;
          break;
        }
        scan->next_mcu_row = row + 1;
        p->roi_left = p->roi_right = lags ? sink.written.column : perRow - 1;
        p->roi_top = p->roi_bottom = lags ? sink.written.row : row;
        return RMX_STATUS_INTERRUPT_SUCCESS;
      }
    }
  }
  if (complete) buffer->output_done = buffer->image_decoded = 1;
  return 0;
}

}  // namespace

int32_t decodeProgressiveScan(BYTE_STREAM* stream, SCAN_RECORD* scan, JPEG_PROPERTIES* p, int32_t scale,
                              const MCU_RANGE* region) {
  const int32_t status = decodeProgressive(stream, scan, p, scale, region);
  if (status != 0 || region == nullptr) return status;
  return imageComplete(p) ? RMX_STATUS_ROI_SUCCESS : 0;
}

int32_t outputIncompleteProgressiveImage(JPEG_PROPERTIES* p, int32_t scale) {
  IMAGE_COEF_BUFFER* buffer = p->coefficient_buffer;
  if (buffer == nullptr || buffer->output_done != 0) return 0;
  MCU_SINK sink{};
  const int32_t status = prepareSink(&sink, p, p->current_scan, scale, nullptr);
  if (status != 0) return status;
  SinkCloser closer{&sink};
  for (int32_t row = sink.window.first_row; row < sink.window.end_row; ++row) putMcuRow(&sink, buffer, row);
  buffer->output_done = 1;
  const bool region = p->roi_left != 0 || p->roi_top != 0 || p->roi_right != 0 || p->roi_bottom != 0;
  return region ? RMX_STATUS_ROI_SUCCESS : 0;
}
