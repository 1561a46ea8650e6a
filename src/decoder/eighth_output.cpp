#include "decoder/eighth_output.h"

#include <cstring>

#include "decoder/generic_output.h"
#include "decoder/mcu_placement.h"
#include "decoder/ycc_in_place.h"
#include "primitives/idct.h"

namespace {

// Three components, luma h x v, chroma 1x1.
bool isYccFrame(const FRAME_HEADER& f, int32_t h, int32_t v) {
  if (f.component_count != 3 || f.components == nullptr) return false;
  for (int32_t k = 0; k < 3; ++k) {
    const int32_t ch = frameComponentH(f, k);
    const int32_t cv = frameComponentV(f, k);
    if (k == 0 ? (ch != h || cv != v) : (ch != 1 || cv != 1)) return false;
  }
  return true;
}

// A scan over every component of the frame, in frame order: its MCUs hold the
// blocks as the frame's MCUs do.
bool scanInFrameOrder(const JPEG_PROPERTIES* p, const SCAN_RECORD* scan) {
  if (scan->scan_component_count != p->frame.component_count) return false;
  for (int32_t k = 0; k < scan->scan_component_count; ++k) {
    if (scan->scan_components[k].frame_component_index != k) return false;
  }
  return true;
}

// Luma h x v blocks at 1/8: h x v pixels, luma from each block's sample; chroma
// from the 2x2 transforms of the two chroma blocks (4:2:0), else from their one
// sample, repeated across (4:2:2). Bytes 0 and 2 swap for B,G,R.
template <bool kBgr, int32_t kH, int32_t kV>
int32_t writeYcc(JPEG_PROPERTIES* p, int32_t mcuColumn, int32_t mcuRow) {
  ptrdiff_t corner = 0;
  MCU_CLIP_RECT clip;
  if (placeMcu(p, kH, kV, mcuColumn, mcuRow, 3, &corner, &clip) != 0) return MCU_ROUTINE_OUTSIDE_REGION;
  const COEF_BLOCK* b = mcuBuffer(p);
  const COEF_BLOCK& cb = b[kH * kV];
  const COEF_BLOCK& cr = b[kH * kV + 1];
  for (int32_t y = clip.y0; y < clip.y1; ++y) {
    uint8_t* px = p->pixel_buffer + mcuPixelOffset(corner, clip.x0, y, p->pixel_line_step, 3);
    for (int32_t x = clip.x0; x < clip.x1; ++x, px += 3) {
      const int32_t at = kV == 2 ? 8 * y + x : 0;
      uint8_t rgb[3];
      yccToRgbPixel(sampleToByte(b[kH * y + x].v[0]), sampleToByte(cb.v[at]), sampleToByte(cr.v[at]), rgb);
      px[0] = rgb[kBgr ? 2 : 0];
      px[1] = rgb[1];
      px[2] = rgb[kBgr ? 0 : 2];
    }
  }
  return 0;
}

// `channels` copies of each visible block sample (1 or 3 bytes a pixel);
// `columns` x `rows` samples per MCU, block b at (b mod columns, b / columns).
int32_t writeLuma(JPEG_PROPERTIES* p, int32_t mcuColumn, int32_t mcuRow, int32_t columns,
                  int32_t rows, int32_t channels) {
  ptrdiff_t corner = 0;
  MCU_CLIP_RECT clip;
  if (placeMcu(p, columns, rows, mcuColumn, mcuRow, channels, &corner, &clip) != 0) {
    return MCU_ROUTINE_OUTSIDE_REGION;
  }
  const COEF_BLOCK* b = mcuBuffer(p);
  for (int32_t y = clip.y0; y < clip.y1; ++y) {
    uint8_t* px = p->pixel_buffer + mcuPixelOffset(corner, clip.x0, y, p->pixel_line_step, channels);
    for (int32_t x = clip.x0; x < clip.x1; ++x, px += channels) {
      const uint8_t v = sampleToByte(b[columns * y + x].v[0]);
      for (int32_t c = 0; c < channels; ++c) px[c] = v;
    }
  }
  return 0;
}

}  // namespace

