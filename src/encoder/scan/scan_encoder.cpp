#include "encoder/scan/scan_encoder.h"

#include <cstddef>
#include <cstring>

#include "encoder/mcu_quantise.h"
#include "encoder/scan/segment_writers.h"
#include "codec/byte_stream.h"
#include "codec/markers.h"
#include "codec/mcu_buffer.h"
#include "codec/mcu_raster.h"
#include "primitives/huffman_encode.h"
#include "primitives/primitive_status.h"
#include "primitives/fdct.h"
#include "primitives/sequential_block_encode.h"

namespace {

// Baseline limits for 8-bit samples (T.81 F.1.2.1): DC differences up to
// category 11, AC coefficients up to category 10.
constexpr int32_t kMaxDcDifference = 2047;
constexpr int32_t kMaxAcMagnitude = 1023;

// What one scan component uses, looked up once per call.
struct COMPONENT_CODING {
  COMPONENT_INPUT input;
  const HUFFMAN_TABLE_SLOT* dc_slot;
  const HUFFMAN_TABLE_SLOT* ac_slot;
};

bool isFileTarget(const BYTE_STREAM* stream) { return stream->file_handle != nullptr; }

// Raw coefficients are coded as given; refuse those a baseline decoder cannot
// take back rather than write a corrupt stream.
bool codableCoefficients(const COEF_BLOCK* block, int32_t predictor) {
  const int32_t diff = block->v[0] - predictor;
  if (diff > kMaxDcDifference || diff < -kMaxDcDifference) return false;
  int32_t outside = 0;
  for (int32_t k = 1; k < 64; ++k) {
    const int32_t v = block->v[k];
    outside |= (v > kMaxAcMagnitude) | (v < -kMaxAcMagnitude);
  }
  return outside == 0;
}

}  // namespace

int32_t makeBlockRoom(BYTE_STREAM* stream) {
  if (isFileTarget(stream)) return streamMakeRoom(stream, kFileBlockRoom - 1);
  return stream->bytes_left <= kMemoryBlockRoom ? RMX_STATUS_OUTPUT_BUFFER_TOO_SMALL : RMX_STATUS_SUCCESS;
}

int32_t blockCodingStatus(PRIMITIVE_STATUS coded, const BYTE_STREAM* stream) {
  return publicStatusOf(coded, isFileTarget(stream) ? PRIMITIVE_WORK::ENTROPY_CODING
                                                    : PRIMITIVE_WORK::ENTROPY_CODING_TO_MEMORY);
}

int32_t writeBlockBaseline(const COEF_BLOCK* block, int16_t* dc_predictor, const HUFFMAN_TABLE_SLOT* dc_slot,
                           const HUFFMAN_TABLE_SLOT* ac_slot, BYTE_STREAM* stream, int32_t flush) {
  int32_t status = makeBlockRoom(stream);
  if (status != RMX_STATUS_SUCCESS) return status;
  int32_t produced = 0;
  const auto* dcTable = dc_slot != nullptr ? static_cast<const HUFF_ENCODE_TABLE*>(dc_slot->table) : nullptr;
  const auto* acTable = ac_slot != nullptr ? static_cast<const HUFF_ENCODE_TABLE*>(ac_slot->table) : nullptr;
  const PRIMITIVE_STATUS coded =
      encodeBlockBaseline(block, stream->cursor, stream->bytes_left, &produced, dc_predictor, dcTable, acTable,
                          static_cast<HUFF_ENCODER_STATE*>(stream->coder_state), flush);
  // What the coder wrote stays and is counted, also when it failed.
  streamAdvance(stream, produced);
  return blockCodingStatus(coded, stream);
}

namespace {

// Every block of a run of MCUs with what it is coded with, in MCU order: the
// blocks of one MCU, repeated for each MCU gathered at once.
struct MCU_CODING_PLAN {
  int32_t block_count;  // of one MCU
  bool fused;           // every table present: the fused path may run
  SEQUENTIAL_BLOCK_CODING blocks[kMaxBlocksPerMcu];
  const HUFFMAN_TABLE_SLOT* dc_slots[kMaxBlocksPerMcu];
  const HUFFMAN_TABLE_SLOT* ac_slots[kMaxBlocksPerMcu];
};

// Codes the first `count` blocks of the plan's run, samples: the fused path as
// far as it goes, and the block it stops at through writeBlockBaseline, which
// keeps the room rule and reports what cannot be coded. Same bytes and statuses
// as coding every block with writeBlockBaseline.
int32_t writeMcuBlocks(COEF_BLOCK* blocks, const MCU_CODING_PLAN& plan, int32_t count, BYTE_STREAM* stream) {
  // A block is begun with more than kMemoryBlockRoom bytes left in memory; a
  // file target is written out when kFileBlockRoom - 1 or fewer are left.
  const int32_t keep = isFileTarget(stream) ? kFileBlockRoom - 1 : kMemoryBlockRoom;
  auto* state = static_cast<HUFF_ENCODER_STATE*>(stream->coder_state);
  int32_t done = 0;
  int32_t transformed = 0;  // blocks from the first that hold quantised coefficients
  while (done < count) {
    if (plan.fused) {
      int32_t position = 0;
      int32_t quantised = transformed - done;
      const int32_t coded = encodeSequentialBlocks(blocks + done, plan.blocks + done, count - done, stream->cursor,
                                                   stream->bytes_left, keep, &position, state, &quantised);
      streamAdvance(stream, position);
      transformed = done + quantised;
      done += coded;
      if (done == count) break;
    }
    const SEQUENTIAL_BLOCK_CODING& c = plan.blocks[done];
    if (done >= transformed) {
      fdctQuantise8x8Kernel(blocks + done, c.quantiser, blocks + done);
      transformed = done + 1;
    }
    const int32_t status =
        writeBlockBaseline(blocks + done, c.dc_predictor, plan.dc_slots[done], plan.ac_slots[done], stream, 0);
    if (status != RMX_STATUS_SUCCESS) return status;
    ++done;
  }
  return RMX_STATUS_SUCCESS;
}

}  // namespace

