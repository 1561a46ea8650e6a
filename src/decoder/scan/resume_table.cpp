/*
 * Keeps, for each row index, what is needed to enter a scan's entropy-coded data again at that
 * point. recordResumePoint copies the position, bit state, DC predictors and pending marker out of
 * the stream and scan, and restoreResumePoint puts them back. A position of kRoiPositionUnknown
 * marks a row as unrecorded. The restore tests neither the index nor that mark, so
 * resumePointRecorded must hold first.
 */
#include "decoder/scan/resume_table.h"

#include <algorithm>
#include <cstring>

#include "codec/byte_stream.h"
#include "codec/file_access.h"
#include "decoder/scan/restart_boundary.h"
#include "platform/platform_heap.h"
#include "primitives/huffman_decoder_state.h"
#include "primitives/primitive_status.h"

namespace {

// Leaves the bit_state buffers allocated, so that recordResumePoint can reuse them for the next
// image.
void forgetRows(ROI_RESUME_ENTRY* table) {
  for (int32_t i = 0; i < kRoiResumeEntries; ++i) table[i].stream_position = kRoiPositionUnknown;
  std::memset(resumeTableTag(table), 0, sizeof(ROI_TABLE_TAG));
}

// Where the stream stands, as an offset from the start of the source: the byte
// count of a file (the file offset the reads have reached), the cursor's
// distance from the caller's buffer for memory.
int64_t streamOffset(const JPEG_PROPERTIES* p) {
  const BYTE_STREAM& s = p->stream;
  if (s.file_handle != nullptr) return s.byte_count;
  return s.cursor - p->jpeg_buffer;
}

}  // namespace

ROI_RESUME_ENTRY* resumeTable(JPEG_PROPERTIES* p) {
  ROI_RESUME_ENTRY* table = p->roi_resume_table;
  if (table == nullptr) {
    const size_t bytes = sizeof(ROI_RESUME_ENTRY) * kRoiResumeEntries + sizeof(ROI_TABLE_TAG);
    table = static_cast<ROI_RESUME_ENTRY*>(platformAlignedAlloc(bytes, 16));
    if (table == nullptr) return nullptr;
    // Null bit_state pointers tell recordResumePoint to allocate and releaseRoiResumeTable to
    // skip; forgetRows does not set them.
    std::memset(table, 0, bytes);
    forgetRows(table);
    p->roi_resume_table = table;
  }
  return table;
}

int32_t recordResumePoint(JPEG_PROPERTIES* p, ROI_RESUME_ENTRY* table, int32_t row, const SCAN_RECORD* scan) {
  // A row beyond the table counts as success, so decoding goes on and the row simply cannot be
  // resumed.
  if (row < 0 || row >= kRoiResumeEntries) return 0;
  ROI_RESUME_ENTRY& entry = table[row];
  if (entry.bit_state == nullptr) {
    const int32_t status = publicStatusOf(allocHuffDecoderState(&entry.bit_state), PRIMITIVE_WORK::BIT_STATE);
    // Nothing in the entry has been overwritten yet, so a failed allocation leaves its position
    // mark as it was.
    if (status != RMX_STATUS_SUCCESS) return status;
  }
  const HUFF_DECODER_STATE* state = decoderState(&p->stream);
  if (state != nullptr) *entry.bit_state = *state;
  for (int32_t k = 0; k < kMaxScanComponents; ++k) entry.dc_predictors[k] = scan->dc_predictors[k];
  entry.pending_marker = p->stream.pending_marker;
  entry.stream_position = static_cast<uint64_t>(streamOffset(p));
  return 0;
}

int32_t restoreResumePoint(JPEG_PROPERTIES* p, const ROI_RESUME_ENTRY* table, int32_t row, SCAN_RECORD* scan) {
  const ROI_RESUME_ENTRY& entry = table[row];
  BYTE_STREAM* s = &p->stream;
  const uint64_t position = entry.stream_position;
  if (s->file_handle != nullptr) {
    if (position > static_cast<uint64_t>(INT32_MAX)) return RMX_STATUS_FILE_ERROR;
    if (!seekFile(s->file_handle, static_cast<int32_t>(position), FILE_SEEK_BEGIN)) return RMX_STATUS_FILE_ERROR;
    // The buffered bytes belong to the old position; emptying the buffer makes the refill fetch
    // from the new one.
    s->bytes_left = 0;
    s->cursor = s->buffer_end;
    s->byte_count = static_cast<int32_t>(position);
    // The marker pending there first: an entry recorded after the data ended
    // stands at the file's end, where only a pending marker lets the refill
    // succeed (as it does for the same bytes in memory).
    s->pending_marker = entry.pending_marker;
    if (streamRefill(s) != 0) return RMX_STATUS_FILE_ERROR;
  } else {
    // With a capacity of 1000, position 400 leaves 600 bytes and position 1000 leaves none, while
    // 1001 is refused. A negative capacity counts as 0.
    if (position > static_cast<uint64_t>(std::max(s->buffer_capacity, 0))) return RMX_STATUS_DATA_ERROR;
    s->cursor = p->jpeg_buffer + position;
    s->byte_count = static_cast<int32_t>(position);
    s->bytes_left = s->buffer_capacity - static_cast<int32_t>(position);
  }
  // Serves the memory branch, and for a file puts the recorded marker back whatever the refill
  // left in the field.
  s->pending_marker = entry.pending_marker;
  HUFF_DECODER_STATE* state = decoderState(s);
  if (state != nullptr && entry.bit_state != nullptr) *state = *entry.bit_state;
  for (int32_t k = 0; k < kMaxScanComponents; ++k) scan->dc_predictors[k] = entry.dc_predictors[k];
  return 0;
}

bool resumePointRecorded(const ROI_RESUME_ENTRY* table, int32_t index) {
  return index >= 0 && index < kRoiResumeEntries && table[index].stream_position != kRoiPositionUnknown;
}

void resetRoiResumeTable(JPEG_PROPERTIES* p) {
  if (p->roi_resume_table != nullptr) forgetRows(p->roi_resume_table);
}

int64_t roiDecodedMcuCount(const JPEG_PROPERTIES* p) {
  return p->roi_resume_table != nullptr ? resumeTableTag(p->roi_resume_table)->decoded_mcus : 0;
}

// The table must not be null. The bit states go first, since their pointers lie in the block freed
// last. The record is not passed in, so its roi_resume_table pointer is the caller's to clear.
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
