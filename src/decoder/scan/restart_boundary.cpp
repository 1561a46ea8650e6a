/*
 * Moves a scan's input past the end of one unit. handleRestartBoundary turns a grid position into
 * a running index, and passRestartBoundary tests it, resets the decoding state and takes the
 * marker.
 */
#include "decoder/scan/restart_boundary.h"

#include "codec/marker_reader.h"
#include "codec/markers.h"

HUFF_DECODER_STATE* decoderState(BYTE_STREAM* stream) {
  if (stream->workspace != nullptr && stream->workspace->coder_state != nullptr) {
    return static_cast<HUFF_DECODER_STATE*>(stream->workspace->coder_state);
  }
  return static_cast<HUFF_DECODER_STATE*>(stream->coder_state);
}

int32_t passRestartBoundary(BYTE_STREAM* stream, SCAN_RECORD* scan, int64_t index, int64_t total,
                            RESTART_OUTCOME* outcome) {
  if (outcome != nullptr) *outcome = RESTART_OUTCOME::kNone;
  // This comes before the interval test, so a marker split by the end of the input is completed in
  // scans without restarts too.
  const int32_t status = completePendingMarker(stream);
  if (status != RMX_STATUS_SUCCESS) return status;
  const int32_t interval = scan->restart_state;
  if (interval <= 0) return RMX_STATUS_SUCCESS;
  const int64_t done = index + 1;
  // With interval 4 and 8 units, index 3 (done = 4) meets a boundary, but index 7 does not,
  // because done equals total.
  if (done % interval != 0 || done >= total) return RMX_STATUS_SUCCESS;
  for (int32_t& predictor : scan->dc_predictors) predictor = 0;
  resetHuffDecoderState(decoderState(stream));
  bool restarted = false;
  const int32_t taken = consumeRestartMarker(stream, &restarted);
  if (taken == RMX_STATUS_SUCCESS && outcome != nullptr) {
    *outcome = restarted ? RESTART_OUTCOME::kRestarted : RESTART_OUTCOME::kDataEnded;
  }
  return taken;
}

int32_t handleRestartBoundary(BYTE_STREAM* stream, SCAN_RECORD* scan, int32_t mcusPerRow,
                              int32_t mcuRows, int32_t column, int32_t row) {
  return passRestartBoundary(stream, scan, static_cast<int64_t>(row) * mcusPerRow + column,
                             static_cast<int64_t>(mcusPerRow) * mcuRows);
}

bool scanDataOver(const BYTE_STREAM* stream) {
  const int32_t marker = stream->pending_marker;
  // A lone prefix does not count: its code byte is still to come and may make it a restart marker.
  return marker != 0 && marker != kMarkerPrefix && !isRestartMarker(marker);
}