int32_t encodeSequentialScan(JPEG_PROPERTIES* p, SCAN_RECORD* scan, BYTE_STREAM* stream) {
  const int32_t ns = scan->scan_component_count;
  const BLOCK_SOURCE source = blockSource(p);
  const bool pixels = source == BLOCK_SOURCE_PIXELS;
  const bool rawCoefficients = source == BLOCK_SOURCE_RAW_COEFFICIENTS;
  const MCU_ROUTINE input = stream->workspace->encoder_mcu_routine;
  if (pixels && input == nullptr) return RMX_STATUS_INVALID_JPEG_PROPERTIES;
  if (ns < 1 || ns > kMaxScanComponents) return RMX_STATUS_INVALID_JPEG_PROPERTIES;

  COMPONENT_CODING coding[kMaxScanComponents];
  int32_t blocksPerMcu = 0;
  for (int32_t i = 0; i < ns; ++i) {
    const SCAN_COMPONENT& sc = scan->scan_components[i];
    COMPONENT_CODING& c = coding[i];
    c.dc_slot = p->dc_huffman_table_by_id[p->dc_table_selectors[i] & 3];
    c.ac_slot = p->ac_huffman_table_by_id[p->ac_table_selectors[i] & 3];
    if (c.dc_slot == nullptr || c.ac_slot == nullptr) return RMX_STATUS_INTERNAL_ERROR;
    const int32_t described =
        describeComponentInput(p, sc.frame_component_index, sc.h_sampling, sc.v_sampling, &c.input);
    if (described != RMX_STATUS_SUCCESS) return described;
    blocksPerMcu += c.input.blocks_wide * c.input.blocks_high;
  }
  if (blocksPerMcu > kMaxBlocksPerMcu) return RMX_STATUS_INVALID_JPEG_PROPERTIES;

  int16_t predictors[kMaxScanComponents];
  for (int32_t i = 0; i < kMaxScanComponents; ++i) predictors[i] = static_cast<int16_t>(scan->dc_predictors[i]);
  MCU_CODING_PLAN plan;
  plan.block_count = 0;
  plan.fused = stream->coder_state != nullptr;
  for (int32_t i = 0; i < ns; ++i) {
    const COMPONENT_CODING& c = coding[i];
    plan.fused = plan.fused && c.dc_slot->table != nullptr && c.ac_slot->table != nullptr;
  }
  // The derived code entries, one set per pair of tables, unless the write is
  // to stop after this MCU (too short to repay building them).
  HUFF_COEF_CODES derived[kMaxScanComponents];
  const HUFF_COEF_CODES* codes[kMaxScanComponents] = {};
  for (int32_t i = 0; pixels && plan.fused && p->interrupt_after_mcu == 0 && i < ns; ++i) {
    for (int32_t j = 0; j < i && codes[i] == nullptr; ++j) {
      if (coding[j].dc_slot == coding[i].dc_slot && coding[j].ac_slot == coding[i].ac_slot) codes[i] = codes[j];
    }
    if (codes[i] == nullptr) {
      buildHuffCoefCodes(static_cast<const HUFF_ENCODE_TABLE*>(coding[i].dc_slot->table),
                         static_cast<const HUFF_ENCODE_TABLE*>(coding[i].ac_slot->table), &derived[i]);
      codes[i] = &derived[i];
    }
  }
  // Pixels give level-shifted 8-bit samples: their quantiser can take the
  // scaled reciprocals, where the table's entries allow.
  QUANT_SCALED_RECIP_TABLE scaled[kMaxScanComponents];
  const QUANT_SCALED_RECIP_TABLE* scaledFor[kMaxScanComponents] = {};
  for (int32_t i = 0; pixels && i < ns; ++i) {
    if (scaleQuantRecipTable(coding[i].input.quantiser, &scaled[i])) scaledFor[i] = &scaled[i];
  }
  for (int32_t i = 0; i < ns; ++i) {
    const COMPONENT_CODING& c = coding[i];
    for (int32_t b = 0; b < c.input.blocks_wide * c.input.blocks_high; ++b, ++plan.block_count) {
      plan.blocks[plan.block_count] = {c.input.quantiser, static_cast<const HUFF_ENCODE_TABLE*>(c.dc_slot->table),
                                       static_cast<const HUFF_ENCODE_TABLE*>(c.ac_slot->table), &predictors[i],
                                       codes[i], scaledFor[i]};
      plan.dc_slots[plan.block_count] = c.dc_slot;
      plan.ac_slots[plan.block_count] = c.ac_slot;
    }
  }
  // MCUs of a few blocks (grey, 4:4:4, 4:2:2) are gathered several at a time into
  // the MCU buffer, one after another, and coded by one call: the coder's set-up
  // is shared and their transforms overlap. The input routines write where
  // `mcu_blocks` points, so it is moved to each MCU's place and put back. One at
  // a time when the write may stop after any MCU.
  const int32_t perMcu = plan.block_count;
  const int32_t runMcus =
      pixels && p->interrupt_after_mcu == 0 && perMcu > 0 ? kMaxBlocksPerMcu / perMcu : 1;
  for (int32_t b = perMcu; b < runMcus * perMcu; ++b) {
    plan.blocks[b] = plan.blocks[b % perMcu];
    plan.dc_slots[b] = plan.dc_slots[b % perMcu];
    plan.ac_slots[b] = plan.ac_slots[b % perMcu];
  }
  auto keepPredictors = [&]() {
    for (int32_t i = 0; i < kMaxScanComponents; ++i) scan->dc_predictors[i] = predictors[i];
  };

  COEF_BLOCK* const blocks = mcuBuffer(p);
  const MCU_RASTER raster{p->mcus_per_row, p->mcu_rows, p->restart_interval};
  int32_t column = scan->next_mcu_column;
  int32_t row = scan->next_mcu_row;
  bool more = row < raster.mcu_rows && column < raster.mcus_per_row;
  while (more) {
    if (pixels) {
      // The run ends at its size, at the end of a restart interval or at the
      // scan's last MCU; (column, row) is then its last MCU.
      int32_t gathered = 0;
      for (;;) {
        p->mcu_blocks = blocks[gathered * perMcu].v;
        input(p, column, row);
        ++gathered;
        if (gathered == runMcus || restartFollows(raster, column, row) ||
            (column == raster.mcus_per_row - 1 && row == raster.mcu_rows - 1)) {
          break;
        }
        nextMcu(raster, &column, &row);
      }
      p->mcu_blocks = blocks[0].v;
      const int32_t status = writeMcuBlocks(blocks, plan, gathered * perMcu, stream);
      if (status != RMX_STATUS_SUCCESS) {
        keepPredictors();
        return status;
      }
    }
    COEF_BLOCK* block = blocks;
    for (int32_t i = 0; !pixels && i < ns; ++i) {
      const COMPONENT_CODING& c = coding[i];
      for (int32_t v = 0; v < c.input.blocks_high; ++v) {
        for (int32_t h = 0; h < c.input.blocks_wide; ++h, ++block) {
          if (!quantiseBlock(c.input, source, column, row, h, v, block, block)) {
            keepPredictors();
            return RMX_STATUS_INVALID_JPEG_PROPERTIES;
          }
          if (rawCoefficients && !codableCoefficients(block, predictors[i])) {
            keepPredictors();
            return RMX_STATUS_INTERNAL_ERROR;
          }
          const int32_t status = writeBlockBaseline(block, &predictors[i], c.dc_slot, c.ac_slot, stream, 0);
          if (status != RMX_STATUS_SUCCESS) {
            keepPredictors();
            return status;
          }
        }
      }
    }

    if (restartFollows(raster, column, row)) {
      // T.81 F.1.2.3, E.1.4: scan data up to the marker is completed to a byte
      // with 1-bits, and every predictor starts again from 0.
      const auto m = static_cast<uint32_t>(restartIntervalNumber(raster, column, row) % kRestartMarkerCycle);
      int32_t status = writeBlockBaseline(nullptr, nullptr, coding[0].dc_slot, coding[0].ac_slot, stream, 1);
      if (status == RMX_STATUS_SUCCESS) status = writeRst(m, stream);
      for (int16_t& predictor : predictors) predictor = 0;
      if (status != RMX_STATUS_SUCCESS) {
        keepPredictors();
        return status;
      }
    }

    const int32_t codedColumn = column;
    const int32_t codedRow = row;
    more = nextMcu(raster, &column, &row);
    if (p->interrupt_after_mcu != 0) {
      // Also after the last MCU: the next call only ends the scan.
      p->roi_right = codedColumn;
      p->roi_bottom = codedRow;
      scan->next_mcu_column = column;
      scan->next_mcu_row = row;
      keepPredictors();
      return RMX_STATUS_INTERRUPT_SUCCESS;
    }
  }
  scan->next_mcu_column = 0;
  scan->next_mcu_row = p->mcu_rows;
  keepPredictors();
  return writeBlockBaseline(nullptr, nullptr, coding[0].dc_slot, coding[0].ac_slot, stream, 1);
}
