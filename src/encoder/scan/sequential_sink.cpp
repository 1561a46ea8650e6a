/*
 * Codes the blocks of a sequential scan into the output stream and closes its restart intervals
 * and its end. openSequentialSink copies the scan's DC predictors and spreads the plan over
 * per-block arrays. Coding then moves the sink's predictors through pointers, and keepPredictors
 * copies them back for a later call to resume from. writeBlockBaseline makes room, codes one block
 * and advances the stream. Bits short of a whole byte wait in the stream's coder state until a
 * flush completes them.
 */
#include "encoder/scan/sequential_sink.h"

#include "codec/byte_stream.h"
#include "codec/markers.h"
#include "encoder/scan/segment_writers.h"
#include "primitives/huffman_encode.h"

namespace {

// Baseline limits for 8-bit samples (T.81 F.1.2.1): DC differences up to
// category 11, AC coefficients up to category 10.
constexpr int32_t kMaxDcDifference = 2047;
constexpr int32_t kMaxAcMagnitude = 1023;

// Picks the room rule: a file's buffer can be written out and reused, while a memory target has
// only the bytes it has left.
bool isFileTarget(const BYTE_STREAM* stream) { return stream->file_handle != nullptr; }

const HUFF_ENCODE_TABLE* slotTable(const HUFFMAN_TABLE_SLOT* slot) {
  return slot != nullptr ? static_cast<const HUFF_ENCODE_TABLE*>(slot->table) : nullptr;
}

// Raw coefficients are coded as given; refuse those a baseline decoder cannot
// take back rather than write a corrupt stream.
bool codableCoefficients(const COEF_BLOCK* block, int32_t predictor) {
  // With a predictor of -1024, a DC value of 1023 differs by 2047 and passes, while 1024 differs
  // by 2048 and is refused.
  const int32_t diff = block->v[0] - predictor;
  if (diff > kMaxDcDifference || diff < -kMaxDcDifference) return false;
  int32_t outside = 0;
  for (int32_t k = 1; k < 64; ++k) {
    const int32_t v = block->v[k];
    outside |= (v > kMaxAcMagnitude) | (v < -kMaxAcMagnitude);
  }
  return outside == 0;
}

// The pending bits completed to a byte with 1-bits (the tables are not used).
int32_t flushBits(SEQUENTIAL_SINK* sink) {
  // No block or predictor takes part, so both are null. Going through writeBlockBaseline applies
  // the room rule, so a flush can fail with -28 or -23 too.
  return writeBlockBaseline(nullptr, nullptr, sink->dc_slots[0], sink->ac_slots[0], sink->stream, 1);
}

}  // namespace

int32_t makeBlockRoom(BYTE_STREAM* stream) {
  if (isFileTarget(stream)) return streamMakeRoom(stream, kFileBlockRoom - 1);
  // Exactly 128 bytes left already fails; 129 is the least that passes.
  return stream->bytes_left <= kMemoryBlockRoom ? RMX_STATUS_OUTPUT_BUFFER_TOO_SMALL : RMX_STATUS_SUCCESS;
}

int32_t blockCodingStatus(PRIMITIVE_STATUS coded, const BYTE_STREAM* stream) {
  // The kind of work tells publicStatusOf the target, since running out of bytes is reported as
  // -28 only for memory.
  return publicStatusOf(coded, isFileTarget(stream) ? PRIMITIVE_WORK::ENTROPY_CODING
                                                    : PRIMITIVE_WORK::ENTROPY_CODING_TO_MEMORY);
}

int32_t writeBlockBaseline(const COEF_BLOCK* block, int16_t* dc_predictor, const HUFFMAN_TABLE_SLOT* dc_slot,
                           const HUFFMAN_TABLE_SLOT* ac_slot, BYTE_STREAM* stream, int32_t flush) {
  // Comes before the cursor and bytes_left are read, because writing out a file's buffer changes
  // both.
  int32_t status = makeBlockRoom(stream);
  if (status != RMX_STATUS_SUCCESS) return status;
  int32_t produced = 0;
  const PRIMITIVE_STATUS coded =
      encodeBlockBaseline(block, stream->cursor, stream->bytes_left, &produced, dc_predictor, slotTable(dc_slot),
                          slotTable(ac_slot), static_cast<HUFF_ENCODER_STATE*>(stream->coder_state), flush);
  // What the coder wrote stays and is counted, also when it failed.
  streamAdvance(stream, produced);
  return blockCodingStatus(coded, stream);
}

