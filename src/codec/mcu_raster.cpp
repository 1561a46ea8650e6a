/*
 * Steps copies of the position, so the region fields name the MCU just finished and the scan its
 * successor: after (3, 0) in four columns, (0, 1).
 */
#include "codec/mcu_raster.h"

int32_t stopAfterMcu(JPEG_PROPERTIES* p, SCAN_RECORD* scan, const MCU_RASTER& raster,
                     int32_t column, int32_t row) {
  int32_t nextColumn = column;
  int32_t nextRow = row;
  if (!nextMcu(raster, &nextColumn, &nextRow)) {
    scan->next_mcu_column = 0;
    scan->next_mcu_row = 0;
    return RMX_STATUS_SUCCESS;
  }
  scan->next_mcu_column = nextColumn;
  scan->next_mcu_row = nextRow;
  p->roi_left = p->roi_right = column;
  p->roi_top = p->roi_bottom = row;
  return RMX_STATUS_INTERRUPT_SUCCESS;
}
