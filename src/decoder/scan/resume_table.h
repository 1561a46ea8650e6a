// The resume table of region reads of sequential scans: where MCUs' entropy-
// coded data starts, and the decoder state there.
//
// 8192 ROI_RESUME_ENTRY records of where an MCU's data starts (an offset from
// the start of the source, never an address) with the bit state and the DC
// predictors there, spread over the scan: the start of every MCU row, and as
// many evenly spaced MCUs along each row as the entries allow (every MCU of an
// image of at most 8192 MCUs; every 6th of a 12-megapixel 4:2:0 photo). The MCU
// walk records each entry as it passes it and, on a later region read of the
// same scan, restores the entry nearest before the MCUs it needs.
#pragma once

#include <algorithm>
#include <cstdint>

#include "codec/scan_record.h"
#include "primitives/huffman_decoder_state.h"
#include "rmx.h"

// One entry per MCU row of the region-read resume table: where the row's
// entropy-coded data starts and the decoder state there.
constexpr uint64_t kRoiPositionUnknown = 0xFFFFFFFFu;
constexpr int32_t kRoiResumeEntries = 8192;

struct ROI_RESUME_ENTRY {
  // File image reads: the stream's byte count (a file offset); other reads: the
  // cursor address in the caller's JPEG buffer. kRoiPositionUnknown until recorded.
  uint64_t stream_position;
  int32_t dc_predictors[kMaxScanComponents];
  int32_t pending_marker;
  HUFF_DECODER_STATE* bit_state;  // the entry's own copy of the bit state
};

// Kept after the table's 8192 entries in the same heap block.
struct ROI_TABLE_TAG {
  int64_t decoded_mcus;  // MCUs entropy-decoded by region reads of the table's scan
};

inline ROI_TABLE_TAG* resumeTableTag(ROI_RESUME_ENTRY* table) {
  return reinterpret_cast<ROI_TABLE_TAG*>(table + kRoiResumeEntries);
}

// Where the table's entries lie in the scan: `slots` to an MCU row, one every
// `step` MCUs from the row's start, for the first `rows` rows. Entry 0 is the
// scan's start. A short image spreads the entries along its rows, so a region
// far right in a row is reached without decoding the MCUs left of it; an image
// of 8192 MCU rows keeps one entry per row.
struct RESUME_POINTS {
  int32_t slots;
  int32_t step;
  int32_t rows;

  RESUME_POINTS(int32_t mcusPerRow, int32_t mcuRows) {
    rows = std::min(mcuRows, kRoiResumeEntries);
    const int32_t most = std::max(1, std::min(mcusPerRow, kRoiResumeEntries / std::max(rows, 1)));
    step = (mcusPerRow + most - 1) / most;
    slots = (mcusPerRow + step - 1) / step;
  }
  // The entry recorded just before MCU (column, row), or -1 when none is.
  int32_t at(int32_t column, int32_t row) const {
    return row < rows && column % step == 0 ? row * slots + column / step : -1;
  }
  // The last entry at or before MCU (column, row) in scan order.
  int32_t atOrBefore(int32_t column, int32_t row) const {
    return row < rows ? row * slots + column / step : rows * slots - 1;
  }
  int32_t column(int32_t index) const { return index % slots * step; }
  int32_t row(int32_t index) const { return index / slots; }
};

// The table, made on first need; null when the heap refuses. Its entries belong
// to the scan in progress: a new scan forgets them (the marker loop), and so does
// every read that does not continue region reads of the same image (the read
// driver's entry step).
ROI_RESUME_ENTRY* resumeTable(JPEG_PROPERTIES* properties);

// Records entry `index`: where the stream stands, the bit state, the pending
// marker and the scan's predictors. 0, or -5 when the entry's bit state cannot be had.
int32_t recordResumePoint(JPEG_PROPERTIES* properties, ROI_RESUME_ENTRY* table, int32_t index,
                          const SCAN_RECORD* scan);

// Puts the stream, bit state and predictors where entry `index` says. 0, -23
// for a failed seek or refill, -21 for a position outside the source.
int32_t restoreResumePoint(JPEG_PROPERTIES* properties, const ROI_RESUME_ENTRY* table, int32_t index,
                           SCAN_RECORD* scan);

bool resumePointRecorded(const ROI_RESUME_ENTRY* table, int32_t index);

// Forgets every recorded entry: whenever a new scan record is made, and whenever
// a read does not continue region reads of the same image, so a table never
// describes another scan, image or source.
void resetRoiResumeTable(JPEG_PROPERTIES* properties);

// MCUs entropy-decoded by region reads of the table's scan so far (0 without a
// table): what a later read saves by seeking shows here.
int64_t roiDecodedMcuCount(const JPEG_PROPERTIES* properties);

// Every entry's bit-state copy, then the table.
void releaseRoiResumeTable(ROI_RESUME_ENTRY* table);