// The routine for the frame's layout into the read's pixels, for MCUs whose
// blocks lie in frame order.
EIGHTH_OUTPUT selectEighthOutputOfFrame(const JPEG_PROPERTIES* p) {
  EIGHTH_OUTPUT none{nullptr, EighthChroma::kNone};
  if (readScale(p->io_mode) != 8 || p->raw_planes != nullptr) return none;
  const int32_t channels = p->pixel_channels;
  const int32_t pc = p->pixel_color;
  const int32_t jc = p->jpeg_color;
  if (p->frame.component_count == 1 && jc == RMX_COLOR_GRAY) {
    if (channels == 1 && pc == RMX_COLOR_GRAY) return {writeEighthGrey, EighthChroma::kNone};
    if (channels == 3 && (pc == RMX_COLOR_RGB || pc == RMX_COLOR_BGR)) {
      return {writeEighthGreyToThree, EighthChroma::kNone};
    }
    return none;
  }
  if (jc != RMX_COLOR_YCBCR) return none;
  const bool s420 = isYccFrame(p->frame, 2, 2);
  const bool s422 = isYccFrame(p->frame, 2, 1);
  const bool s444 = isYccFrame(p->frame, 1, 1);
  if (!s420 && !s422 && !s444) return none;
  if (channels == 1 && pc == RMX_COLOR_GRAY) {
    if (s420) return {writeEighthLuma420, EighthChroma::kNone};
    if (s422) return {writeEighthLuma422, EighthChroma::kNone};
    return {writeEighthGrey, EighthChroma::kNone};
  }
  if (channels != 3 || p->color_conversion == 0 || (pc != RMX_COLOR_BGR && pc != RMX_COLOR_RGB)) {
    return none;
  }
  const bool bgr = pc == RMX_COLOR_BGR;
  if (s420) return {bgr ? writeEighthYcc420ToBgr : writeEighthYcc420ToRgb, EighthChroma::kTwoByTwo};
  if (s422) return {bgr ? writeEighthYcc422ToBgr : writeEighthYcc422ToRgb, EighthChroma::kDc};
  return {bgr ? writeEighthYcc444ToBgr : writeEighthYcc444ToRgb, EighthChroma::kDc};
}

EIGHTH_OUTPUT selectEighthOutput(const JPEG_PROPERTIES* p, const SCAN_RECORD* scan) {
  if (scan == nullptr || scan->scan_components == nullptr || p->non_interleaved_scan != 0 ||
      p->progressive_scan_count != 0 || !scanInFrameOrder(p, scan)) {
    return EIGHTH_OUTPUT{nullptr, EighthChroma::kNone};
  }
  return selectEighthOutputOfFrame(p);
}

void eighthMcuFromQuantised(const COEF_BLOCK* quantised, const DEQUANT_TABLE* const* dequants,
                            int32_t lumaBlocks, int32_t count, EighthChroma chroma, COEF_BLOCK* blocks) {
  for (int32_t i = 0; i < lumaBlocks; ++i) {
    blocks[i].v[0] = eighthSample(quantised[i].v[0], dequants[i]->v[0]);
  }
  for (int32_t i = lumaBlocks; i < count; ++i) {
    if (chroma == EighthChroma::kDc) {
      blocks[i].v[0] = eighthSample(quantised[i].v[0], dequants[i]->v[0]);
    } else if (chroma == EighthChroma::kTwoByTwo) {
      // The 2x2 samples go to the block's corner, where the routines read them.
      alignas(16) int16_t samples[4];
      idct8x8To2x2DequantKernel(quantised + i, dequants[i], samples);
      std::memcpy(blocks[i].v, samples, 4);
      std::memcpy(blocks[i].v + 8, samples + 2, 4);
    }
  }
}

int32_t writeEighthYcc420ToBgr(JPEG_PROPERTIES* p, int32_t mcuColumn, int32_t mcuRow) {
  return writeYcc<true, 2, 2>(p, mcuColumn, mcuRow);
}
int32_t writeEighthYcc420ToRgb(JPEG_PROPERTIES* p, int32_t mcuColumn, int32_t mcuRow) {
  return writeYcc<false, 2, 2>(p, mcuColumn, mcuRow);
}
int32_t writeEighthYcc422ToBgr(JPEG_PROPERTIES* p, int32_t mcuColumn, int32_t mcuRow) {
  return writeYcc<true, 2, 1>(p, mcuColumn, mcuRow);
}
int32_t writeEighthYcc422ToRgb(JPEG_PROPERTIES* p, int32_t mcuColumn, int32_t mcuRow) {
  return writeYcc<false, 2, 1>(p, mcuColumn, mcuRow);
}
int32_t writeEighthYcc444ToBgr(JPEG_PROPERTIES* p, int32_t mcuColumn, int32_t mcuRow) {
  return writeYcc<true, 1, 1>(p, mcuColumn, mcuRow);
}
int32_t writeEighthYcc444ToRgb(JPEG_PROPERTIES* p, int32_t mcuColumn, int32_t mcuRow) {
  return writeYcc<false, 1, 1>(p, mcuColumn, mcuRow);
}
int32_t writeEighthLuma420(JPEG_PROPERTIES* p, int32_t mcuColumn, int32_t mcuRow) {
  return writeLuma(p, mcuColumn, mcuRow, 2, 2, 1);
}
int32_t writeEighthLuma422(JPEG_PROPERTIES* p, int32_t mcuColumn, int32_t mcuRow) {
  return writeLuma(p, mcuColumn, mcuRow, 2, 1, 1);
}
int32_t writeEighthGrey(JPEG_PROPERTIES* p, int32_t mcuColumn, int32_t mcuRow) {
  return writeLuma(p, mcuColumn, mcuRow, 1, 1, 1);
}
int32_t writeEighthGreyToThree(JPEG_PROPERTIES* p, int32_t mcuColumn, int32_t mcuRow) {
  return writeLuma(p, mcuColumn, mcuRow, 1, 1, 3);
}
