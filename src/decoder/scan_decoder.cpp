#include "decoder/scan_decoder.h"

#include <cstdint>
#include <cstring>

#include "codec/byte_stream.h"
#include "codec/frame_grid.h"
#include "codec/io_mode.h"
#include "codec/mcu_buffer.h"
#include "codec/scan_record.h"
#include "decoder/eighth_output.h"
#include "decoder/marker_loop.h"
#include "decoder/mcu_placement.h"
#include "decoder/mcu_reconstruct.h"
#include "decoder/scaled_output.h"
#include "decoder/smooth_upsampling.h"
#include "primitives/huffman_block_decoder.h"
#include "primitives/huffman_decoder_state.h"
#include "primitives/idct.h"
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
  int32_t h;       // blocks across in one MCU
  int32_t v;       // blocks down
  int32_t frame_h; // the frame component's factors (raw plane layout)
  int32_t frame_v;
};

// decodeNextBlockSequential with the state, tables and block known to exist:
// what every block of a full-size decode to pixels goes through.
inline int32_t decodeBlockInto(BYTE_STREAM* stream, HUFF_DECODER_STATE* state,
                               const HUFF_DECODE_TABLE* dc, const HUFF_DECODE_TABLE* ac,
                               const HUFF_AC_FAST_TABLE* acFast, int16_t* predictor,
                               COEF_BLOCK* block) {
  if (__builtin_expect(stream->bytes_left < kBlockRefillThreshold, 0)) {
    const int32_t status = streamRefill(stream);
    if (status != 0) return status;
  }
  const uint8_t* input = stream->cursor;
  const int32_t length = stream->bytes_left;
  // The block decoder's own argument checks: it reads nothing without input.
  if (__builtin_expect(input == nullptr || length < 0, 0)) return 0;
  int32_t consumed = 0;
  if (decodeBlockBaselineFastCombined(input, length, &consumed, block, predictor,
                                      &stream->pending_marker, dc, ac, acFast,
                                      state) != PRIMITIVE_STATUS_OK) {
    decodeBlockBaselineExact(input, length, &consumed, block, predictor, &stream->pending_marker,
                             dc, ac, state);
  }
  streamAdvance(stream, consumed);
  return 0;
}

