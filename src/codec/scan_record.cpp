/*
 * Frees a scan record together with its plan and component array.
 */
#include "codec/scan_record.h"

#include "platform/platform_heap.h"

void releaseScanRecord(SCAN_RECORD* scan) {
  // component_storage lies inside the record itself and goes with it; only a separate block is
  // freed here.
  if (scan->scan_components != scan->component_storage) platformAlignedFree(scan->scan_components);
  scan->scan_components = nullptr;
  platformAlignedFree(scan->plan);
  scan->plan = nullptr;
  platformAlignedFree(scan);
}

void releaseCurrentScan(JPEG_PROPERTIES* p) {
  if (p->current_scan != nullptr) releaseScanRecord(p->current_scan);
  p->current_scan = nullptr;
}
