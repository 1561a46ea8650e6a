#include "decoder/scan_decoder.h"

#include <cstdint>
#include <cstring>

#include "codec/byte_stream.h"
#include "codec/frame_grid.h"
#include "codec/huffman_table_slot.h"
#include "codec/io_mode.h"
#include "codec/marker_reader.h"
#include "codec/mcu_buffer.h"
#include "codec/mcu_raster.h"
#include "codec/scan_record.h"
#include "decoder/bounded_scan.h"
#include "decoder/eighth_output.h"
#include "decoder/mcu_placement.h"
#include "decoder/mcu_reconstruct.h"
#include "decoder/progressive_scan_decoder.h"
#include "decoder/reduced_output.h"
#include "decoder/region_scan_decoder.h"
#include "decoder/scaled_output.h"
#include "decoder/smooth_upsampling.h"
#include "primitives/huffman_block_decoder.h"
#include "primitives/huffman_decoder_state.h"
#include "primitives/idct.h"
#include "platform/platform_counters.h"
#include "primitives/quantise.h"

namespace {

HUFF_DECODER_STATE* decoderState(BYTE_STREAM* stream) {
  if (stream->workspace != nullptr && stream->workspace->coder_state != nullptr) {
    return static_cast<HUFF_DECODER_STATE*>(stream->workspace->coder_state);
  }
  return static_cast<HUFF_DECODER_STATE*>(stream->coder_state);
}

// What the decoder needs of one scan component, checked once per call.
struct ComponentWork {
  const HUFFMAN_TABLE_SLOT* dc;
  const HUFFMAN_TABLE_SLOT* ac;
  const DEQUANT_TABLE* dequant;
  int32_t frame_index;
  int32_t h;        // blocks across in one MCU
  int32_t v;        // blocks down
  int32_t frame_h;  // the frame component's factors (raw plane layout)
  int32_t frame_v;
};

// The one entry for a block the multi-block kernel did not take: refill when the
// window runs low, the fast kernel, the exact path where it declines, then the
// cursor over the bytes consumed. 0, or the refill's error. The block decoder's
// own status is not used: a damaged block keeps what was decoded and decoding
// goes on with the bytes it consumed.
inline int32_t decodeBlockInto(BYTE_STREAM* stream, HUFF_DECODER_STATE* state,
                               const HUFF_BLOCK_PLAN& plan, int16_t* predictor,
                               COEF_BLOCK* block) {
  if (__builtin_expect(stream->bytes_left < kBlockRefillThreshold, 0)) {
    const int32_t status = streamRefill(stream);
    if (status != RMX_STATUS_SUCCESS) return status;
  }
  const uint8_t* input = stream->cursor;
  const int32_t length = stream->bytes_left;
  // The block decoder's own argument checks: it reads nothing without input.
  if (__builtin_expect(input == nullptr || length < 0, 0)) return RMX_STATUS_SUCCESS;
  int32_t consumed = 0;
  decodeBlockBaselineCombined(input, length, &consumed, block, predictor, &stream->pending_marker,
                              plan.dc, plan.ac, plan.ac_fast, state);
  streamAdvance(stream, consumed);
  return RMX_STATUS_SUCCESS;
}

// The quantised blocks of one MCU into `blocks`: as many as the multi-block kernel
// takes in one run with the bit window in registers, while at least the refill
// threshold of input is left before each, then the rest one by one. The scan's
// predictors move with the blocks, also when a refill fails (its status returned).
inline int32_t decodeMcuBlocks(BYTE_STREAM* stream, HUFF_DECODER_STATE* state,
                               const HUFF_BLOCK_PLAN* plans, int32_t blockCount,
                               int32_t componentCount, SCAN_RECORD* scan, COEF_BLOCK* blocks) {
  int16_t predictors[kMaxScanComponents];
  for (int32_t k = 0; k < componentCount; ++k) {
    predictors[k] = static_cast<int16_t>(scan->dc_predictors[k]);
  }
  int32_t done = 0;
  if (stream->cursor != nullptr && stream->bytes_left >= kBlockRefillThreshold) {
    int32_t consumed = 0;
    done = decodeBlocksBaselineFastCombined(stream->cursor, stream->bytes_left, &consumed,
                                            kBlockRefillThreshold, blocks, plans, blockCount,
                                            predictors, &stream->pending_marker, state);
    streamAdvance(stream, consumed);
  }
  int32_t status = RMX_STATUS_SUCCESS;
  for (int32_t i = done; i < blockCount && status == RMX_STATUS_SUCCESS; ++i) {
    status = decodeBlockInto(stream, state, plans[i], &predictors[plans[i].predictor], blocks + i);
  }
  for (int32_t k = 0; k < componentCount; ++k) scan->dc_predictors[k] = predictors[k];
  return status;
}

// What the loop does to each block after decoding it.
enum BLOCK_WORK : int32_t {
  BLOCK_WORK_FULL,      // dequantise and transform at full size, in one pass
  BLOCK_WORK_HALF,      // dequantise and the 4x4 transform, into the block's corner
  BLOCK_WORK_QUARTER,   // dequantise and the 2x2 transform, into the block's corner
  BLOCK_WORK_EIGHTH,    // the 1/8 sample from the DC coefficient alone
  BLOCK_WORK_NONE,      // decoded to stay in step; not shown
};

// The work for a block of a reduced read: the transform of the read's scale,
// one size larger for one-block components of an image mixing 1x1 and 2x2.
BLOCK_WORK reducedBlockWork(int32_t scale, bool larger) {
  switch (scale) {
    case 2:
      return larger ? BLOCK_WORK_FULL : BLOCK_WORK_HALF;
    case 4:
      return larger ? BLOCK_WORK_HALF : BLOCK_WORK_QUARTER;
    default:
      return larger ? BLOCK_WORK_QUARTER : BLOCK_WORK_EIGHTH;
  }
}

// The quantised block `source` transformed into `block` (the same block, or
// the MCU buffer's for a block of a decoded run).
inline void transformBlock(BLOCK_WORK work, const COEF_BLOCK* source, const DEQUANT_TABLE* dequant,
                           COEF_BLOCK* block) {
  if (work == BLOCK_WORK_FULL) {
    idct8x8DequantKernel(source, dequant, block->v);
    return;
  }
  if (work == BLOCK_WORK_EIGHTH) {
    block->v[0] = eighthSample(source->v[0], dequant->v[0]);
    return;
  }
  // The reduced results go to the block's corner; the reduced stores read
  // nothing else of it.
  switch (work) {
    case BLOCK_WORK_HALF: {
      alignas(16) int16_t samples[16];
      idct8x8To4x4DequantKernel(source, dequant, samples);
      for (int32_t y = 0; y < 4; ++y) std::memcpy(block->v + 8 * y, samples + 4 * y, 8);
      break;
    }
    case BLOCK_WORK_QUARTER: {
      alignas(16) int16_t samples[4];
      idct8x8To2x2DequantKernel(source, dequant, samples);
      std::memcpy(block->v, samples, 4);
      std::memcpy(block->v + 8, samples + 2, 4);
      break;
    }
    default:
      break;
  }
}

// The interrupt stop with smoothing: the MCU reported is the last one written,
// which lags one MCU (two-way: also one MCU row; a row's last MCU is flushed
// with it).
int32_t stopAfterSmoothedMcu(JPEG_PROPERTIES* p, SCAN_RECORD* scan, const MCU_RASTER& raster,
                             SmoothingMode smoothing, int32_t column, int32_t row) {
  const int32_t status = stopAfterMcu(p, scan, raster, column, row);
  if (status != RMX_STATUS_INTERRUPT_SUCCESS) return status;
  int32_t shownColumn = column;
  int32_t shownRow = row;
  if (column != raster.mcus_per_row - 1) {
    shownColumn = column - 1;
    if (shownColumn < 0) {
      shownColumn = raster.mcus_per_row - 1;
      --shownRow;
    }
  }
  if (smoothing == SmoothingMode::kTwoWay) --shownRow;
  p->roi_left = p->roi_right = shownColumn < 0 ? 0 : shownColumn;
  p->roi_top = p->roi_bottom = shownRow < 0 ? 0 : shownRow;
  return status;
}

// Quantised coefficients of one MCU into the caller's raw planes, each block at
// its place in its component's plane; a one-component scan walks the component's
// own blocks.
void storeRawCoefficients(JPEG_PROPERTIES* p, const ComponentWork* work, int32_t componentCount,
                          int32_t framePerRow, int32_t column, int32_t row,
                          const COEF_BLOCK* blocks) {
  const bool single = componentCount == 1;
  for (int32_t k = 0; k < componentCount; ++k) {
    const ComponentWork& w = work[k];
    const int32_t planeBlocksPerRow = framePerRow * w.frame_h;
    for (int32_t vy = 0; vy < w.v; ++vy) {
      for (int32_t hx = 0; hx < w.h; ++hx, ++blocks) {
        if (single) {
          storeRawBlock(p, w.frame_index, column, row, planeBlocksPerRow, *blocks);
        } else {
          storeRawBlock(p, w.frame_index, column * w.h + hx, row * w.v + vy, planeBlocksPerRow,
                        *blocks);
        }
      }
    }
  }
}

// Reports the blocks a scan call entropy-decoded one by one, however it ends.
struct DecodedBlockTally {
  int64_t blocks = 0;
  ~DecodedBlockTally() { platformCountDecodedBlocks(blocks); }
};

}  // namespace

