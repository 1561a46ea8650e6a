#include "decoder/scaled_output.h"

#include <algorithm>

#include "decoder/generic_output.h"
#include "decoder/upsampled_output.h"
#include "decoder/ycc_in_place.h"

namespace {

bool wantsColour(const JPEG_PROPERTIES* p) {
  const int32_t pc = p->pixel_color;
  return pc == RMX_COLOR_RGB || pc == RMX_COLOR_BGR || pc == RMX_COLOR_CMYK;
}

}  // namespace

int32_t writeScaledBlockGeneric(JPEG_PROPERTIES* p, BYTE_STREAM*, int32_t column, int32_t row,
                                int32_t edge) {
  return writeBlocksGeneric(p, column, row, edge);
}

int32_t writeScaledMcuUpsampled(JPEG_PROPERTIES* p, BYTE_STREAM*, SCAN_RECORD* scan,
                                int32_t column, int32_t row, int32_t edge,
                                int32_t oneBlockLarger) {
  if (scan == nullptr || scan->scan_components == nullptr) return 0;
  return writeUpsampledMcu(p, scanUpsampleRequest(p, edge, oneBlockLarger != 0), column, row);
}

int32_t writeScaledMcuUpsampledFromFrame(JPEG_PROPERTIES* p, BYTE_STREAM*, int32_t column,
                                         int32_t row, int32_t edge, int32_t oneBlockLarger) {
  const FRAME_HEADER& frame = p->frame;
  if (frame.components == nullptr) return 0;
  UPSAMPLE_REQUEST r{};
  r.component_count = std::min(frame.component_count, kMaxScanComponents);
  int32_t blocks = 0;
  for (int32_t k = 0; k < r.component_count; ++k) {
    r.h[k] = frameComponentH(frame, k);
    r.v[k] = frameComponentV(frame, k);
    blocks += r.h[k] * r.v[k];
  }
  r.edge = edge;
  r.one_block_larger = oneBlockLarger != 0;
  r.packed_chroma = p->pixel_color == RMX_COLOR_YCBCR && p->pixel_channels == 2;
  r.component_limit = r.packed_chroma ? 3 : p->pixel_channels;
  r.smoothing = smoothingMode(p, 8 / edge);
  r.slot_samples = 64 * blocks;
  return writeUpsampledMcu(p, r, column, row);
}

int32_t writeScaledMcu(JPEG_PROPERTIES* p, BYTE_STREAM* stream, SCAN_RECORD* scan,
                       int32_t column, int32_t row, int32_t edge, int32_t oneBlockLarger) {
  const bool progressive = p->progressive_scan_count != 0;
  // The scans of a multi-scan image each bring their own channels; such images
  // are converted once, when the last component has arrived.
  if (p->non_interleaved_scan != 0 && !progressive) {
    return writeScaledMcuUpsampled(p, stream, scan, column, row, edge, oneBlockLarger);
  }
  const bool resampling = p->resampling != 0;
  const bool conversion = p->color_conversion != 0;
  if (!resampling && p->pixel_color != RMX_COLOR_YCBCR) {
    writeScaledBlockGeneric(p, stream, column, row, edge);
  } else if (progressive || (scan != nullptr && scan->spectral_start != 0)) {
    writeScaledMcuUpsampledFromFrame(p, stream, column, row, edge, oneBlockLarger);
  } else {
    writeScaledMcuUpsampled(p, stream, scan, column, row, edge, oneBlockLarger);
  }
  if (conversion && wantsColour(p)) {
    return convertScaledMcuYccToRgbInPlace(p, stream, column, row, edge);
  }
  return 0;
}
