// The walk over a scan's MCUs in raster order (T.81 A.2), shared by the scan
// decoders and the scan encoders: where the next MCU is, where a restart
// interval ends (E.1.4, F.2.2.4), and how a call stops after one MCU so the next
// call resumes behind it.
#pragma once

#include <cstdint>

#include "codec/scan_record.h"
#include "rmx.h"

// MCUs [first_column, end_column) x [first_row, end_row) of a grid.
struct MCU_RANGE {
  int32_t first_column;
  int32_t end_column;
  int32_t first_row;
  int32_t end_row;
};

// One MCU of a grid.
struct MCU_POSITION {
  int32_t column;
  int32_t row;
};

// Whether MCU `a` comes before MCU `b` in raster order.
inline bool mcuBefore(const MCU_POSITION& a, const MCU_POSITION& b) {
  return a.row < b.row || (a.row == b.row && a.column < b.column);
}

struct MCU_RASTER {
  int32_t mcus_per_row;
  int32_t mcu_rows;
  int32_t restart_interval;  // MCUs per restart interval, 0 = none
};

// Moves (column, row) to the next MCU; false when (column, row) was the last.
inline bool nextMcu(const MCU_RASTER& raster, int32_t* column, int32_t* row) {
  if (++*column < raster.mcus_per_row) return true;
  *column = 0;
  return ++*row < raster.mcu_rows;
}

// The MCUs of the scan up to and including MCU (column, row).
inline int64_t mcusThrough(const MCU_RASTER& raster, int32_t column, int32_t row) {
  return static_cast<int64_t>(row) * raster.mcus_per_row + column + 1;
}

// Whether a restart interval ends after MCU (column, row): a restart marker
// follows it. Never after the scan's last MCU.
inline bool restartFollows(const MCU_RASTER& raster, int32_t column, int32_t row) {
  if (raster.restart_interval <= 0) return false;
  const int64_t done = mcusThrough(raster, column, row);
  return done % raster.restart_interval == 0 &&
         done < static_cast<int64_t>(raster.mcus_per_row) * raster.mcu_rows;
}

// The number, counted from 0, of the restart interval that MCU (column, row)
// ends where restartFollows holds: the marker after it is RSTm with m this
// number modulo 8 (T.81 B.2.1).
inline int64_t restartIntervalNumber(const MCU_RASTER& raster, int32_t column, int32_t row) {
  return mcusThrough(raster, column, row) / raster.restart_interval - 1;
}

// Calls visit(column, row) for the MCUs first..last (raster indices over perRow
// columns) inside `window`, in raster order, visiting no other MCU.
template <typename Visit>
void forEachMcuInWindow(int64_t first, int64_t last, int32_t perRow, const MCU_RANGE& window,
                        Visit visit) {
  if (first > last || perRow <= 0) return;
  const int64_t fromRow = first / perRow > window.first_row ? first / perRow : window.first_row;
  const int64_t toRow = last / perRow < window.end_row - 1 ? last / perRow : window.end_row - 1;
  for (int64_t row = fromRow; row <= toRow; ++row) {
    int64_t from = row == first / perRow ? first % perRow : 0;
    int64_t to = row == last / perRow ? last % perRow : perRow - 1;
    if (from < window.first_column) from = window.first_column;
    if (to >= window.end_column) to = window.end_column - 1;
    for (int64_t column = from; column <= to; ++column) {
      visit(static_cast<int32_t>(column), static_cast<int32_t>(row));
    }
  }
}

// The interrupt request after MCU (column, row): records in `scan` where the next
// call resumes and reports the MCU in the region fields (left = right = column,
// top = bottom = row). Returns RMX_STATUS_INTERRUPT_SUCCESS, or 0 when that MCU
// was the scan's last (the scan is complete; the resume position goes back to 0, 0).
int32_t stopAfterMcu(JPEG_PROPERTIES* properties, SCAN_RECORD* scan, const MCU_RASTER& raster,
                     int32_t column, int32_t row);