// What the fused loop does to each block after decoding it.
enum BLOCK_WORK : int32_t {
  BLOCK_WORK_FULL,        // dequantise and transform at full size, in one pass
  BLOCK_WORK_HALF,        // dequantise and the 4x4 transform, into the block's corner
  BLOCK_WORK_QUARTER,     // dequantise and the 2x2 transform, into the block's corner
  BLOCK_WORK_EIGHTH,      // the 1/8 sample from the DC coefficient alone
  BLOCK_WORK_NONE,        // decoded to stay in step; not shown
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

inline void transformBlock(BLOCK_WORK work, COEF_BLOCK* block, const DEQUANT_TABLE* dequant) {
  switch (work) {
    case BLOCK_WORK_FULL:
      idct8x8DequantKernel(block, dequant, block->v);
      break;
    case BLOCK_WORK_HALF: {
      alignas(16) int16_t samples[16];
      dequantiseBlockKernel(block, dequant);
      idct8x8To4x4Kernel(block, samples);
      for (int32_t y = 0; y < 4; ++y) std::memcpy(block->v + 8 * y, samples + 4 * y, 8);
      break;
    }
    case BLOCK_WORK_QUARTER: {
      alignas(16) int16_t samples[4];
      dequantiseBlockKernel(block, dequant);
      idct8x8To2x2Kernel(block, samples);
      std::memcpy(block->v, samples, 4);
      std::memcpy(block->v + 8, samples + 2, 4);
      break;
    }
    case BLOCK_WORK_EIGHTH:
      block->v[0] = eighthSample(block->v[0], dequant->v[0]);
      break;
    case BLOCK_WORK_NONE:
      break;
  }
}

// Output of the MCU in the buffer: reconstruction, or, when the decoding loop
// has already transformed it (`transformed`), the smoothing ring step alone.
// After the last MCU of a row (and of the image) the MCUs that smoothing keeps
// waiting are written by flush calls: one at the row's end, and a whole flush
// row after the last row for two-way smoothing.
void outputAndFlush(JPEG_PROPERTIES* p, BYTE_STREAM* stream, SCAN_RECORD* scan,
                    SmoothingMode smoothing, bool transformed, int32_t column, int32_t row,
                    int32_t blocksPerMcu, int32_t perRow, int32_t rows, int32_t scale,
                    int32_t oneBlockLarger) {
  COEF_BLOCK* blocks = mcuBuffer(p);
  if (transformed && smoothing != SmoothingMode::kNone) {
    smoothRingStep(p, stream, scan, smoothing, column, row, blocksPerMcu, blocks, perRow, rows,
                   scale, oneBlockLarger);
  } else {
    reconstructMcu(p, stream, scan, column, row, blocksPerMcu, blocks, perRow, rows, scale,
                   oneBlockLarger);
  }
  if (smoothing == SmoothingMode::kNone || column != perRow - 1) return;
  reconstructMcu(p, stream, scan, perRow, row, blocksPerMcu, blocks, perRow, rows, scale,
                 oneBlockLarger);
  if (smoothing == SmoothingMode::kTwoWay && row == rows - 1) {
    for (int32_t c = 0; c <= perRow; ++c) {
      reconstructMcu(p, stream, scan, c, rows, blocksPerMcu, blocks, perRow, rows, scale,
                     oneBlockLarger);
    }
  }
}

// The interrupt request: records where the next call resumes and reports the
// MCU just output. 0 when that MCU was the scan's last.
int32_t stopAfterMcu(SCAN_RECORD* scan, JPEG_PROPERTIES* p, int32_t perRow, int32_t rows,
                     int32_t column, int32_t row, SmoothingMode smoothing) {
  int32_t nextColumn = column + 1;
  int32_t nextRow = row;
  if (nextColumn == perRow) {
    nextColumn = 0;
    nextRow = row + 1;
    if (nextRow == rows) {
      scan->next_mcu_column = 0;
      scan->next_mcu_row = 0;
      return 0;
    }
  }
  scan->next_mcu_column = nextColumn;
  scan->next_mcu_row = nextRow;
  // The MCU reported is the last one written: with smoothing the output lags one
  // MCU, two-way also one MCU row (a row's last MCU is flushed with it).
  int32_t shownColumn = column;
  int32_t shownRow = row;
  if (smoothing != SmoothingMode::kNone && column != perRow - 1) {
    shownColumn = column - 1;
    if (shownColumn < 0) {
      shownColumn = perRow - 1;
      --shownRow;
    }
  }
  if (smoothing == SmoothingMode::kTwoWay) --shownRow;
  p->roi_left = p->roi_right = shownColumn < 0 ? 0 : shownColumn;
  p->roi_top = p->roi_bottom = shownRow < 0 ? 0 : shownRow;
  return RMX_STATUS_INTERRUPT_SUCCESS;
}

}  // namespace

int32_t decodeNextBlockSequential(BYTE_STREAM* stream, const HUFFMAN_TABLE_SLOT* dcSlot,
                                  const HUFFMAN_TABLE_SLOT* acSlot, int16_t* dcPredictor,
                                  COEF_BLOCK* block) {
  if (stream->bytes_left < kBlockRefillThreshold) {
    const int32_t status = streamRefill(stream);
    if (status != 0) return status;
  }
  int32_t consumed = 0;
  decodeBlockBaseline(stream->cursor, stream->bytes_left, &consumed, block, dcPredictor,
                      &stream->pending_marker, static_cast<const HUFF_DECODE_TABLE*>(dcSlot->table),
                      static_cast<const HUFF_DECODE_TABLE*>(acSlot->table), decoderState(stream));
  streamAdvance(stream, consumed);
  return 0;
}

