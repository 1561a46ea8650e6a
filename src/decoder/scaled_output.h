// Output of reads at 1/2, 1/4 and 1/8 of the image size.
//
// Reduced MCUs have no specialised routines: after the reduced inverse DCT each
// MCU goes to writeScaledMcu, which stores it through one of the generic stores
// (one sample per pixel, or upsampled over the scan's or the frame's
// components) and converts Y, Cb, Cr in place where the pixels want colour.
#pragma once

#include <cstdint>

#include "codec/frame_grid.h"
#include "codec/mcu_buffer.h"
#include "codec/scan_record.h"

// One reduced MCU at (column, row); `edge` is the reduced block size (4, 2, 1),
// `oneBlockLarger` says one-block components were transformed at twice that.
// The result carries nothing (callers ignore it).
int32_t writeScaledMcu(JPEG_PROPERTIES* properties, BYTE_STREAM* stream, SCAN_RECORD* scan,
                       int32_t column, int32_t row, int32_t edge, int32_t oneBlockLarger);

// writeScaledMcu as an MCU_ROUTINE: the edge from the read's scale, the size of
// one-block components from the frame's sampling.
int32_t writeScaledMcuOfRead(JPEG_PROPERTIES* properties, int32_t column, int32_t row);

// Every component sampled 1x1: one sample per pixel, per channel.
int32_t writeScaledBlockGeneric(JPEG_PROPERTIES* properties, BYTE_STREAM* stream, int32_t column,
                                int32_t row, int32_t edge);
// The current scan's components brought to the reduced MCU's size.
int32_t writeScaledMcuUpsampled(JPEG_PROPERTIES* properties, BYTE_STREAM* stream,
                                SCAN_RECORD* scan, int32_t column, int32_t row, int32_t edge,
                                int32_t oneBlockLarger);
// The frame's components brought to the reduced MCU's size (whole MCUs).
int32_t writeScaledMcuUpsampledFromFrame(JPEG_PROPERTIES* properties, BYTE_STREAM* stream,
                                         int32_t column, int32_t row, int32_t edge,
                                         int32_t oneBlockLarger);
