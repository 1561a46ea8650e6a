/*
 * Writes one decoded MCU to the output at the read's scale, choosing between plain block output,
 * upsampling, and upsampling joined with colour conversion. writeScaledMcuOfRead derives the block
 * edge from the read scale and passes control to writeScaledMcu, which picks the path from the
 * properties and the scan. Component layout comes either from the scan or from the frame, and the
 * small wrappers differ mainly in which of the two they use.
 */
#include "decoder/scaled_output.h"

#include <algorithm>

#include "codec/io_mode.h"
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
  // Without a component list there is no layout to build a request from, so nothing is written and
  // 0 is returned.
  if (scan == nullptr || scan->scan_components == nullptr) return 0;
  return writeUpsampledMcu(p, scanUpsampleRequest(p, edge, oneBlockLarger != 0), column, row);
}

int32_t writeScaledMcuUpsampledFromFrame(JPEG_PROPERTIES* p, BYTE_STREAM*, int32_t column,
                                         int32_t row, int32_t edge, int32_t oneBlockLarger) {
  if (p->frame.components == nullptr) return 0;
  return writeUpsampledMcu(p, frameUpsampleRequest(p, edge, oneBlockLarger != 0), column, row);
}

int32_t writeScaledMcuOfRead(JPEG_PROPERTIES* p, int32_t column, int32_t row) {
  if (p->frame.components == nullptr) return 0;
  // The edge is the output size of an 8x8 block: a read scale of 2 gives 8 / 2 = 4 pixels.
  return writeScaledMcu(p, &p->stream, p->current_scan, column, row, 8 / readScale(p->io_mode),
                        oneBlockComponentsLarger(p->frame));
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
  // A scan that starts past coefficient 0 lists a single component in JPEG, so the layout of the
  // whole MCU has to come from the frame.
  const bool fromFrame = progressive || (scan != nullptr && scan->spectral_start != 0);
  if (conversion && wantsColour(p) && (fromFrame || (scan != nullptr && scan->scan_components != nullptr))) {
    // Y, Cb, Cr into R,G,B or B,G,R: converted as they are stored.
    UPSAMPLE_REQUEST request = fromFrame ? frameUpsampleRequest(p, edge, oneBlockLarger != 0)
                                         : scanUpsampleRequest(p, edge, oneBlockLarger != 0);
    // Returning here keeps the pixels from being converted a second time by the in-place step
    // below.
    if (canConvertDirectly(p, request)) {
      request.direct_rgb = true;
      return writeUpsampledMcu(p, request, column, row);
    }
  }
  if (!resampling && p->pixel_color != RMX_COLOR_YCBCR) {
    writeScaledBlockGeneric(p, stream, column, row, edge);
  } else if (fromFrame) {
    writeScaledMcuUpsampledFromFrame(p, stream, column, row, edge, oneBlockLarger);
  } else {
    writeScaledMcuUpsampled(p, stream, scan, column, row, edge, oneBlockLarger);
  }
  // Runs only after the samples are stored, because it converts them where they lie.
  if (conversion && wantsColour(p)) {
    return convertScaledMcuYccToRgbInPlace(p, stream, column, row, edge);
  }
  return 0;
}
