#include "decoder/eighth_output.h"

#include "decoder/generic_output.h"
#include "decoder/mcu_placement.h"
#include "decoder/ycc_in_place.h"

namespace {

bool isInterleaved420(const JPEG_PROPERTIES* p, const SCAN_RECORD* scan) {
  const FRAME_HEADER& f = p->frame;
  if (f.component_count != 3 || scan->scan_component_count != 3) return false;
  for (int32_t k = 0; k < 3; ++k) {
    if (scan->scan_components[k].frame_component_index != k) return false;
    const int32_t h = frameComponentH(f, k);
    const int32_t v = frameComponentV(f, k);
    if (k == 0 ? (h != 2 || v != 2) : (h != 1 || v != 1)) return false;
  }
  return true;
}

// 4:2:0 at 1/8: 2x2 pixels, luma from the four blocks' samples, chroma from the
// 2x2 transforms of the two chroma blocks; bytes 0 and 2 swap for B,G,R.
template <bool kBgr>
int32_t writeYcc420(JPEG_PROPERTIES* p, int32_t mcuColumn, int32_t mcuRow) {
  ptrdiff_t corner = 0;
  MCU_CLIP_RECT clip;
  if (placeMcu(p, 2, 2, mcuColumn, mcuRow, 3, &corner, &clip) != 0) return -8;
  const COEF_BLOCK* b = mcuBuffer(p);
  for (int32_t y = clip.y0; y < clip.y1; ++y) {
    uint8_t* px = p->pixel_buffer + mcuPixelOffset(corner, clip.x0, y, p->pixel_line_step, 3);
    for (int32_t x = clip.x0; x < clip.x1; ++x, px += 3) {
      uint8_t rgb[3];
      yccToRgbPixel(sampleToByte(b[2 * y + x].v[0]), sampleToByte(b[4].v[8 * y + x]),
                    sampleToByte(b[5].v[8 * y + x]), rgb);
      px[0] = rgb[kBgr ? 2 : 0];
      px[1] = rgb[1];
      px[2] = rgb[kBgr ? 0 : 2];
    }
  }
  return 0;
}

// `channels` copies of each visible block sample (1 or 3 bytes a pixel);
// `columns` x `rows` samples per MCU, block b at (b mod columns, b / columns).
int32_t writeLuma(JPEG_PROPERTIES* p, int32_t mcuColumn, int32_t mcuRow, int32_t side,
                  int32_t channels) {
  ptrdiff_t corner = 0;
  MCU_CLIP_RECT clip;
  if (placeMcu(p, side, side, mcuColumn, mcuRow, channels, &corner, &clip) != 0) return -8;
  const COEF_BLOCK* b = mcuBuffer(p);
  for (int32_t y = clip.y0; y < clip.y1; ++y) {
    uint8_t* px = p->pixel_buffer + mcuPixelOffset(corner, clip.x0, y, p->pixel_line_step, channels);
    for (int32_t x = clip.x0; x < clip.x1; ++x, px += channels) {
      const uint8_t v = sampleToByte(b[side * y + x].v[0]);
      for (int32_t c = 0; c < channels; ++c) px[c] = v;
    }
  }
  return 0;
}

}  // namespace

EIGHTH_OUTPUT selectEighthOutput(const JPEG_PROPERTIES* p, const SCAN_RECORD* scan) {
  EIGHTH_OUTPUT none{nullptr, false};
  if (readScale(p->io_mode) != 8 || p->raw_planes != nullptr || scan == nullptr ||
      scan->scan_components == nullptr || p->non_interleaved_scan != 0 || p->progressive_scan_count != 0) {
    return none;
  }
  const int32_t channels = p->pixel_channels;
  const int32_t pc = p->pixel_color;
  const int32_t jc = p->jpeg_color;
  if (p->frame.component_count == 1 && jc == RMX_COLOR_GRAY) {
    if (channels == 1 && pc == RMX_COLOR_GRAY) return {writeEighthGrey, false};
    if (channels == 3 && (pc == RMX_COLOR_RGB || pc == RMX_COLOR_BGR)) return {writeEighthGreyToThree, false};
    return none;
  }
  if (!isInterleaved420(p, scan) || jc != RMX_COLOR_YCBCR) return none;
  if (channels == 1 && pc == RMX_COLOR_GRAY) return {writeEighthLuma420, false};
  if (channels == 3 && p->color_conversion != 0) {
    if (pc == RMX_COLOR_BGR) return {writeEighthYcc420ToBgr, true};
    if (pc == RMX_COLOR_RGB) return {writeEighthYcc420ToRgb, true};
  }
  return none;
}

int32_t writeEighthYcc420ToBgr(JPEG_PROPERTIES* p, int32_t mcuColumn, int32_t mcuRow) {
  return writeYcc420<true>(p, mcuColumn, mcuRow);
}
int32_t writeEighthYcc420ToRgb(JPEG_PROPERTIES* p, int32_t mcuColumn, int32_t mcuRow) {
  return writeYcc420<false>(p, mcuColumn, mcuRow);
}
int32_t writeEighthLuma420(JPEG_PROPERTIES* p, int32_t mcuColumn, int32_t mcuRow) {
  return writeLuma(p, mcuColumn, mcuRow, 2, 1);
}
int32_t writeEighthGrey(JPEG_PROPERTIES* p, int32_t mcuColumn, int32_t mcuRow) {
  return writeLuma(p, mcuColumn, mcuRow, 1, 1);
}
int32_t writeEighthGreyToThree(JPEG_PROPERTIES* p, int32_t mcuColumn, int32_t mcuRow) {
  return writeLuma(p, mcuColumn, mcuRow, 1, 3);
}
