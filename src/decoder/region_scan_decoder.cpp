#include "decoder/region_scan_decoder.h"

#include <algorithm>
#include <cstring>

#include "codec/byte_stream.h"
#include "codec/file_access.h"
#include "codec/frame_grid.h"
#include "codec/huffman_table_slot.h"
#include "codec/mcu_buffer.h"
#include "codec/record_blocks.h"
#include "decoder/bounded_scan.h"
#include "decoder/mcu_placement.h"
#include "decoder/mcu_reconstruct.h"
#include "decoder/progressive_scan_decoder.h"
#include "decoder/scaled_output.h"
#include "decoder/scan_decoder.h"
#include "decoder/smooth_upsampling.h"
#include "platform/platform_counters.h"
#include "platform/platform_heap.h"
#include "primitives/huffman_block_decoder.h"
#include "primitives/huffman_decoder_state.h"
#include "primitives/primitive_status.h"
#include "primitives/quantise.h"

namespace {

// What the table was built for, kept after its 8192 entries in the same heap
// block. The pointers only identify; they are never followed.
struct ROI_TABLE_TAG {
  const SCAN_RECORD* scan;
  const uint8_t* memory_source;
  const void* file_source;
  int64_t decoded_mcus;
  // An interrupted region read: the region it must be resumed with.
  int32_t interrupted;
  int32_t region[4];
  // A region read left the input somewhere inside the scan.
  int32_t moved;
};

ROI_TABLE_TAG* tagOf(ROI_RESUME_ENTRY* table) {
  return reinterpret_cast<ROI_TABLE_TAG*>(table + kRoiResumeEntries);
}

void forgetRows(ROI_RESUME_ENTRY* table) {
  for (int32_t i = 0; i < kRoiResumeEntries; ++i) table[i].stream_position = kRoiPositionUnknown;
  std::memset(tagOf(table), 0, sizeof(ROI_TABLE_TAG));
}

HUFF_DECODER_STATE* decoderState(BYTE_STREAM* stream) {
  if (stream->workspace != nullptr && stream->workspace->coder_state != nullptr) {
    return static_cast<HUFF_DECODER_STATE*>(stream->workspace->coder_state);
  }
  return static_cast<HUFF_DECODER_STATE*>(stream->coder_state);
}

// The table for this scan and source, made on first need; rows recorded for
// anything else are forgotten. Null when the heap refuses.
ROI_RESUME_ENTRY* tableFor(JPEG_PROPERTIES* p, const SCAN_RECORD* scan) {
  ROI_RESUME_ENTRY* table = p->roi_resume_table;
  if (table == nullptr) {
    const size_t bytes = sizeof(ROI_RESUME_ENTRY) * kRoiResumeEntries + sizeof(ROI_TABLE_TAG);
    table = static_cast<ROI_RESUME_ENTRY*>(platformAlignedAlloc(bytes, 16));
    if (table == nullptr) return nullptr;
    std::memset(table, 0, bytes);
    forgetRows(table);
    p->roi_resume_table = table;
  }
  ROI_TABLE_TAG* tag = tagOf(table);
  const BYTE_STREAM& stream = p->stream;
  const uint8_t* memory = stream.file_handle == nullptr ? p->jpeg_buffer : nullptr;
  if (tag->scan != scan || tag->memory_source != memory || tag->file_source != stream.file_handle) {
    forgetRows(table);
    tag->scan = scan;
    tag->memory_source = memory;
    tag->file_source = stream.file_handle;
  }
  return table;
}

// Where the stream stands, as an offset from the start of the source: the byte
// count of a file (the file offset the reads have reached), the cursor's
// distance from the caller's buffer for memory.
int64_t streamOffset(const JPEG_PROPERTIES* p) {
  const BYTE_STREAM& s = p->stream;
  if (s.file_handle != nullptr) return s.byte_count;
  return s.cursor - p->jpeg_buffer;
}

// 0, or -5 when the entry's bit state cannot be had.
int32_t recordRow(JPEG_PROPERTIES* p, ROI_RESUME_ENTRY* table, int32_t row, const SCAN_RECORD* scan) {
  if (row < 0 || row >= kRoiResumeEntries) return 0;
  ROI_RESUME_ENTRY& entry = table[row];
  if (entry.bit_state == nullptr) {
    const int32_t status = publicStatusOf(allocHuffDecoderState(&entry.bit_state), PRIMITIVE_WORK::BIT_STATE);
    if (status != RMX_STATUS_SUCCESS) return status;
  }
  const HUFF_DECODER_STATE* state = decoderState(&p->stream);
  if (state != nullptr) *entry.bit_state = *state;
  for (int32_t k = 0; k < kMaxScanComponents; ++k) entry.dc_predictors[k] = scan->dc_predictors[k];
  entry.pending_marker = p->stream.pending_marker;
  entry.stream_position = static_cast<uint64_t>(streamOffset(p));
  return 0;
}

// Puts the stream, bit state and predictors where the row's entry says.
// 0, -23 for a failed seek or refill, -21 for a position outside the source.
int32_t restoreRow(JPEG_PROPERTIES* p, const ROI_RESUME_ENTRY* table, int32_t row, SCAN_RECORD* scan) {
  const ROI_RESUME_ENTRY& entry = table[row];
  BYTE_STREAM* s = &p->stream;
  const uint64_t position = entry.stream_position;
  if (s->file_handle != nullptr) {
    if (position > static_cast<uint64_t>(INT32_MAX)) return RMX_STATUS_FILE_ERROR;
    if (!seekFile(s->file_handle, static_cast<int32_t>(position), FILE_SEEK_BEGIN)) return RMX_STATUS_FILE_ERROR;
    s->bytes_left = 0;
    s->cursor = s->buffer_end;
    s->byte_count = static_cast<int32_t>(position);
    s->pending_marker = 0;
    if (streamRefill(s) != 0) return RMX_STATUS_FILE_ERROR;
  } else {
    if (position > static_cast<uint64_t>(std::max(s->buffer_capacity, 0))) return RMX_STATUS_DATA_ERROR;
    s->cursor = p->jpeg_buffer + position;
    s->byte_count = static_cast<int32_t>(position);
    s->bytes_left = s->buffer_capacity - static_cast<int32_t>(position);
  }
  s->pending_marker = entry.pending_marker;
  HUFF_DECODER_STATE* state = decoderState(s);
  if (state != nullptr && entry.bit_state != nullptr) *state = *entry.bit_state;
  for (int32_t k = 0; k < kMaxScanComponents; ++k) scan->dc_predictors[k] = entry.dc_predictors[k];
  return 0;
}

bool recorded(const ROI_RESUME_ENTRY* table, int32_t index) {
  return index >= 0 && index < kRoiResumeEntries && table[index].stream_position != kRoiPositionUnknown;
}

// Where the table's entries lie in the scan: `slots` to an MCU row, one every
// `step` MCUs from the row's start, for the first `rows` rows. Entry 0 is the
// scan's start. A short image spreads the entries along its rows, so a region
// far right in a row is reached without decoding the MCUs left of it; an image
// of 8192 MCU rows keeps one entry per row.
struct Checkpoints {
  int32_t slots;
  int32_t step;
  int32_t rows;

