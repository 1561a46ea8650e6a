// Smooth chroma upsampling fused with the conversion to 3-byte pixels, for the
// common case: three YCbCr components sampled 2x2, 1x1, 1x1 (two-way smoothing)
// or 2x1, 1x1, 1x1 (horizontal smoothing), one interleaved scan or a
// progressive image, read into R,G,B or B,G,R pixels.
//
// These write what writeMcuUpsampledConverted writes, byte for byte (the
// smoothing filters, the bytes' clamp, the in-place conversion formula), but
// row by row in registers: the interpolated chroma never goes through a
// staging plane and each row goes straight into the caller's pixels.
//
// Horizontal smoothing: the 4:2:2 routines below write one MCU from its ring
// slot. Two-way smoothing goes through the compact ring (smooth_upsampling.h),
// which hands each MCU over with its left and right neighbours one MCU late,
// while they are still in cache: every output row but the MCU's last needs
// only those and the chroma row above, which the MCU above leaves behind
// (SMOOTHED_CARRY); the last row waits for the first chroma row of the MCU
// below and goes out with it. A read the fused output does not describe
// (another scan layout) keeps the ring's rows and reaches the 4:2:0 routines
// below, which write it through writeMcuUpsampledConverted.
#pragma once

#include <cstdint>

#include "codec/scan_record.h"
#include "decoder/smooth_filter_rows.h"

int32_t writeMcuSmoothedYccToRgb420(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow);
int32_t writeMcuSmoothedYccToBgr420(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow);
int32_t writeMcuSmoothedYccToRgb422(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow);
int32_t writeMcuSmoothedYccToBgr422(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow);

// What a two-way smoothed MCU leaves for the one below it: the horizontal sums
// of its last Cb and Cr rows (the chroma row above the lower MCU's first) and
// its last luma row, whose output waits for the lower MCU's first chroma row.
struct SMOOTHED_CARRY {
  TWO_WAY_CHROMA_SUMS chroma;
  int16_t luma[16];
};

// Whether two-way smoothing of this read is written here: its MCU routine is
// the fused 4:2:0 one and the frame and scan hold what that reads.
bool fusedTwoWayOutput(const JPEG_PROPERTIES* properties);

// MCU (column, row) in `mid`, its left and right neighbours in `left` and
// `right` (MCU_BUFFER layout: four luma blocks, Cb, Cr): its output rows
// 0..14 when `write`, the chroma row above them from `carry` (from the MCU
// itself when `top`: the image's first MCU row); the last output row of the
// MCU above, from `carry`, when `writeAbove`. Then `carry` holds this MCU's.
void writeSmoothedTwoWayMcu(JPEG_PROPERTIES* properties, const int16_t* left, const int16_t* mid,
                            const int16_t* right, SMOOTHED_CARRY* carry, int32_t column, int32_t row,
                            bool top, bool write, bool writeAbove);
// The last output row of MCU (column, row) of the image's last MCU row, from
// `carry`: the chroma row below it is its own last.
void writeSmoothedTwoWayLastRow(JPEG_PROPERTIES* properties, const SMOOTHED_CARRY* carry, int32_t column,
                                int32_t row);
