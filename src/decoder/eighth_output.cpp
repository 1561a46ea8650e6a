/*
 * Turns the one-sample blocks of a 1/8-size MCU into the caller's pixels. The exported functions
 * only choose a layout; one shared body converts colour and another copies luma. Both let placeMcu
 * turn the MCU position into a corner offset and a clip rectangle, then visit just that rectangle.
 * Nothing here dequantises or transforms, so the blocks shown must be reduced before the call.
 */
#include "decoder/eighth_output.h"

#include <cstring>

#include "decoder/generic_output.h"
#include "decoder/mcu_placement.h"
#include "decoder/ycc_in_place.h"
#include "primitives/idct.h"

namespace {

// Luma kH blocks across at 1/8: kH pixels, luma from each block's sample,
// chroma from the chroma blocks' one sample, repeated across (4:2:2). Bytes 0
// and 2 swap for B,G,R.
template <bool kBgr, int32_t kH>
int32_t writeYcc(JPEG_PROPERTIES* p, int32_t mcuColumn, int32_t mcuRow) {
  ptrdiff_t corner = 0;
  MCU_CLIP_RECT clip;
  // The MCU is measured in output pixels, kH x 1, not in 8x8 blocks. A nonzero result leaves
  // before any pixel is touched.
  if (placeMcu(p, kH, 1, mcuColumn, mcuRow, 3, &corner, &clip) != 0) return MCU_ROUTINE_OUTSIDE_REGION;
  const COEF_BLOCK* b = mcuBuffer(p);
  // Chroma follows the kH luma blocks: for 4:2:2 luma is b[0] and b[1], Cb b[2], Cr b[3]; for
  // 4:4:4 they are b[0], b[1], b[2].
  const COEF_BLOCK& cb = b[kH];
  const COEF_BLOCK& cr = b[kH + 1];
  for (int32_t y = clip.y0; y < clip.y1; ++y) {
    // Recomputed for each row from the line step, so px only ever advances within a row.
    uint8_t* px = p->pixel_buffer + mcuPixelOffset(corner, clip.x0, y, p->pixel_line_step, 3);
    for (int32_t x = clip.x0; x < clip.x1; ++x, px += 3) {
      uint8_t rgb[3];
      yccToRgbPixel(sampleToByte(b[x].v[0]), sampleToByte(cb.v[0]), sampleToByte(cr.v[0]), rgb);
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
      // With 2 columns, pixel (1, 1) reads b[3]. An empty clip rectangle stores nothing.
      const uint8_t v = sampleToByte(b[columns * y + x].v[0]);
      for (int32_t c = 0; c < channels; ++c) px[c] = v;
    }
  }
  return 0;
}

}  // namespace

int32_t writeEighthYcc422ToBgr(JPEG_PROPERTIES* p, int32_t mcuColumn, int32_t mcuRow) {
  return writeYcc<true, 2>(p, mcuColumn, mcuRow);
}
int32_t writeEighthYcc422ToRgb(JPEG_PROPERTIES* p, int32_t mcuColumn, int32_t mcuRow) {
  return writeYcc<false, 2>(p, mcuColumn, mcuRow);
}
int32_t writeEighthYcc444ToBgr(JPEG_PROPERTIES* p, int32_t mcuColumn, int32_t mcuRow) {
  return writeYcc<true, 1>(p, mcuColumn, mcuRow);
}
int32_t writeEighthYcc444ToRgb(JPEG_PROPERTIES* p, int32_t mcuColumn, int32_t mcuRow) {
  return writeYcc<false, 1>(p, mcuColumn, mcuRow);
}
// Four luma blocks give 2x2 pixels; the chroma blocks behind them are never read.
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