  Checkpoints(int32_t mcusPerRow, int32_t mcuRows) {
    rows = std::min(mcuRows, kRoiResumeEntries);
    const int32_t most = std::max(1, std::min(mcusPerRow, kRoiResumeEntries / std::max(rows, 1)));
    step = (mcusPerRow + most - 1) / most;
    slots = (mcusPerRow + step - 1) / step;
  }
  // The entry recorded just before MCU (column, row), or -1 when none is.
  int32_t at(int32_t column, int32_t row) const {
    return row < rows && column % step == 0 ? row * slots + column / step : -1;
  }
  // The last entry at or before MCU (column, row) in scan order.
  int32_t atOrBefore(int32_t column, int32_t row) const {
    return row < rows ? row * slots + column / step : rows * slots - 1;
  }
  int32_t column(int32_t index) const { return index % slots * step; }
  int32_t row(int32_t index) const { return index / slots; }
};

// An MCU position in scan order.
struct McuPosition {
  int32_t column;
  int32_t row;
  bool before(const McuPosition& other) const {
    return row < other.row || (row == other.row && column < other.column);
  }
};

// One sequential block from the stream: 0, or the refill's error. The block
// decoder's own status is not used: a damaged block keeps what was decoded.
int32_t decodeNextBlockSequential(BYTE_STREAM* stream, const HUFFMAN_TABLE_SLOT* dcSlot,
                                  const HUFFMAN_TABLE_SLOT* acSlot, int16_t* predictor, COEF_BLOCK* block) {
  if (stream->bytes_left < kBlockRefillThreshold) {
    const int32_t status = streamRefill(stream);
    if (status != RMX_STATUS_SUCCESS) return status;
  }
  HUFF_DECODER_STATE* state = decoderState(stream);
  if (stream->cursor == nullptr || stream->bytes_left < 0 || state == nullptr) return RMX_STATUS_SUCCESS;
  int32_t consumed = 0;
  // The combined AC lookup made with the table: the same results as the exact
  // decoder, faster for the MCUs decoded only to be passed.
  decodeBlockBaselineCombined(stream->cursor, stream->bytes_left, &consumed, block, predictor,
                              &stream->pending_marker, slotDecodeTable(dcSlot), slotDecodeTable(acSlot),
                              slotAcFast(acSlot), state);
  streamAdvance(stream, consumed);
  return RMX_STATUS_SUCCESS;
}

// Reports the blocks a region scan call entropy-decoded and the MCUs it
// output, however it ends.
struct DecodedWorkTally {
  int64_t blocks = 0;
  int64_t mcus = 0;
  ~DecodedWorkTally() {
    platformCountDecodedBlocks(blocks);
    platformCountOutputMcus(mcus);
  }
};

struct ComponentTables {
  const HUFFMAN_TABLE_SLOT* dc;
  const HUFFMAN_TABLE_SLOT* ac;
  const DEQUANT_TABLE* dequant;
  int32_t blocks;  // in one MCU of this scan
};

int32_t decodeScanSequentialRegion(BYTE_STREAM* stream, SCAN_RECORD* scan, JPEG_PROPERTIES* p,
                                   int32_t scale) {
  const FRAME_HEADER& frame = p->frame;
  const int32_t count = scan->scan_component_count;
  if (count < 1 || count > kMaxScanComponents || scan->scan_components == nullptr) {
    return RMX_STATUS_DATA_ERROR;
  }
  const FRAME_GRID grid = frameGrid(frame);
  const bool single = count == 1;
  ComponentTables tables[kMaxScanComponents];
  int32_t blocksPerMcu = 0;
  for (int32_t k = 0; k < count; ++k) {
    const SCAN_COMPONENT& c = scan->scan_components[k];
    if (c.frame_component_index < 0 || c.frame_component_index >= frame.component_count) {
      return RMX_STATUS_DATA_ERROR;
    }
    if (c.dc_table_slot == nullptr || c.ac_table_slot == nullptr || c.dc_table_slot->table == nullptr ||
        c.ac_table_slot->table == nullptr) {
      return RMX_STATUS_NO_HUFFMAN_TABLE;
    }
    if (c.quant_table == nullptr || c.quant_table->values == nullptr) return RMX_STATUS_NO_QUANTIZATION_TABLE;
    tables[k] = {c.dc_table_slot, c.ac_table_slot,
                 reinterpret_cast<const DEQUANT_TABLE*>(c.quant_table->values),
                 single ? 1 : scanComponentH(frame, c) * scanComponentV(frame, c)};
    blocksPerMcu += tables[k].blocks;
  }
  if (blocksPerMcu > kMaxBlocksPerMcu) return RMX_STATUS_ERROR_SOF;
  // The MCUs passed for their bits alone go through the multi-block kernel in
  // runs of whole MCUs, each block with its component's tables and predictor.
  const int32_t runMcus = std::min(kRunBlocks / blocksPerMcu, kMaxRunMcus);
  HUFF_BLOCK_PLAN runPlans[kRunBlocks];
  if (runMcus >= 2) {
    // The combined lookups were made with the tables (huffman_table_slot.h).
    for (int32_t k = 0, i = 0; k < count; ++k) {
      for (int32_t b = 0; b < tables[k].blocks; ++b, ++i) {
        runPlans[i] = {slotDecodeTable(tables[k].dc), slotDecodeTable(tables[k].ac), slotAcFast(tables[k].ac), k,
                       slotDcFast(tables[k].dc)};
      }
    }
    for (int32_t i = blocksPerMcu; i < runMcus * blocksPerMcu; ++i) runPlans[i] = runPlans[i - blocksPerMcu];
  }

  // The scan's MCU grid and the output pixels its MCUs cover: MCUs of the
  // largest factors, or for a one-component scan its component's blocks
  // (blockStartPixel), taken as blocks of a component of factor 1.
  int32_t perRow = grid.mcus_per_row;
  int32_t rows = grid.mcu_rows;
  int32_t factorH = 1;
  int32_t factorV = 1;
  if (single) {
    factorH = scanComponentH(frame, scan->scan_components[0]);
    factorV = scanComponentV(frame, scan->scan_components[0]);
    const FRAME_GRID own = scanGrid(frame, *scan);
    perRow = own.mcus_per_row;
    rows = own.mcu_rows;
  }
  const int32_t edge = 8 / scale;
  if (edge < 1 || factorH < 1 || factorV < 1 || grid.max_h < 1 || grid.max_v < 1) return RMX_STATUS_INVALID_JPEG_PROPERTIES;
  // The MCUs output; with smoothing, their neighbours go through the ring too.
  const SmoothingMode smoothing =
      p->raw_planes == nullptr ? smoothingMode(p, scale) : SmoothingMode::kNone;
  const auto mcuAt = [&](int32_t pixel, int32_t largest, int32_t factor) {
    return static_cast<int32_t>(blockHoldingPixel(pixel, edge, largest, factor));
  };
  const MCU_RANGE regionMcus{mcuAt(p->roi_left, grid.max_h, factorH),
                             std::min(perRow, mcuAt(p->roi_right - 1, grid.max_h, factorH) + 1),
                             mcuAt(p->roi_top, grid.max_v, factorV),
                             std::min(rows, mcuAt(p->roi_bottom - 1, grid.max_v, factorV) + 1)};
  const MCU_RANGE window = smoothingWindow(smoothing, regionMcus, perRow, rows);
  const int32_t firstColumn = window.first_column;
  const int32_t endColumn = window.end_column;
  const int32_t firstRow = window.first_row;
  const int32_t endRow = window.end_row;
  if (smoothing != SmoothingMode::kNone) {
    const int32_t status = ensureSmoothRing(p, perRow + 2, blocksPerMcu);
    if (status != 0) return status;
  }

  const int32_t oneBlockLarger = oneBlockComponentsLarger(frame);
  const RAW_PLANES* raw = p->raw_planes;
  const bool rawCoefficients = raw != nullptr && raw->plane_kind == RMX_PLANE_KIND_COEFFICIENTS;
  if (raw == nullptr && (stream->workspace == nullptr || stream->workspace->decoder_mcu_routine == nullptr)) {
    return RMX_STATUS_INVALID_JPEG_PROPERTIES;
  }

  ROI_RESUME_ENTRY* table = tableFor(p, scan);
  if (table == nullptr) return RMX_STATUS_MEMORY_ERROR;
  ROI_TABLE_TAG* tag = tagOf(table);
  const Checkpoints checkpoints(perRow, rows);
  // Entry 0: the start of the scan's data, known while the scan stands there.
  if (!recorded(table, 0) && scan->next_mcu_column == 0 && scan->next_mcu_row == 0) {
    const int32_t status = recordRow(p, table, 0, scan);
    if (status != 0) return status;
  }
  const int32_t region[4] = {p->roi_left, p->roi_top, p->roi_right, p->roi_bottom};
  if (tag->interrupted != 0) {
    // The rows between are out of step with the input for any other region.
    if (std::memcmp(tag->region, region, sizeof region) != 0) return RMX_STATUS_INVALID_JPEG_PROPERTIES;
    tag->interrupted = 0;
  }
  // A one-component scan of a multi-scan image other than its first records
  // nothing: it is decoded from its start, entropy only, up to the region.
  const bool laterComponentScan = p->non_interleaved_scan == 1 && stream->scan_component_index != 0;

  COEF_BLOCK* blocks = mcuBuffer(p);
  // Work bounded by the data and the caller's buffer (bounded_scan.h) for reads
  // into pixels without interrupts: the MCUs output are those that land in the
  // buffer (with smoothing, and their neighbours); the others are decoded for
  // their bits alone. Once the data has ended, the MCUs up to the next restart
  // boundary are known to be all zero: those output go out as such, the
  // others are passed over.
  const bool bounded = raw == nullptr && p->interrupt_after_mcu == 0;
  MCU_RANGE outputWindow = window;
  if (bounded) {
    const int32_t bufferRows = p->pixel_height < 0 ? -p->pixel_height : p->pixel_height;
    const int64_t right = int64_t{p->roi_left} + std::max(p->pixel_width, 0);
    const int64_t bottom = int64_t{p->roi_top} + bufferRows;
    MCU_RANGE inBuffer = regionMcus;
    inBuffer.end_column = right <= p->roi_left ? inBuffer.first_column
                          : static_cast<int32_t>(std::min<int64_t>(
                                inBuffer.end_column, blockHoldingPixel(right - 1, edge, grid.max_h, factorH) + 1));
    inBuffer.end_row = bottom <= p->roi_top ? inBuffer.first_row
                       : static_cast<int32_t>(std::min<int64_t>(
                             inBuffer.end_row, blockHoldingPixel(bottom - 1, edge, grid.max_v, factorV) + 1));
    outputWindow = smoothingWindow(smoothing, inBuffer, perRow, rows);
  }
  const int32_t shownEndColumn = outputWindow.end_column;
  const int32_t shownEndRow = outputWindow.end_row;
  const int64_t totalMcus = static_cast<int64_t>(perRow) * rows;
  const auto indexOf = [perRow](const McuPosition& m) { return static_cast<int64_t>(m.row) * perRow + m.column; };
  // The last MCU (raster index) of a stretch the ended data makes all zero; -1: none.
  int64_t endedLast = -1;
  DecodedWorkTally tally;
  // The table's entry for the position before MCU (column, row), when it has one
  // still to record.
  const auto recordBefore = [&](int32_t column, int32_t row) -> int32_t {
    const int32_t entry = laterComponentScan ? -1 : checkpoints.at(column, row);
    if (entry >= 0 && !recorded(table, entry)) return recordRow(p, table, entry, scan);
    return 0;
  };
  // One MCU: entropy only (all blocks into the first buffer block), or decoded,
  // dequantised (or stored raw) and reconstructed. The table's entry for the
  // position before it is recorded on the way.
  const auto decodeMcu = [&](int32_t column, int32_t row, bool output) -> int32_t {
    const int32_t recordStatus = recordBefore(column, row);
    if (recordStatus != 0) return recordStatus;
    const ENTROPY_POSITION before = entropyPosition(stream, decoderState(stream));
    tally.blocks += blocksPerMcu;
    COEF_BLOCK* block = blocks;
    for (int32_t k = 0; k < count; ++k) {
      const SCAN_COMPONENT& c = scan->scan_components[k];
      const int32_t h = single ? 1 : scanComponentH(frame, c);
      int16_t predictor = static_cast<int16_t>(scan->dc_predictors[k]);
      for (int32_t b = 0; b < tables[k].blocks; ++b) {
        COEF_BLOCK* target = output ? block : blocks;
        if (decodeNextBlockSequential(stream, tables[k].dc, tables[k].ac, &predictor, target) != 0) {
          scan->dc_predictors[k] = predictor;
          return RMX_STATUS_DATA_ERROR;
        }
        if (output) {
          if (rawCoefficients) {
            const int32_t fh = frameComponentH(frame, c.frame_component_index);
            const int32_t planeBlocksPerRow = grid.mcus_per_row * fh;
            const int32_t bx = single ? column : column * h + b % h;
            const int32_t by = single ? row : row * (tables[k].blocks / h) + b / h;
            storeRawBlock(p, c.frame_component_index, bx, by, planeBlocksPerRow, *target);
          } else {
            dequantiseBlockChecked(target, tables[k].dequant);
          }
          ++block;
        }
      }
      scan->dc_predictors[k] = predictor;
    }
    ++tag->decoded_mcus;
    const int32_t status = handleRestartBoundary(stream, scan, perRow, rows, column, row);
    if (status != 0) return RMX_STATUS_BAD_RST_MARKER;
    const int64_t next = static_cast<int64_t>(row) * perRow + column + 1;
    if (bounded && next < totalMcus && entropyDataEnded(before, entropyPosition(stream, decoderState(stream)))) {
      endedLast = lastMcuBeforeRestart(next, totalMcus, scan->restart_state);
    }
    if (output && !rawCoefficients) {
      ++tally.mcus;
      reconstructMcu(p, scan, column, row, blocksPerMcu, blocks, perRow, rows, scale, oneBlockLarger);
      if (smoothing != SmoothingMode::kNone) {
        flushSmoothedMcus(p, scan, smoothing, outputWindow, column, row, blocksPerMcu, blocks, perRow,
                          rows, scale, oneBlockLarger);
      }
    }
    return 0;
  };

  // Where the input stands: known after an interrupted region read (it goes on
  // from there) and at the start of a later component scan; otherwise the
  // first move restores an entry.
  McuPosition at{scan->next_mcu_column, scan->next_mcu_row};
  bool known = at.column != 0 || laterComponentScan;
  const auto advance = [&]() {
    if (++at.column == perRow) {
      at.column = 0;
      ++at.row;
    }
  };
  // To MCU `target`: from the last recorded entry at or before it when that is
  // ahead of the input, then entropy only up to it.
  // Over the MCUs from the input's position towards `target` that the ended
  // data makes all zero, with no output: to the target, or past the stretch's
  // last MCU and its restart boundary.
  const auto passEnded = [&](const McuPosition& target) -> int32_t {
    while (at.before(target) && indexOf(at) <= endedLast) {
      if (indexOf(target) <= endedLast) {
        at = target;
        return 0;
      }
      at = {static_cast<int32_t>(endedLast % perRow), static_cast<int32_t>(endedLast / perRow)};
      endedLast = -1;
      if (handleRestartBoundary(stream, scan, perRow, rows, at.column, at.row) != 0) {
        return RMX_STATUS_BAD_RST_MARKER;
      }
      advance();
    }
    return 0;
  };
  // A run of MCUs from the input's position towards `target`, their bits alone:
  // it ends before the next table entry of the row, before the target and at the
  // last MCU before a restart boundary. The MCUs passed (0: none, too few ahead
  // or the stream not ready for the kernel), or a negative status. The kernel
  // stops at any marker, so no MCU of a run meets the end of the data.
  alignas(32) COEF_BLOCK runBlocks[kRunBlocks];
  const auto passRun = [&](const McuPosition& target) -> int32_t {
    HUFF_DECODER_STATE* state = decoderState(stream);
    if (runMcus < 2 || state == nullptr || stream->pending_marker != 0 || stream->cursor == nullptr ||
        stream->bytes_left < kBlockRefillThreshold) {
      return 0;
    }
    const int64_t index = indexOf(at);
    const int32_t nextEntry = std::min(perRow, (at.column / checkpoints.step + 1) * checkpoints.step);
    int64_t wanted = std::min<int64_t>(indexOf(target), lastMcuBeforeRestart(index, totalMcus, scan->restart_state) + 1);
    wanted = std::min<int64_t>({wanted - index, nextEntry - at.column, runMcus});
    if (wanted < 2) return 0;
    const int32_t recordStatus = recordBefore(at.column, at.row);
    if (recordStatus != 0) return recordStatus;
    int32_t status = RMX_STATUS_SUCCESS;
    const int32_t complete = decodeMcuRun(stream, state, runPlans, blocksPerMcu, static_cast<int32_t>(wanted), count,
                                          scan, runBlocks, &status);
    const int32_t counted = complete + (status != RMX_STATUS_SUCCESS ? 1 : 0);
    tally.blocks += static_cast<int64_t>(counted) * blocksPerMcu;
    tag->decoded_mcus += counted;
    if (status != RMX_STATUS_SUCCESS) return RMX_STATUS_DATA_ERROR;
    if (complete == 0) return 0;
    at.column += complete - 1;
    if (handleRestartBoundary(stream, scan, perRow, rows, at.column, at.row) != 0) return RMX_STATUS_BAD_RST_MARKER;
    advance();
    return complete;
  };
  const auto moveTo = [&](const McuPosition& target) -> int32_t {
    if (!laterComponentScan) {
      int32_t entry = checkpoints.atOrBefore(target.column, target.row);
      while (entry > 0 && !recorded(table, entry)) --entry;
      const McuPosition there{checkpoints.column(entry), checkpoints.row(entry)};
      if (recorded(table, entry) && (!known || at.before(there))) {
        const int32_t status = restoreRow(p, table, entry, scan);
        if (status != 0) return status;
        at = there;
        known = true;
        endedLast = -1;
      }
    }
    if (!known || target.before(at)) return RMX_STATUS_INTERNAL_ERROR;
    while (at.before(target)) {
      const int32_t passed = passEnded(target);
      if (passed != 0) return passed;
      if (!at.before(target)) break;
      const int32_t run = passRun(target);
      if (run < 0) return run;
      if (run > 0) continue;
      const int32_t status = decodeMcu(at.column, at.row, false);
      if (status != 0) return status;
      advance();
    }
    return 0;
  };

  const int32_t startRow = std::max(scan->next_mcu_row, firstRow);
  for (int32_t row = startRow; row < endRow; ++row) {
    // An interrupted read resumes inside the region, where the input stands.
    const int32_t from = known && at.row == row && at.column > firstColumn ? at.column : firstColumn;
    if (row >= shownEndRow) {
      // No later row shows: their bits alone, up to the region's end.
      const int32_t status = moveTo({endColumn, endRow - 1});
      if (status != 0) return status;
      break;
    }
    int32_t status = moveTo({from, row});
    if (status != 0) return status;
    for (int32_t column = from; column < endColumn; ++column) {
      if (column >= shownEndColumn) {
        // The rest of the row does not show.
        status = moveTo({endColumn, row});
        if (status != 0) return status;
        break;
      }
      if (indexOf({column, row}) <= endedLast) {
        // All zero: output as such, the restart boundary after the stretch's last.
        std::memset(blocks, 0, sizeof(COEF_BLOCK) * static_cast<size_t>(blocksPerMcu));
        ++tally.mcus;
        reconstructMcu(p, scan, column, row, blocksPerMcu, blocks, perRow, rows, scale, oneBlockLarger);
        if (smoothing != SmoothingMode::kNone) {
          flushSmoothedMcus(p, scan, smoothing, outputWindow, column, row, blocksPerMcu, blocks, perRow,
                            rows, scale, oneBlockLarger);
        }
        if (indexOf({column, row}) == endedLast) {
          endedLast = -1;
          if (handleRestartBoundary(stream, scan, perRow, rows, column, row) != 0) return RMX_STATUS_BAD_RST_MARKER;
        }
        advance();
        continue;
      }
      status = decodeMcu(column, row, true);
      if (status != 0) return status;
      advance();
      if (p->interrupt_after_mcu != 0 && p->non_interleaved_scan != 1 && column + 1 < endColumn) {
        scan->next_mcu_column = column + 1;
        scan->next_mcu_row = row;
        tag->interrupted = 1;
        std::memcpy(tag->region, region, sizeof region);
        p->roi_left = p->roi_right = column;
        p->roi_top = p->roi_bottom = row;
        return RMX_STATUS_INTERRUPT_SUCCESS;
      }
    }
    scan->next_mcu_column = scan->next_mcu_row = 0;
  }
  scan->next_mcu_column = scan->next_mcu_row = 0;
  tag->moved = 1;
  if (p->non_interleaved_scan != 1 || p->ac_complete_components >= frame.component_count) {
    return RMX_STATUS_ROI_SUCCESS;
  }
  return 0;
}

}  // namespace

