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

// The entropy decoders refill a file source's 4096-byte window whenever fewer
// bytes than this remain before a block. A block with maximal codes and byte
// stuffing takes well under 1024 bytes, so no block ever runs into the window's
// end, and a file decodes exactly as the same bytes in memory do.
constexpr int32_t kBlockRefillThreshold = 1024;

// 0 scan complete, 1 interrupted after one MCU, or a negative status.
int32_t decodeScanSequential(BYTE_STREAM* stream, SCAN_RECORD* scan, JPEG_PROPERTIES* properties,
                             int32_t scale);

// After each MCU: completes a marker whose 0xFF the block decoder met, and at a
// restart boundary (T.81 F.2.2.4, E.2.4) clears the predictors and the bit
// state and consumes the restart marker. 0 or a stream status.
int32_t handleRestartBoundary(BYTE_STREAM* stream, SCAN_RECORD* scan, int32_t mcusPerRow,
                              int32_t mcuRows, int32_t column, int32_t row);
