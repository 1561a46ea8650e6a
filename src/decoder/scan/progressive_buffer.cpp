/*
 * Keeps the coefficient buffer's start-of-image state and its lazily cleared region, and describes
 * its blocks to the output sink. Preparation sets written_mcus to 0; scans then raise it through
 * extendWrittenMcus as they reach MCUs, and readMcuBlocks uses the same mark to choose between
 * stored blocks and shared zeros. The buffer must therefore be prepared before an image's first
 * scan, and blocks at or past the mark may hold stale data.
 */
#include "decoder/scan/progressive_buffer.h"

#include <algorithm>
#include <cstring>

#include "codec/frame_grid.h"
#include "codec/scan_record.h"
#include "decoder/mcu_sink.h"
#include "decoder/scan/table_state.h"

int32_t prepareCoefficientBuffer(JPEG_PROPERTIES* p) {
  const int32_t status = layoutCoefficientBuffer(p, true);
  if (status != RMX_STATUS_SUCCESS) return status;
  IMAGE_COEF_BUFFER* buffer = p->coefficient_buffer;
  buffer->output_done = 0;
  buffer->image_decoded = 0;
  // A byte fill suffices because the entries are int8_t; beginProgressiveScan accepts a first pass
  // only over coefficients still at this value.
  std::memset(buffer->coefficient_bits, kCoefficientUncoded, sizeof(buffer->coefficient_bits));
  buffer->written_mcus = 0;
  return 0;
}

void extendWrittenMcus(IMAGE_COEF_BUFFER* buffer, int64_t end) {
  const int64_t perRow = buffer->mcus_per_row;
  const int64_t total = perRow * buffer->mcu_rows;
  if (end > total) end = total;
  const int64_t perMcu = buffer->blocks_per_mcu;
  // A stretch of MCUs at a time that lies in one piece.
  for (int64_t first = buffer->written_mcus; first < end;) {
    const int32_t row = static_cast<int32_t>(first / perRow);
    const int32_t column = static_cast<int32_t>(first % perRow);
    const int32_t piece = coefficientPiece(buffer, row);
    const int64_t pieceEnd =
        piece + 1 < kCoefficientPieces && buffer->piece_first_row[piece + 1] != kNoCoefficientRow
            ? buffer->piece_first_row[piece + 1] * perRow
            : total;
    // Blocks and masks are contiguous only within a piece, so each pair of memsets must stop at
    // its end.
    const int64_t stop = std::min(end, pieceEnd);
    // Each row whose first MCU is reached now, backed at once when mapped.
    for (int64_t start = column == 0 ? first : first - column + perRow; start < stop; start += perRow) {
      // With 10 MCUs per row, first 25 and stop 48 prepare rows 3 and 4; row 2 was prepared when
      // its first MCU was reached.
      prepareCoefficientRow(buffer, static_cast<int32_t>(start / perRow), true);
    }
    const size_t blocks = static_cast<size_t>((stop - first) * perMcu);
    std::memset(mcuBlocks(buffer, column, row), 0, blocks * sizeof(COEF_BLOCK));
    std::memset(mcuMasks(buffer, column, row), 0, blocks * sizeof(uint64_t));
    first = stop;
  }
  // A request below the mark must not lower it, or decoded MCUs would read as zero.
  if (end > buffer->written_mcus) buffer->written_mcus = end;
}

const COEF_BLOCK* readMcuBlocks(const IMAGE_COEF_BUFFER* buffer, int32_t column, int32_t row) {
  alignas(16) static const COEF_BLOCK kZeroMcu[kMaxBlocksPerMcu] = {};
  const int64_t index = static_cast<int64_t>(row) * buffer->mcus_per_row + column;
  return index < buffer->written_mcus ? mcuBlocks(buffer, column, row) : kZeroMcu;
}

int32_t selectFrameSink(JPEG_PROPERTIES* p, SCAN_RECORD* scan, int32_t scale, MCU_SINK* sink) {
  const IMAGE_COEF_BUFFER* buffer = p->coefficient_buffer;
  MCU_BLOCK_LAYOUT layout{};
  layout.blocks = buffer->blocks_per_mcu;
  layout.frame_order = true;
  layout.one_block_larger = oneBlockComponentsLarger(p->frame);
  layout.mcus_per_row = buffer->mcus_per_row;
  layout.mcu_rows = buffer->mcu_rows;
  const bool coefficients = p->raw_planes != nullptr && p->raw_planes->plane_kind == RMX_PLANE_KIND_COEFFICIENTS;
  for (int32_t k = 0, b = 0; k < buffer->component_count; ++k) {
    // The table the component names now: dequantisation happens at output.
    const int32_t id = p->frame.components[k].quant_table_id & 3;
    if (!coefficients && !isQuantTableDefined(p, id)) return RMX_STATUS_NO_QUANTIZATION_TABLE;
    const auto* dequant = reinterpret_cast<const DEQUANT_TABLE*>(p->quant_tables[id].values);
    const int32_t h = buffer->component_h[k];
    const int32_t v = buffer->component_v[k];
    for (int32_t vy = 0; vy < v; ++vy) {
      // b runs on across components: a 2x2 component followed by two 1x1 ones takes entries 0..3,
      // 4 and 5. The bound keeps the layout arrays from overflowing.
      for (int32_t hx = 0; hx < h && b < kMaxBlocksPerMcu; ++hx, ++b) {
        layout.component[b] = k;
        layout.one_block[b] = h * v == 1;
        layout.dequant[b] = dequant;
        layout.place[b] = {k, hx, vy, h, v, buffer->mcus_per_row * h};
      }
    }
  }
  return selectSink(p, scan, layout, scale, sink);
}
