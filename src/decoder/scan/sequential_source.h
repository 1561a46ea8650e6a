// The block source of sequential scans (T.81 F.2): the quantised blocks of the
// next MCUs, Huffman-decoded from the bit stream in place in the stream buffer.
//
// The MCU walk asks for one MCU at a time, or for a run of whole MCUs decoded in
// one call of the multi-block kernel with the bit window kept in registers.
// Either way a block the decoder cannot complete keeps what was decoded and the
// stream advances by the bytes it consumed: decoding goes on.
#pragma once

#include <cstdint>

#include "codec/mcu_buffer.h"
#include "codec/scan_record.h"
#include "primitives/huffman_block_decoder.h"
#include "primitives/huffman_decoder_state.h"

// The entropy decoders refill a file source's 4096-byte window whenever fewer
// bytes than this remain before a block. A block with maximal codes and byte
// stuffing takes well under 1024 bytes, so no block ever runs into the window's
// end, and a file decodes exactly as the same bytes in memory do.
constexpr int32_t kBlockRefillThreshold = 1024;

// The input a multi-block kernel must have left before each block of a run of
// a scan of `blocks` blocks. A file's window is refilled only between runs, so
// a run stops kBlockRefillThreshold bytes before the window's end. In memory
// the window is the whole input and a refill adds nothing, so the run goes on
// to the last byte (the kernels check every read against the input's end); a
// block that would start with no byte left is decoded alone, where the refill
// marks the data's end as it always has. But a scan of fewer than
// kRunWorthBlocks blocks keeps the threshold: the lookups the kernels read
// cost more to build than they save on it.
constexpr int64_t kRunWorthBlocks = 8;
inline int32_t blockRunReserve(const BYTE_STREAM* stream, int64_t blocks) {
  return stream->file_handle != nullptr || blocks < kRunWorthBlocks ? kBlockRefillThreshold : 1;
}

// A run of MCUs Huffman-decoded in one call with the bit window in registers,
// then output one by one: at most kRunBlocks blocks (16 KB of coefficients,
// which stay in the first-level cache) and kMaxRunMcus MCUs.
constexpr int32_t kRunBlocks = 128;
constexpr int32_t kMaxRunMcus = 32;

// The quantised blocks of one MCU (`plans` per block) into `blocks`: as many as
// the multi-block kernel takes in one run, then the rest one by one. The scan's
// predictors move with the blocks, also when a refill fails (its status returned).
int32_t decodeMcuBlocks(BYTE_STREAM* stream, HUFF_DECODER_STATE* state, const HUFF_BLOCK_PLAN* plans,
                        int32_t blockCount, int32_t componentCount, SCAN_RECORD* scan, COEF_BLOCK* blocks);

// The quantised blocks of up to `mcus` whole MCUs (each blockCount blocks, plans
// repeated per MCU in runPlans) into `blocks`: the multi-block kernel takes as
// many as it can in one call; an MCU it leaves part-done is completed block by
// block. Returns how many MCUs are complete in `blocks` (0: the kernel took no
// block) and sets *status to the refill's error if completing an MCU failed (the
// MCUs before it stay complete). The scan's predictors move with the blocks.
// The stream must hold at least kBlockRefillThreshold bytes and no pending marker.
int32_t decodeMcuRun(BYTE_STREAM* stream, HUFF_DECODER_STATE* state, const HUFF_BLOCK_PLAN* runPlans,
                     int32_t blockCount, int32_t mcus, int32_t componentCount, SCAN_RECORD* scan,
                     COEF_BLOCK* blocks, int32_t* status);