void resetRoiResumeTable(JPEG_PROPERTIES* p) {
  if (p->roi_resume_table != nullptr) forgetRows(p->roi_resume_table);
}

int32_t rewindScanAfterRegionRead(JPEG_PROPERTIES* p, SCAN_RECORD* scan) {
  ROI_RESUME_ENTRY* table = p->roi_resume_table;
  if (table == nullptr || p->progressive_scan_count != 0) return 0;
  ROI_TABLE_TAG* tag = tagOf(table);
  if (tag->scan != scan || tag->moved == 0 || scan->next_mcu_column != 0 || scan->next_mcu_row != 0) return 0;
  if (!recorded(table, 0)) return RMX_STATUS_INTERNAL_ERROR;
  tag->moved = 0;
  return restoreRow(p, table, 0, scan);
}

int64_t roiDecodedMcuCount(const JPEG_PROPERTIES* p) {
  return p->roi_resume_table != nullptr ? tagOf(p->roi_resume_table)->decoded_mcus : 0;
}

int32_t decodeScanRegion(BYTE_STREAM* stream, SCAN_RECORD* scan, JPEG_PROPERTIES* p, int32_t scale) {
  // Regions are in output pixels: clamp to the image at this scale.
  const int32_t width = (p->jpeg_width + scale - 1) / scale;
  const int32_t height = (p->jpeg_height + scale - 1) / scale;
  p->roi_left = std::max(p->roi_left, 0);
  p->roi_top = std::max(p->roi_top, 0);
  p->roi_right = std::min(p->roi_right, width);
  p->roi_bottom = std::min(p->roi_bottom, height);
  if (p->roi_right <= p->roi_left || p->roi_bottom <= p->roi_top) return RMX_STATUS_ROI_SUCCESS;

  if (p->progressive_scan_count != 0) {
    const FRAME_GRID grid = frameGrid(p->frame);
    const int32_t mcuWidth = grid.max_h * (8 / scale);
    const int32_t mcuHeight = grid.max_v * (8 / scale);
    if (mcuWidth < 1 || mcuHeight < 1) return RMX_STATUS_INVALID_JPEG_PROPERTIES;
    MCU_RANGE range{p->roi_left / mcuWidth, std::min(grid.mcus_per_row, (p->roi_right + mcuWidth - 1) / mcuWidth),
                    p->roi_top / mcuHeight, std::min(grid.mcu_rows, (p->roi_bottom + mcuHeight - 1) / mcuHeight)};
    return decodeScanProgressiveRegion(stream, scan, p, scale, range);
  }
  const int32_t status = decodeScanSequentialRegion(stream, scan, p, scale);
  // Each scan of a one-component-scan image records its own rows.
  if (p->non_interleaved_scan == 1) resetRoiResumeTable(p);
  return status;
}
