// Taking apart the records the decoder and the encoder leave on a record between
// calls. Every one of them, and every block hung inside it, comes from the aligned
// heap (platformAlignedAlloc).
#include "codec/record_blocks.h"

#include "platform/platform_heap.h"
#include "primitives/huffman_decoder_state.h"

void releaseScanRecord(SCAN_RECORD* scan) {
  platformAlignedFree(scan->scan_components);
  scan->scan_components = nullptr;
  platformAlignedFree(scan->plan);
  scan->plan = nullptr;
  platformAlignedFree(scan);
}

void releaseCurrentScan(JPEG_PROPERTIES* p) {
  if (p->current_scan != nullptr) releaseScanRecord(p->current_scan);
  p->current_scan = nullptr;
}

void releaseRoiResumeTable(ROI_RESUME_ENTRY* table) {
  for (int32_t i = 0; i < kRoiResumeEntries; ++i) {
    if (table[i].bit_state != nullptr) {
      freeHuffDecoderState(table[i].bit_state);
      table[i].bit_state = nullptr;
    }
    table[i].stream_position = kRoiPositionUnknown;
  }
  platformAlignedFree(table);
}

void releaseCoefficientBuffer(IMAGE_COEF_BUFFER* buffer) { platformAlignedFree(buffer); }

// The ring's rows are carved from one allocation the record keeps (the rows
// rotate, so no row pointer names it); both go.
void releaseSmoothRing(SMOOTH_RING* ring) {
  platformAlignedFree(ring->storage);
  platformAlignedFree(ring);
}
