#include "decoder/scan/bounded_scan.h"

#include <algorithm>
#include <cstdint>

#include "codec/markers.h"

namespace {

int64_t bufferRows(const JPEG_PROPERTIES* p) {
  return p->pixel_height < 0 ? -static_cast<int64_t>(p->pixel_height) : p->pixel_height;
}

}  // namespace

bool outputBoundedByBuffer(const JPEG_PROPERTIES* p) {
  return p->roi_left == 0 && p->roi_top == 0 && p->roi_right == 0 && p->roi_bottom == 0;
}

VISIBLE_MCUS visibleMcus(const JPEG_PROPERTIES* p, int32_t mcuWidth, int32_t mcuHeight) {
  if (mcuWidth <= 0 || mcuHeight <= 0) return {0, 0};
  // A region's edges are clamped to the image by then; a left or top edge
  // below 0 (a whole-image read) only moves the buffer's far edge nearer.
  const int64_t right = std::max<int64_t>(p->roi_left, 0) + std::max<int64_t>(p->pixel_width, 0);
  const int64_t bottom = std::max<int64_t>(p->roi_top, 0) + bufferRows(p);
  return {(right + mcuWidth - 1) / mcuWidth, (bottom + mcuHeight - 1) / mcuHeight};
}

MCU_RANGE mcusInBuffer(const JPEG_PROPERTIES* p, const MCU_RANGE& range, int32_t mcuWidth,
                       int32_t mcuHeight) {
  const VISIBLE_MCUS visible = visibleMcus(p, mcuWidth, mcuHeight);
  MCU_RANGE r = range;
  if (r.end_column > visible.columns) r.end_column = static_cast<int32_t>(visible.columns);
  if (r.end_row > visible.rows) r.end_row = static_cast<int32_t>(visible.rows);
  if (r.end_column < r.first_column) r.end_column = r.first_column;
  if (r.end_row < r.first_row) r.end_row = r.first_row;
  return r;
}

ENTROPY_POSITION entropyPosition(const BYTE_STREAM* stream, const HUFF_DECODER_STATE* state) {
  return {stream->cursor, state->bit_count, stream->pending_marker};
}

bool entropyDataEnded(const ENTROPY_POSITION& before, const ENTROPY_POSITION& after) {
  // A pending 0xFF still waits for its code byte, which a later read may bring.
  const bool pending = before.pending_marker != 0 && before.pending_marker != kMarkerPrefix;
  return pending && after.pending_marker == before.pending_marker &&
         after.cursor == before.cursor && after.bit_count == before.bit_count;
}

int64_t lastMcuBeforeRestart(int64_t index, int64_t totalMcus, int32_t restartInterval) {
  int64_t last = totalMcus - 1;
  if (restartInterval > 0) {
    const int64_t boundary = (index / restartInterval + 1) * restartInterval - 1;
    if (boundary < last) last = boundary;
  }
  return last;
}