int32_t handleRestartBoundary(BYTE_STREAM* stream, SCAN_RECORD* scan, int32_t mcusPerRow,
                              int32_t mcuRows, int32_t column, int32_t row) {
  if (stream->pending_marker == 0xFF) {
    // The block decoder stopped at a 0xFF that ended the buffer: the marker's
    // code byte (after any fill bytes) is still in the input.
    int32_t byte = 0xFF;
    while (byte == 0xFF) {
      const int32_t status = streamGetByte(stream, &byte);
      if (status != 0) return status;
    }
    stream->pending_marker = byte;
  }
  const int32_t interval = scan->restart_state;
  if (interval <= 0) return 0;
  const int64_t n = static_cast<int64_t>(row) * mcusPerRow + column + 1;
  if (n % interval != 0 || n >= static_cast<int64_t>(mcusPerRow) * mcuRows) return 0;

  for (int32_t& predictor : scan->dc_predictors) predictor = 0;
  resetHuffDecoderState(decoderState(stream));
  if (stream->pending_marker != 0) {
    // The restart marker was met by the block decoder; its number is not checked.
    stream->pending_marker = 0;
    return 0;
  }
  int32_t code = 0;
  return readNextMarker(stream, &code);
}

int32_t decodeScanSequential(BYTE_STREAM* stream, SCAN_RECORD* scan, JPEG_PROPERTIES* p,
                             int32_t scale) {
  const FRAME_HEADER& frame = p->frame;
  const int32_t count = scan->scan_component_count;
  if (count < 1 || count > kMaxScanComponents || scan->scan_components == nullptr ||
      frame.components == nullptr || frame.component_count < 1) {
    return RMX_STATUS_DATA_ERROR;
  }
  const FRAME_GRID grid = scanGrid(frame, *scan);
  const bool single = count == 1;

  // 1. Tables and block counts, checked so that only data the buffers can hold
  // is ever decoded and only tables that exist are ever read.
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

  // 2. The grid: a one-component scan walks its component's own blocks (T.81 A.2.2).
  const int32_t perRow = grid.mcus_per_row;
  const int32_t rows = grid.mcu_rows;
  const int32_t framePerRow = frameGrid(frame).mcus_per_row;

  // 3. One-block components come out one size larger at reduced scales when the
  // image mixes 1x1 and 2x2 components.
  bool anyTwo = false;
  bool onlyOneOrTwo = true;
  for (int32_t i = 0; i < frame.component_count; ++i) {
    const int32_t h = frameComponentH(frame, i);
    const int32_t v = frameComponentV(frame, i);
    if (h == 2 && v == 2) anyTwo = true;
    else if (h != 1 || v != 1) onlyOneOrTwo = false;
  }
  const int32_t oneBlockLarger = anyTwo && onlyOneOrTwo ? 1 : 0;

  const RAW_PLANES* raw = p->raw_planes;
  const bool rawCoefficients = raw != nullptr && raw->plane_kind == RAW_PLANES_COEFFICIENTS;
  // Every MCU must reach an output that exists: never run a missing routine.
  if (raw == nullptr) {
    if (stream->workspace == nullptr || stream->workspace->decoder_mcu_routine == nullptr) {
      return RMX_STATUS_INVALID_JPEG_PROPERTIES;
    }
  } else if (!rawCoefficients && scale != 1) {
    return RMX_STATUS_INVALID_JPEG_PROPERTIES;
  }

  COEF_BLOCK* blocks = mcuBuffer(p);
  int32_t row = scan->next_mcu_row;
  int32_t column = scan->next_mcu_column;
  if (row < 0 || column < 0) row = column = 0;
  if (row >= rows) return 0;

  // 4. Smoothing writes each MCU one call late (and one MCU row late two-way),
  // out of a ring of decoded MCUs sized for this grid.
  const SmoothingMode smoothing = raw == nullptr ? smoothingMode(p, scale) : SmoothingMode::kNone;
  if (smoothing != SmoothingMode::kNone) {
    const int32_t status = ensureSmoothRing(p, perRow + 2, blocksPerMcu);
    if (status != 0) return status;
  }

  // 5. Decodes to pixels: each block is decoded and dequantised while it is hot
  // (and, at full size, transformed in the same pass), and the MCU goes straight
  // to the output routine, or through reconstruction for reduced sizes and
  // smoothing.
  HUFF_DECODER_STATE* const state = decoderState(stream);
  if (!rawCoefficients && raw == nullptr && state != nullptr) {
    const MCU_ROUTINE routine = stream->workspace->decoder_mcu_routine;
    // Every block is transformed here at the read's scale. Full size without
    // smoothing, and the fast 1/8 layouts, output each MCU straight from the
    // buffer through a routine; other reduced reads without smoothing go to the
    // reduced stores; smoothing goes through its ring.
    const EIGHTH_OUTPUT eighth = smoothing == SmoothingMode::kNone ? selectEighthOutput(p, scan)
                                                                   : EIGHTH_OUTPUT{nullptr, false};
    const bool direct = (scale == 1 && smoothing == SmoothingMode::kNone) || eighth.routine != nullptr;
    const bool reducedHere = !direct && smoothing == SmoothingMode::kNone;
    const MCU_ROUTINE output = eighth.routine != nullptr ? eighth.routine : routine;
    // One combined AC lookup per distinct table of the scan, made here on the stack.
    HUFF_AC_FAST_TABLE acFast[kMaxScanComponents];
    const HUFF_AC_FAST_TABLE* componentAcFast[kMaxScanComponents];
    for (int32_t k = 0; k < count; ++k) {
      componentAcFast[k] = &acFast[k];
      for (int32_t j = 0; j < k; ++j) {
        if (work[j].ac->table == work[k].ac->table) componentAcFast[k] = componentAcFast[j];
      }
      if (componentAcFast[k] == &acFast[k]) {
        buildAcFastTable(static_cast<const HUFF_DECODE_TABLE*>(work[k].ac->table), &acFast[k]);
      }
    }
    // Each block of the MCU in order: its tables, predictor and dequantiser.
    HUFF_BLOCK_PLAN plans[kMaxBlocksPerMcu];
    const DEQUANT_TABLE* dequants[kMaxBlocksPerMcu];
    BLOCK_WORK blockWork[kMaxBlocksPerMcu];
    for (int32_t k = 0, i = 0; k < count; ++k) {
      for (int32_t n = work[k].h * work[k].v; n > 0; --n, ++i) {
        if (eighth.routine != nullptr) {
          blockWork[i] = k == 0 ? BLOCK_WORK_EIGHTH : (eighth.chroma ? BLOCK_WORK_QUARTER : BLOCK_WORK_NONE);
        } else if (scale != 1) {
          const SCAN_COMPONENT& c = scan->scan_components[k];
          const bool oneBlock = scanComponentH(frame, c) * scanComponentV(frame, c) == 1;
          blockWork[i] = reducedBlockWork(scale, oneBlockLarger != 0 && oneBlock);
        } else {
          blockWork[i] = BLOCK_WORK_FULL;
        }
        plans[i] = {static_cast<const HUFF_DECODE_TABLE*>(work[k].dc->table),
                    static_cast<const HUFF_DECODE_TABLE*>(work[k].ac->table), componentAcFast[k],
                    k};
        dequants[i] = work[k].dequant;
      }
    }
    for (; row < rows; ++row, column = 0) {
      for (; column < perRow; ++column) {
        int16_t predictors[kMaxScanComponents];
        for (int32_t k = 0; k < count; ++k) {
          predictors[k] = static_cast<int16_t>(scan->dc_predictors[k]);
        }
        // The blocks the kernel takes in one run, while at least the refill
        // threshold of input is left before each (what decodeBlockInto tests)
        // and the byte count cannot saturate on the way.
        int32_t done = 0;
        if (stream->cursor != nullptr && stream->bytes_left >= kBlockRefillThreshold &&
            stream->byte_count <= INT32_MAX - stream->bytes_left) {
          int32_t consumed = 0;
          done = decodeBlocksBaselineFastCombined(stream->cursor, stream->bytes_left, &consumed,
                                                  kBlockRefillThreshold, blocks, plans,
                                                  blocksPerMcu, predictors,
                                                  &stream->pending_marker, state);
          streamAdvance(stream, consumed);
          for (int32_t i = 0; i < done; ++i) transformBlock(blockWork[i], blocks + i, dequants[i]);
        }
        // The rest one block at a time: refills, declined blocks, the exact path.
        for (int32_t i = done; i < blocksPerMcu; ++i) {
          const HUFF_BLOCK_PLAN& plan = plans[i];
          const int32_t status = decodeBlockInto(stream, state, plan.dc, plan.ac, plan.ac_fast,
                                                 &predictors[plan.predictor], blocks + i);
          if (status < 0) {
            for (int32_t k = 0; k <= plan.predictor; ++k) scan->dc_predictors[k] = predictors[k];
            return status;
          }
          transformBlock(blockWork[i], blocks + i, dequants[i]);
        }
        for (int32_t k = 0; k < count; ++k) scan->dc_predictors[k] = predictors[k];
        const int32_t status = handleRestartBoundary(stream, scan, perRow, rows, column, row);
        if (status != 0) return status;
        if (direct) {
          output(p, column, row);
        } else if (reducedHere) {
          writeScaledMcu(p, stream, scan, column, row, 8 / scale, oneBlockLarger);
        } else {
          outputAndFlush(p, stream, scan, smoothing, true, column, row, blocksPerMcu, perRow, rows,
                         scale, oneBlockLarger);
        }
        if (p->interrupt_after_mcu != 0) {
          return stopAfterMcu(scan, p, perRow, rows, column, row, smoothing);
        }
      }
    }
    return 0;
  }

  for (; row < rows; ++row, column = 0) {
    for (; column < perRow; ++column) {
      // 6. Decode one MCU into the buffer, component by component.
      COEF_BLOCK* block = blocks;
      for (int32_t k = 0; k < count; ++k) {
        const ComponentWork& w = work[k];
        int16_t predictor = static_cast<int16_t>(scan->dc_predictors[k]);
        for (int32_t vy = 0; vy < w.v; ++vy) {
          for (int32_t hx = 0; hx < w.h; ++hx, ++block) {
            const int32_t status = decodeNextBlockSequential(stream, w.dc, w.ac, &predictor, block);
            if (status < 0) {
              scan->dc_predictors[k] = predictor;
              return status;
            }
            if (rawCoefficients) {
              const int32_t planeBlocksPerRow = framePerRow * w.frame_h;
              if (single) {
                storeRawBlock(p, w.frame_index, column, row, planeBlocksPerRow, *block);
              } else {
                storeRawBlock(p, w.frame_index, column * w.h + hx, row * w.v + vy,
                              planeBlocksPerRow, *block);
              }
            } else {
              dequantiseBlockChecked(block, w.dequant);
            }
          }
        }
        scan->dc_predictors[k] = predictor;
      }

      // 7. Restart boundary.
      const int32_t status = handleRestartBoundary(stream, scan, perRow, rows, column, row);
      if (status != 0) return status;

      // 8. Reconstruction and output.
      if (!rawCoefficients) {
        outputAndFlush(p, stream, scan, smoothing, false, column, row, blocksPerMcu, perRow, rows,
                       scale, oneBlockLarger);
      }

      // Interrupt test.
      if (p->interrupt_after_mcu != 0) {
        return stopAfterMcu(scan, p, perRow, rows, column, row, smoothing);
      }
    }
  }
  return 0;
}

int32_t decodeScan(uint32_t* markerCode, BYTE_STREAM* stream, SCAN_RECORD* scan,
                   JPEG_PROPERTIES* p) {
  *markerCode = 0;
  // A scan record left by a write holds the encoder's state, not a read's.
  if (scan == nullptr || scan->owner == SCAN_OWNER_ENCODER) return RMX_STATUS_INVALID_JPEG_PROPERTIES;
  const int32_t scale = readScale(p->io_mode);
  const bool wholeImage = (p->roi_right == 0 || p->roi_right >= p->jpeg_width) &&
                          (p->roi_bottom == 0 || p->roi_bottom >= p->jpeg_height) &&
                          p->roi_top <= 0 && p->roi_left <= 0;
  // Progressive scans and reads of a region are decoded by their own scan
  // decoders, which are not part of this decoder yet.
  if (p->progressive_scan_count != 0) return RMX_STATUS_UNSUPPORTED_FRAME;
  if (!wholeImage) return RMX_STATUS_INVALID_JPEG_PROPERTIES;
  return decodeScanSequential(stream, scan, p, scale);
}
