// B,G,R and R,G,B to grey MCU converters: two 8-pixel rows a pass, split into
// the channels of their even and odd pixels (pixel_split.h), luma in 16-bit
// lanes (ycc_kernel_math.h).
#include "encoder_color/rgb_to_gray_mcu.h"

#include "encoder_color/pixel_split.h"
#include "encoder_color/ycc_kernel_math.h"

namespace {

using namespace pixel_split;

template <bool kBgr>
void gray444(const uint8_t* tile, ptrdiff_t pitch, int16_t* y) {
  const ycc_math::LUMA8_WEIGHTS w = ycc_math::luma8Weights();
  for (int row = 0; row < 8; row += 2, tile += 2 * pitch) {
    __m128i a, b, c;
    loadTwoRows24(tile, tile + pitch, a, b, c);
    evenOdd48(a, b, c);
    // a: channels 0 and 1 of the even pixels; b: channel 2 of the even, channel
    // 0 of the odd ones; c: channels 1 and 2 of the odd ones.
    const __m128i even0 = low16(a), even1 = high16(a), even2 = low16(b);
    const __m128i odd0 = high16(b), odd1 = low16(c), odd2 = high16(c);
    const __m128i even = kBgr ? ycc_math::luma8(even2, even1, even0, w) : ycc_math::luma8(even0, even1, even2, w);
    const __m128i odd = kBgr ? ycc_math::luma8(odd2, odd1, odd0, w) : ycc_math::luma8(odd0, odd1, odd2, w);
    ycc_math::storeEvenOdd(y + 8 * row, y + 8 * row + 8, even, odd);
  }
}

template <bool kBgr>
PRIMITIVE_STATUS grayEntry(const uint8_t* tile, int32_t pitch, MCU_WRITE_PLANES planes) {
  if (tile == nullptr || planes == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  if (pitch <= 0) return PRIMITIVE_STATUS_BAD_STEP;
  if (planes[0] == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  gray444<kBgr>(tile, pitch, planes[0]);
  return PRIMITIVE_STATUS_OK;
}

}  // namespace

void bgrToGrayMcuSimd(const uint8_t* tile, ptrdiff_t pitch, int16_t* y) { gray444<true>(tile, pitch, y); }
void rgbToGrayMcuSimd(const uint8_t* tile, ptrdiff_t pitch, int16_t* y) { gray444<false>(tile, pitch, y); }

PRIMITIVE_STATUS bgrToGrayMcu(const uint8_t* tile, int32_t pitch, MCU_WRITE_PLANES planes) {
  return grayEntry<true>(tile, pitch, planes);
}
PRIMITIVE_STATUS rgbToGrayMcu(const uint8_t* tile, int32_t pitch, MCU_WRITE_PLANES planes) {
  return grayEntry<false>(tile, pitch, planes);
}