int32_t decodeMcuRun(BYTE_STREAM* stream, HUFF_DECODER_STATE* state, const HUFF_BLOCK_PLAN* runPlans,
                     int32_t blockCount, int32_t mcus, int32_t componentCount, SCAN_RECORD* scan,
                     COEF_BLOCK* blocks, int32_t* status) {
  int16_t predictors[kMaxScanComponents];
  for (int32_t k = 0; k < componentCount; ++k) {
    predictors[k] = static_cast<int16_t>(scan->dc_predictors[k]);
  }
  int32_t consumed = 0;
  const int32_t done = decodeBlocksBaselineFastCombined(
      stream->cursor, stream->bytes_left, &consumed, kBlockRefillThreshold, blocks, runPlans,
      mcus * blockCount, predictors, &stream->pending_marker, state);
  streamAdvance(stream, consumed);
  int32_t complete = done / blockCount;
  *status = RMX_STATUS_SUCCESS;
  if (done % blockCount != 0) {
    COEF_BLOCK* partial = blocks + complete * blockCount;
    for (int32_t i = done % blockCount; i < blockCount && *status == RMX_STATUS_SUCCESS; ++i) {
      *status = decodeBlockInto(stream, state, runPlans[i], &predictors[runPlans[i].predictor],
                                partial + i);
    }
    if (*status == RMX_STATUS_SUCCESS) ++complete;
  }
  for (int32_t k = 0; k < componentCount; ++k) scan->dc_predictors[k] = predictors[k];
  return complete;
}

