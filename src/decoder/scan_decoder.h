// Scan dispatch and the sequential scan decoder over the whole image.
//
// A sequential scan (T.81 F.2) is decoded MCU by MCU in raster order: each
// block is Huffman-decoded and dequantised into the MCU buffer, the restart
// boundary is handled, and the MCU is reconstructed and output. With the
// interrupt request set the decoder stops after one MCU and the next call
// resumes there.
#pragma once

#include <cstdint>

#include "codec/mcu_buffer.h"
#include "codec/scan_record.h"
#include "decoder/scan_dispatch.h"

// The entropy decoders refill a file source's 4096-byte window whenever fewer
// bytes than this remain before a block. A block with maximal codes and byte
// stuffing takes well under 1024 bytes, so no block ever runs into the window's
// end, and a file decodes exactly as the same bytes in memory do.
constexpr int32_t kBlockRefillThreshold = 1024;

// 0 scan complete, 1 interrupted after one MCU, or a negative status.
int32_t decodeScanSequential(BYTE_STREAM* stream, SCAN_RECORD* scan, JPEG_PROPERTIES* properties,
                             int32_t scale);

// One sequential block from the stream: 0, or the refill's error. The block
// decoder's own status is not used: a damaged block keeps what was decoded and
// decoding goes on with the bytes it consumed.
int32_t decodeNextBlockSequential(BYTE_STREAM* stream, const HUFFMAN_TABLE_SLOT* dcSlot,
                                  const HUFFMAN_TABLE_SLOT* acSlot, int16_t* dcPredictor,
                                  COEF_BLOCK* block);

// After each MCU: takes a marker whose 0xFF the block decoder met, and at a
// restart boundary (T.81 F.2.2.4, E.2.4) clears the predictors and the bit
// state and consumes the restart marker. 0 or a stream status.
int32_t handleRestartBoundary(BYTE_STREAM* stream, SCAN_RECORD* scan, int32_t mcusPerRow,
                              int32_t mcuRows, int32_t column, int32_t row);