int32_t writeCoefficientBlocks(SEQUENTIAL_SINK* sink, const COEF_BLOCK* blocks, int32_t count) {
  for (int32_t b = 0; b < count; ++b) {
    // Blocks of one component share this predictor, and coding a block moves it. Each check must
    // therefore wait until the block before is coded; checking the whole run first would compare
    // against stale values.
    int16_t* predictor = sink->blocks[b].dc_predictor;
    if (!codableCoefficients(blocks + b, *predictor)) return RMX_STATUS_INTERNAL_ERROR;
    const int32_t status =
        writeBlockBaseline(blocks + b, predictor, sink->dc_slots[b], sink->ac_slots[b], sink->stream, 0);
    if (status != RMX_STATUS_SUCCESS) return status;
  }
  return RMX_STATUS_SUCCESS;
}

void openSequentialSink(const WRITE_PLAN& plan, const SCAN_RECORD* scan, BYTE_STREAM* stream, SEQUENTIAL_SINK* sink) {
  sink->stream = stream;
  sink->state = static_cast<HUFF_ENCODER_STATE*>(stream->coder_state);
  sink->coefficients = givesCoefficients(plan.source);
  // Without both, writeSampleBlocks sends each block through writeBlockBaseline.
  sink->fused = plan.tables_built && sink->state != nullptr;
  // The same limits as makeBlockRoom, so the fused path and the single-block path follow one room
  // rule.
  sink->keep = isFileTarget(stream) ? kFileBlockRoom - 1 : kMemoryBlockRoom;
  for (int32_t i = 0; i < kMaxScanComponents; ++i) sink->predictors[i] = static_cast<int16_t>(scan->dc_predictors[i]);
  // The MCU's blocks, then again for each further MCU the MCU buffer holds.
  const int32_t perMcu = plan.source.blocks_per_mcu;
  // Repeats the MCU's blocks until the array is full, so a run of MCUs can be indexed straight
  // through. With 3 blocks an MCU, entry 4 is block 1 of the second MCU. The perMcu test also
  // guards the modulo against zero.
  for (int32_t b = 0; perMcu > 0 && b < kMaxBlocksPerMcu; ++b) {
    const int32_t i = plan.block_component[b % perMcu];
    const WRITE_PLAN_COMPONENT& c = plan.components[i];
    // Every entry of a component gets the same predictor address, so prediction carries on from
    // one MCU to the next.
    sink->blocks[b] = {c.quantiser, slotTable(c.dc_slot), slotTable(c.ac_slot), &sink->predictors[i], c.codes,
                       c.scaled_quantiser};
    sink->dc_slots[b] = c.dc_slot;
    sink->ac_slots[b] = c.ac_slot;
  }
}

// Without this, a resumed scan would reopen with old predictors and code wrong DC differences.
void keepPredictors(const SEQUENTIAL_SINK& sink, SCAN_RECORD* scan) {
  for (int32_t i = 0; i < kMaxScanComponents; ++i) scan->dc_predictors[i] = sink.predictors[i];
}

int32_t restartAfter(SEQUENTIAL_SINK* sink, int64_t interval) {
  // The marker number wraps: intervals 7, 8 and 9 give 7, 0 and 1.
  const auto m = static_cast<uint32_t>(interval % kRestartMarkerCycle);
  // The flush comes first because a marker has to start on a byte boundary.
  int32_t status = flushBits(sink);
  if (status == RMX_STATUS_SUCCESS) status = writeRst(m, sink->stream);
  // A decoder resets its prediction at the marker, so the next interval's first DC values must be
  // coded against 0.
  for (int16_t& predictor : sink->predictors) predictor = 0;
  return status;
}

// Writes no marker; EOI is left to the caller.
int32_t endScan(SEQUENTIAL_SINK* sink) { return flushBits(sink); }
