// The block sink of sequential scans (T.81 F.1): the blocks of the MCUs the walk
// hands over, transformed, quantised and Huffman-coded straight into the output
// stream while they are hot, with the scan's DC predictors; the restart marker
// after an interval and the end of the scan, when the walk reaches them.
//
// Samples (from the pixels or raw sample planes) go through the fused block
// coder, a run of MCUs in one call; raw coefficients are coded block by block
// as they are, each checked first against what a baseline decoder can take back.
#pragma once

#include <cstdint>

#include "codec/byte_stream.h"
#include "codec/mcu_raster.h"
#include "codec/scan_record.h"
#include "encoder/scan/scan_plan.h"
#include "primitives/fdct.h"
#include "primitives/primitive_status.h"
#include "primitives/primitive_types.h"
#include "primitives/sequential_block_encode.h"
#include "rmx.h"

// The room rule. A memory target needs more than this many bytes left before a
// block or a flush of the bit writer, else the write fails with -28.
constexpr int32_t kMemoryBlockRoom = 128;
// A file target writes its buffer out whenever fewer bytes than this remain. A
// block with the longest codes of any table and every byte stuffed takes well
// under 1024 bytes, so no block ever meets the end of the 4096-byte buffer.
constexpr int32_t kFileBlockRoom = 1024;

// The room rule before a block (or the end of a scan) of either write path: a
// memory target with kMemoryBlockRoom or fewer bytes left fails with -28, a file
// target is written out when it nears its end (0 or -23).
int32_t makeBlockRoom(BYTE_STREAM* stream);
// The status of a block coder's result once its bytes are counted: 0; -28 when
// a memory target ran out inside the block; -24 for any other failure.
int32_t blockCodingStatus(PRIMITIVE_STATUS coded, const BYTE_STREAM* stream);

// One block coded into the stream (or, with flush set, the pending bits completed
// to a byte with 1-bits). 0; -28 a memory target too full for the block; -23 a
// file write failed; -24 the block cannot be coded with its tables. Bytes
// written before a failure stay, counted.
int32_t writeBlockBaseline(const COEF_BLOCK* block, int16_t* dc_predictor, const HUFFMAN_TABLE_SLOT* dc_slot,
                           const HUFFMAN_TABLE_SLOT* ac_slot, BYTE_STREAM* stream, int32_t flush);

// One call's coding of a scan: every block of a run of MCUs with what it is
// coded with, the blocks of one MCU repeated for each MCU of the longest run,
// and the predictors they move. It points into itself: opened in place, never
// copied.
struct SEQUENTIAL_SINK {
  BYTE_STREAM* stream;
  HUFF_ENCODER_STATE* state;  // the stream's bit state
  bool coefficients;          // raw coefficients: coded as they are, block by block
  bool fused;                 // every table built and a bit state: the fused coder may run
  // The room the fused coder leaves before a block: more than kMemoryBlockRoom
  // bytes in memory; a file target is written out when kFileBlockRoom - 1 or
  // fewer are left.
  int32_t keep;
  int16_t predictors[kMaxScanComponents];
  SEQUENTIAL_BLOCK_CODING blocks[kMaxBlocksPerMcu];
  const HUFFMAN_TABLE_SLOT* dc_slots[kMaxBlocksPerMcu];
  const HUFFMAN_TABLE_SLOT* ac_slots[kMaxBlocksPerMcu];
};

// The sink of `plan`'s scan into `stream`, with the predictors `scan` keeps.
void openSequentialSink(const WRITE_PLAN& plan, const SCAN_RECORD* scan, BYTE_STREAM* stream, SEQUENTIAL_SINK* sink);
// The predictors as the scan keeps them for the next call.
void keepPredictors(const SEQUENTIAL_SINK& sink, SCAN_RECORD* scan);

// Raw coefficients, block by block, each checked before it is coded.
int32_t writeCoefficientBlocks(SEQUENTIAL_SINK* sink, const COEF_BLOCK* blocks, int32_t count);

// Samples: the fused path as far as it goes, and the block it stops at through
// writeBlockBaseline, which keeps the room rule and reports what cannot be
// coded. Same bytes and statuses as coding every block with writeBlockBaseline.
inline int32_t writeSampleBlocks(SEQUENTIAL_SINK* sink, COEF_BLOCK* blocks, int32_t count) {
  BYTE_STREAM* stream = sink->stream;
  int32_t done = 0;
  int32_t transformed = 0;  // blocks from the first that hold quantised coefficients
  while (done < count) {
    if (sink->fused) {
      int32_t position = 0;
      int32_t quantised = transformed - done;
      const int32_t coded = encodeSequentialBlocks(blocks + done, sink->blocks + done, count - done, stream->cursor,
                                                   stream->bytes_left, sink->keep, &position, sink->state, &quantised);
      streamAdvance(stream, position);
      transformed = done + quantised;
      done += coded;
      if (done == count) break;
    }
    const SEQUENTIAL_BLOCK_CODING& c = sink->blocks[done];
    if (done >= transformed) {
      fdctQuantise8x8Kernel(blocks + done, c.quantiser, blocks + done);
      transformed = done + 1;
    }
    const int32_t status =
        writeBlockBaseline(blocks + done, c.dc_predictor, sink->dc_slots[done], sink->ac_slots[done], stream, 0);
    if (status != RMX_STATUS_SUCCESS) return status;
    ++done;
  }
  return RMX_STATUS_SUCCESS;
}

// Codes blocks[0 .. count) of a run of whole MCUs (or of a run cut short
// before a block the source could not give): 0, or the first failure (-28,
// -23, -24) with the bytes of the blocks before it written and counted. Inline,
// as the walk's run loop takes it.
inline int32_t putMcus(SEQUENTIAL_SINK* sink, COEF_BLOCK* blocks, int32_t count, MCU_POSITION) {
  return sink->coefficients ? writeCoefficientBlocks(sink, blocks, count) : writeSampleBlocks(sink, blocks, count);
}
// After the last MCU of restart interval `interval` (counted from 0), not the
// scan's last: T.81 F.1.2.3, E.1.4: the scan data up to the marker completed to a
// byte with 1-bits, RSTm (m = interval mod 8), every predictor back to 0.
int32_t restartAfter(SEQUENTIAL_SINK* sink, int64_t interval);
// The end of the scan: its last byte completed with 1-bits.
int32_t endScan(SEQUENTIAL_SINK* sink);
