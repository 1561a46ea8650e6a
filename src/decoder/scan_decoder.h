// Scan dispatch and the sequential scan decoder over the whole image.
//
// A sequential scan (T.81 F.2) is decoded MCU by MCU in raster order: the
// MCU's blocks are Huffman-decoded into the MCU buffer, the restart boundary is
// handled, and the MCU goes to its output: dequantised, transformed and handed
// to the output routine while hot, or into the caller's raw planes. With the
// interrupt request set the decoder stops after one MCU and the next call
// resumes there.
#pragma once

#include <cstdint>

#include "codec/mcu_buffer.h"
#include "codec/scan_record.h"
#include "decoder/scan_dispatch.h"
#include "primitives/huffman_block_decoder.h"
#include "primitives/huffman_decoder_state.h"

// The entropy decoders refill a file source's 4096-byte window whenever fewer
// bytes than this remain before a block. A block with maximal codes and byte
// stuffing takes well under 1024 bytes, so no block ever runs into the window's
// end, and a file decodes exactly as the same bytes in memory do.
constexpr int32_t kBlockRefillThreshold = 1024;

// A run of MCUs Huffman-decoded in one call with the bit window in registers,
// then transformed and output one by one: at most kRunBlocks blocks (16 KB of
// coefficients, which stay in the first-level cache) and kMaxRunMcus MCUs.
constexpr int32_t kRunBlocks = 128;
constexpr int32_t kMaxRunMcus = 32;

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

// 0 scan complete, 1 interrupted after one MCU, or a negative status.
int32_t decodeScanSequential(BYTE_STREAM* stream, SCAN_RECORD* scan, JPEG_PROPERTIES* properties,
                             int32_t scale);

// After each MCU: completes a marker whose 0xFF the block decoder met, and at a
// restart boundary (T.81 F.2.2.4, E.2.4) clears the predictors and the bit
// state and consumes the restart marker. 0 or a stream status.
int32_t handleRestartBoundary(BYTE_STREAM* stream, SCAN_RECORD* scan, int32_t mcusPerRow,
                              int32_t mcuRows, int32_t column, int32_t row);
