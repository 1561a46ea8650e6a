// The sequential scan encoder: the single interleaved scan of a baseline image
// (T.81 F.1), MCU by MCU in raster order, straight into the output stream.
//
// Each MCU is gathered into the MCU buffer (by the per-MCU input routine, or
// from the caller's raw planes), and each block is transformed, quantised and
// Huffman-coded while it is hot. Restart markers follow every interval but the
// last; with the interrupt request set the encoder stops after one MCU and the
// next call resumes there, giving the bytes an uninterrupted write gives.
#pragma once

#include <cstdint>

#include "codec/scan_record.h"
#include "primitives/primitive_types.h"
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

// 0 scan complete with its last byte written; 1 stopped after an MCU at the
// caller's request (position, predictors and restart count kept in `scan`, pending
// bits in the coder state); else the first failure: -28, -23, -24, -8 (raw samples
// outside 0..255, or no input routine for pixel input).
int32_t encodeSequentialScan(JPEG_PROPERTIES* properties, SCAN_RECORD* scan, BYTE_STREAM* stream);