int32_t handleRestartBoundary(BYTE_STREAM* stream, SCAN_RECORD* scan, int32_t mcusPerRow,
                              int32_t mcuRows, int32_t column, int32_t row) {
  const int32_t status = completePendingMarker(stream);
  if (status != RMX_STATUS_SUCCESS) return status;
  if (!restartFollows(MCU_RASTER{mcusPerRow, mcuRows, scan->restart_state}, column, row)) {
    return RMX_STATUS_SUCCESS;
  }
  for (int32_t& predictor : scan->dc_predictors) predictor = 0;
  resetHuffDecoderState(decoderState(stream));
  return consumeRestartMarker(stream);
}

int32_t decodeScanSequential(BYTE_STREAM* stream, SCAN_RECORD* scan, JPEG_PROPERTIES* p,
                             int32_t scale) {
  const FRAME_HEADER& frame = p->frame;
  const int32_t count = scan->scan_component_count;
  if (count < 1 || count > kMaxScanComponents || scan->scan_components == nullptr ||
      frame.components == nullptr || frame.component_count < 1) {
    return RMX_STATUS_DATA_ERROR;
  }
  const bool single = count == 1;

  // Tables and block counts, checked so that only data the buffers can hold is
  // ever decoded and only tables that exist are ever read.
  ComponentWork work[kMaxScanComponents];
  int32_t blocksPerMcu = 0;
  for (int32_t k = 0; k < count; ++k) {
    const SCAN_COMPONENT& c = scan->scan_components[k];
    ComponentWork& w = work[k];
    if (c.frame_component_index < 0 || c.frame_component_index >= frame.component_count) {
      return RMX_STATUS_DATA_ERROR;
    }
    if (c.dc_table_slot == nullptr || c.ac_table_slot == nullptr || c.dc_table_slot->table == nullptr ||
        c.ac_table_slot->table == nullptr) {
      return RMX_STATUS_NO_HUFFMAN_TABLE;
    }
    if (c.quant_table == nullptr || c.quant_table->values == nullptr) {
      return RMX_STATUS_NO_QUANTIZATION_TABLE;
    }
    w.dc = c.dc_table_slot;
    w.ac = c.ac_table_slot;
    w.dequant = reinterpret_cast<const DEQUANT_TABLE*>(c.quant_table->values);
    w.frame_index = c.frame_component_index;
    w.frame_h = frameComponentH(frame, w.frame_index);
    w.frame_v = frameComponentV(frame, w.frame_index);
    w.h = single ? 1 : scanComponentH(frame, c);
    w.v = single ? 1 : scanComponentV(frame, c);
    if (w.h < 1 || w.v < 1 || w.frame_h < 1 || w.frame_v < 1) return RMX_STATUS_ERROR_SOF;
    blocksPerMcu += w.h * w.v;
  }
  if (blocksPerMcu > kMaxBlocksPerMcu) return RMX_STATUS_ERROR_SOF;

  // The grid: a one-component scan walks its component's own blocks (T.81 A.2.2).
  const FRAME_GRID grid = scanGrid(frame, *scan);
  const MCU_RASTER raster{grid.mcus_per_row, grid.mcu_rows, scan->restart_state};
  const int32_t framePerRow = frameGrid(frame).mcus_per_row;
  const MCU_RANGE wholeGrid{0, raster.mcus_per_row, 0, raster.mcu_rows};

  const int32_t oneBlockLarger = oneBlockComponentsLarger(frame);

  // Where the MCUs go: straight to the output routine (full-size pixels), into
  // the caller's raw planes as coefficients, or through reconstruction. Every MCU
  // must reach an output that exists: never run a missing routine.
  const RAW_PLANES* raw = p->raw_planes;
  const bool rawCoefficients = raw != nullptr && raw->plane_kind == RMX_PLANE_KIND_COEFFICIENTS;
  if (raw == nullptr) {
    if (stream->workspace == nullptr || stream->workspace->decoder_mcu_routine == nullptr) {
      return RMX_STATUS_INVALID_JPEG_PROPERTIES;
    }
  } else if (!rawCoefficients && scale != 1) {
    return RMX_STATUS_INVALID_JPEG_PROPERTIES;
  }
  // Pixels: every block is transformed here at the read's scale. Full size
  // without smoothing, and the fast 1/8 layouts, go straight to a routine;
  // other reduced reads to the reduced stores; smoothing through its ring,
  // sized for this scan's grid.
  const bool toPixels = raw == nullptr;
  const SmoothingMode smoothing = toPixels ? smoothingMode(p, scale) : SmoothingMode::kNone;
  if (smoothing != SmoothingMode::kNone) {
    const int32_t status = ensureSmoothRing(p, grid.mcus_per_row + 2, blocksPerMcu);
    if (status != RMX_STATUS_SUCCESS) return status;
  }
  const EIGHTH_OUTPUT eighth = toPixels && smoothing == SmoothingMode::kNone
                                   ? selectEighthOutput(p, scan)
                                   : EIGHTH_OUTPUT{nullptr, EighthChroma::kNone};
  // 1/2 and 1/4 reads of the common layouts: transformed, converted and stored
  // by one routine straight from the quantised blocks.
  const REDUCED_OUTPUT reduced = toPixels && smoothing == SmoothingMode::kNone
                                     ? selectReducedOutput(p, scan)
                                     : REDUCED_OUTPUT{nullptr, nullptr};
  const MCU_ROUTINE routine = !toPixels                 ? nullptr
                              : eighth.routine != nullptr ? eighth.routine
                              : scale == 1 && smoothing == SmoothingMode::kNone
                                  ? stream->workspace->decoder_mcu_routine
                                  : nullptr;
  HUFF_DECODER_STATE* const state = decoderState(stream);
  if (state == nullptr) return RMX_STATUS_INVALID_JPEG_PROPERTIES;

  COEF_BLOCK* blocks = mcuBuffer(p);
  int32_t row = scan->next_mcu_row;
  int32_t column = scan->next_mcu_column;
  if (row < 0 || column < 0) row = column = 0;
  if (row >= raster.mcu_rows) return RMX_STATUS_SUCCESS;

  // Each block of the MCU in order: its tables, predictor and dequantiser.
  HUFF_BLOCK_PLAN plans[kMaxBlocksPerMcu];
  const DEQUANT_TABLE* dequants[kMaxBlocksPerMcu];
  BLOCK_WORK blockWork[kMaxBlocksPerMcu];
  for (int32_t k = 0, i = 0; k < count; ++k) {
    const SCAN_COMPONENT& c = scan->scan_components[k];
    const bool oneBlock = scanComponentH(frame, c) * scanComponentV(frame, c) == 1;
    for (int32_t n = work[k].h * work[k].v; n > 0; --n, ++i) {
      if (eighth.routine != nullptr) {
        blockWork[i] = k == 0                                     ? BLOCK_WORK_EIGHTH
                       : eighth.chroma == EighthChroma::kTwoByTwo ? BLOCK_WORK_QUARTER
                       : eighth.chroma == EighthChroma::kDc       ? BLOCK_WORK_EIGHTH
                                                                  : BLOCK_WORK_NONE;
      } else {
        blockWork[i] = scale == 1 ? BLOCK_WORK_FULL : reducedBlockWork(scale, oneBlockLarger != 0 && oneBlock);
      }
      // The combined lookups were made with the tables (huffman_table_slot.h).
      plans[i] = {slotDecodeTable(work[k].dc), slotDecodeTable(work[k].ac), slotAcFast(work[k].ac), k,
                  slotDcFast(work[k].dc)};
      dequants[i] = work[k].dequant;
    }
  }

  // The pixels one MCU covers at the read's scale (a one-component scan walks
  // its component's blocks), for the shortcuts of output that follows the
  // caller's buffer. All-zero MCUs of a reduced read without a routine of its
  // own go to the reduced stores.
  const FRAME_GRID frameFactors = frameGrid(frame);
  const int32_t mcuWidth =
      (single ? 8 * (frameFactors.max_h / scanComponentH(frame, scan->scan_components[0]))
              : 8 * frameFactors.max_h) / scale;
  const int32_t mcuHeight =
      (single ? 8 * (frameFactors.max_v / scanComponentV(frame, scan->scan_components[0]))
              : 8 * frameFactors.max_v) / scale;
  const bool bounded = toPixels && outputBoundedByBuffer(p);
  const MCU_ROUTINE zeroRoutine = routine != nullptr ? routine : writeScaledMcuOfRead;
  const int64_t totalMcus = static_cast<int64_t>(raster.mcus_per_row) * raster.mcu_rows;
  DecodedBlockTally tally;
  // The MCUs output: those that show in the caller's buffer (with smoothing,
  // and their neighbours); all of them when the output does not follow the buffer.
  MCU_RANGE window = wholeGrid;
  if (bounded) {
    window = smoothingWindow(smoothing, mcusInBuffer(p, wholeGrid, mcuWidth, mcuHeight),
                             raster.mcus_per_row, raster.mcu_rows);
  }
  auto output = [&](const COEF_BLOCK* quantised, int32_t mcuColumn, int32_t mcuRow) {
    // Dequantised and transformed at the read's scale while hot (what
    // reconstructMcu does, block for block), into the MCU buffer, then out. An
    // MCU outside the window is decoded (it moves the bit position and the
    // predictors) but neither transformed nor output.
    if (mcuColumn >= window.end_column || mcuRow >= window.end_row) return;
    if (reduced.routine != nullptr) {
      reduced.routine(p, quantised, dequants, mcuColumn, mcuRow);
      return;
    }
    // With smoothing, straight into the ring slot that keeps the MCU.
    COEF_BLOCK* const target = smoothRingSlot(p, smoothing, mcuColumn, mcuRow, blocksPerMcu,
                                              raster.mcus_per_row, raster.mcu_rows, blocks);
    for (int32_t i = 0; i < blocksPerMcu; ++i) {
      transformBlock(blockWork[i], quantised + i, dequants[i], target + i);
    }
    if (routine != nullptr) {
      routine(p, mcuColumn, mcuRow);
    } else if (smoothing == SmoothingMode::kNone) {
      writeScaledMcu(p, stream, scan, mcuColumn, mcuRow, 8 / scale, oneBlockLarger);
    } else {
      smoothRingStep(p, stream, scan, smoothing, mcuColumn, mcuRow, blocksPerMcu, target,
                     raster.mcus_per_row, raster.mcu_rows, scale, oneBlockLarger);
      flushSmoothedMcus(p, scan, smoothing, window, mcuColumn, mcuRow, blocksPerMcu, blocks,
                        raster.mcus_per_row, raster.mcu_rows, scale, oneBlockLarger);
    }
  };

  // Runs of MCUs for pixels read without interruption.
  int32_t runMcus = toPixels && p->interrupt_after_mcu == 0 ? kRunBlocks / blocksPerMcu : 0;
  if (runMcus > kMaxRunMcus) runMcus = kMaxRunMcus;
  alignas(32) COEF_BLOCK runBlocks[kRunBlocks];
  HUFF_BLOCK_PLAN runPlans[kRunBlocks];
  for (int32_t i = 0; runMcus >= 2 && i < runMcus * blocksPerMcu; ++i) {
    runPlans[i] = plans[i % blocksPerMcu];
  }

  // The MCUs in raster order from the resume position.
  if (column >= raster.mcus_per_row) {
    column = 0;
    ++row;
  }
  for (; row < raster.mcu_rows;) {
    if (runMcus >= 2 && stream->pending_marker == 0 && stream->cursor != nullptr &&
        stream->bytes_left >= kBlockRefillThreshold) {
      // A run ends before the next restart boundary and at the scan's end.
      const int64_t index = static_cast<int64_t>(row) * raster.mcus_per_row + column;
      const int64_t left = lastMcuBeforeRestart(index, totalMcus, raster.restart_interval) - index + 1;
      const int32_t wanted = left < runMcus ? static_cast<int32_t>(left) : runMcus;
      int32_t status = RMX_STATUS_SUCCESS;
      const int32_t complete = wanted >= 2 ? decodeMcuRun(stream, state, runPlans, blocksPerMcu, wanted,
                                                          count, scan, runBlocks, &status)
                                           : 0;
      tally.blocks += static_cast<int64_t>(complete) * blocksPerMcu;
      if (complete > 0) {
        // Each MCU but the last is followed by neither a restart marker nor the
        // scan's end; the last is settled as the one-by-one path settles every
        // MCU. When completing the MCU after it failed, the last is no boundary
        // either: it is output, then the failure returned.
        for (int32_t m = 0; m + 1 < complete;) {
          // Two shown MCUs of one row at once where the reduced output pairs them.
          if (reduced.pair != nullptr && m + 2 < complete && column + 1 < raster.mcus_per_row &&
              column + 1 < window.end_column && row < window.end_row) {
            reduced.pair(p, runBlocks + m * blocksPerMcu, dequants, column, row);
            nextMcu(raster, &column, &row);
            nextMcu(raster, &column, &row);
            m += 2;
            continue;
          }
          output(runBlocks + m * blocksPerMcu, column, row);
          nextMcu(raster, &column, &row);
          ++m;
        }
        if (status == RMX_STATUS_SUCCESS) {
          const int32_t boundary =
              handleRestartBoundary(stream, scan, raster.mcus_per_row, raster.mcu_rows, column, row);
          if (boundary != RMX_STATUS_SUCCESS) return boundary;
        }
        output(runBlocks + (complete - 1) * blocksPerMcu, column, row);
        if (status != RMX_STATUS_SUCCESS) return status;
        if (!nextMcu(raster, &column, &row)) break;
        continue;
      }
      if (status != RMX_STATUS_SUCCESS) return status;
    }
    const ENTROPY_POSITION before = entropyPosition(stream, state);
    tally.blocks += blocksPerMcu;
    int32_t status = decodeMcuBlocks(stream, state, plans, blocksPerMcu, count, scan, blocks);
    if (status != RMX_STATUS_SUCCESS) return status;
    status = handleRestartBoundary(stream, scan, raster.mcus_per_row, raster.mcu_rows, column, row);
    if (status != RMX_STATUS_SUCCESS) return status;

    if (toPixels) {
      output(blocks, column, row);
    } else if (rawCoefficients) {
      storeRawCoefficients(p, work, count, framePerRow, column, row, blocks);
    } else {
      for (int32_t i = 0; i < blocksPerMcu; ++i) dequantiseBlockChecked(blocks + i, dequants[i]);
      reconstructMcu(p, scan, column, row, blocksPerMcu, blocks, raster.mcus_per_row,
                     raster.mcu_rows, scale, oneBlockLarger);
    }

    if (p->interrupt_after_mcu != 0) {
      return smoothing == SmoothingMode::kNone
                 ? stopAfterMcu(p, scan, raster, column, row)
                 : stopAfterSmoothedMcu(p, scan, raster, smoothing, column, row);
    }

    // The data has ended up to the next restart boundary: the MCUs up to it are
    // all zero, and only those in the caller's buffer are output.
    if (bounded && entropyDataEnded(before, entropyPosition(stream, state))) {
      const int64_t next = static_cast<int64_t>(row) * raster.mcus_per_row + column + 1;
      if (next >= totalMcus) break;
      const int64_t last = lastMcuBeforeRestart(next, totalMcus, raster.restart_interval);
      if (smoothing == SmoothingMode::kNone) {
        outputZeroMcus(p, zeroRoutine, blocks, blocksPerMcu, raster.mcus_per_row, next, last, mcuWidth,
                       mcuHeight);
      } else {
        // Through the ring, in order, with their neighbours.
        alignas(32) static const COEF_BLOCK kZeroMcu[kMaxBlocksPerMcu] = {};
        forEachMcuInWindow(next, last, raster.mcus_per_row, window,
                           [&](int32_t c, int32_t r) { output(kZeroMcu, c, r); });
      }
      row = static_cast<int32_t>(last / raster.mcus_per_row);
      column = static_cast<int32_t>(last % raster.mcus_per_row);
      status = handleRestartBoundary(stream, scan, raster.mcus_per_row, raster.mcu_rows, column, row);
      if (status != RMX_STATUS_SUCCESS) return status;
    }
    if (!nextMcu(raster, &column, &row)) break;
  }
  return RMX_STATUS_SUCCESS;
}

int32_t decodeScan(BYTE_STREAM* stream, SCAN_RECORD* scan, JPEG_PROPERTIES* p) {
  // A scan record left by a write holds the encoder's state, not a read's.
  if (scan == nullptr || scan->owner == SCAN_OWNER_ENCODER) return RMX_STATUS_INVALID_JPEG_PROPERTIES;
  const int32_t scale = readScale(p->io_mode);
  // The region is in output pixels: a region covering the (reduced) image is
  // a whole-image read.
  const bool wholeImage =
      (p->roi_right == 0 || p->roi_right >= scaledImageSize(p->jpeg_width, scale)) &&
      (p->roi_bottom == 0 || p->roi_bottom >= scaledImageSize(p->jpeg_height, scale)) &&
      p->roi_top <= 0 && p->roi_left <= 0;
  if (!wholeImage) return decodeScanRegion(stream, scan, p, scale);
  const int32_t status = rewindScanAfterRegionRead(p, scan);
  if (status != 0) return status;
  if (p->progressive_scan_count != 0) return decodeScanProgressive(stream, scan, p, scale);
  return decodeScanSequential(stream, scan, p, scale);
}
