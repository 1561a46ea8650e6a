// Provisional release of the decoder's records, for as long as nothing builds them:
// each is taken to be a single block from the aligned heap. The decoder defines the
// real releases next to the records themselves; this file goes away then.
#include "interface/record_blocks.h"

#include "platform/platform_heap.h"

void releaseScanRecord(SCAN_RECORD* scan) { platformAlignedFree(scan); }
void releaseRoiResumeTable(ROI_RESUME_ENTRY* table) { platformAlignedFree(table); }
void releaseCoefficientBuffer(IMAGE_COEF_BUFFER* buffer) { platformAlignedFree(buffer); }
void releaseSmoothRing(SMOOTH_RING* ring) { platformAlignedFree(ring); }
