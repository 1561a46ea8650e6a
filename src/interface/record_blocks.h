// Release of the blocks that the decoder and the encoder hang on a record between
// calls. rmxFree calls these; the code that builds each record defines how it is
// taken apart. Each takes a non-null pointer and releases everything the record owns
// along with the record itself. All of these records and the blocks inside them come
// from platformAlignedAlloc.
#pragma once

#include "rmx.h"

// The scan in progress with its component array.
void releaseScanRecord(SCAN_RECORD* scan);
// The resume table of region reads: every entry's bit-state copy, then the table.
void releaseRoiResumeTable(ROI_RESUME_ENTRY* table);
// The whole-image coefficient buffer.
void releaseCoefficientBuffer(IMAGE_COEF_BUFFER* buffer);
// The smoothing ring with its row storage.
void releaseSmoothRing(SMOOTH_RING* ring);
