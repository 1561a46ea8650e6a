// Conversion of Y, Cb, Cr bytes to R,G,B (or inverted, for YCCK into CMYK
// pixels) where the generic output routines stored them in the caller's pixels.
//
// One integer formula serves all three entries; it is not the arithmetic of the
// per-MCU colour kernels and rounds differently.
#pragma once

#include <cstdint>

#include <emmintrin.h>

#include "codec/mcu_routine_code.h"
#include "codec/scan_record.h"

// Converts the visible part of one full-size MCU (8 * max_h_sampling by
// 8 * max_v_sampling): MCU_ROUTINE_DONE, or MCU_ROUTINE_OUTSIDE_REGION when the MCU misses
// the region.
int32_t convertMcuYccToRgbInPlace(JPEG_PROPERTIES* properties, BYTE_STREAM* stream,
                                  int32_t mcuColumn, int32_t mcuRow);
// The same for one reduced MCU of a 1/2, 1/4 or 1/8 read; `blockEdge` is 4, 2 or 1.
int32_t convertScaledMcuYccToRgbInPlace(JPEG_PROPERTIES* properties, BYTE_STREAM* stream,
                                        int32_t mcuColumn, int32_t mcuRow, int32_t blockEdge);
// Converts the whole output once every component of a multi-scan image has
// arrived: the image (or region) clipped to the caller's buffer. Does nothing
// unless `pixel_color` is 1, 2 or 5 and `color_conversion` is set.
void convertImageYccToRgbInPlace(JPEG_PROPERTIES* properties);

// The same formula over rows of separate Y, Cb and Cr bytes into 3-byte pixels
// (R,G,B, or B,G,R when `bgr`), eight pixels at a time: reads `count` rounded up
// to 8 bytes of each row, writes exactly 3 x `count` bytes. What converting the stored
// bytes in place would give, without the pass over the caller's pixels.
void convertYccRowToRgb(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int32_t count,
                        uint8_t* out, bool bgr);

// The formula on eight pixels in 16-bit lanes: Y, Cb, Cr byte values (0..255)
// to R, G and B before clamping (packus clamps them to bytes).
//
// The factors above 32767 are split into whole multiples of 65536 and a rest:
// 91881 = 65536 + 26345, -46802 = -65536 + 18734, 116130 = 131072 - 14942, so the
// shift leaves whole units of Cr and Cb. The rest of R and B is one product,
// taken as its high and low 16 bits: with the constant split the same way,
// R = Y + Cr - 180 + hi(26345 Cr) + [lo(26345 Cr) >= 29884] and
// B = Y + 2 Cb - 227 - hi(14942 Cb) - [lo(14942 Cb) > 12059], exactly the
// floors of yccToRgbPixel. G keeps 32-bit sums of its two products.
struct YCC_RGB_LANES {
  __m128i r, g, b;
};
inline YCC_RGB_LANES yccToRgbLanes(__m128i y, __m128i cb, __m128i cr) {
  static_assert(11760828 == 180 * 65536 - 35652 && 65536 - 35652 == 29884);
  static_assert(14864613 == 227 * 65536 - 12059);
  const __m128i sign = _mm_set1_epi16(-32768);
  const __m128i kR = _mm_set1_epi16(26345);
  const __m128i kB = _mm_set1_epi16(14942);
  const __m128i kG = _mm_set1_epi32(static_cast<int32_t>((18734u << 16) | static_cast<uint16_t>(-22554)));
  const __m128i cG = _mm_set1_epi32(8877496);
  YCC_RGB_LANES out;
  // Unsigned comparisons of the low halves, as signed ones with the sign bit flipped.
  const __m128i rLow = _mm_xor_si128(_mm_mullo_epi16(cr, kR), sign);
  const __m128i rCarry = _mm_cmpgt_epi16(rLow, _mm_set1_epi16(29884 - 1 - 32768));  // -1: carry
  out.r = _mm_sub_epi16(_mm_add_epi16(_mm_add_epi16(y, cr), _mm_mulhi_epu16(cr, kR)),
                        _mm_add_epi16(rCarry, _mm_set1_epi16(180)));

  __m128i a = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(cb, cr), kG), cG), 16);
  __m128i b = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(cb, cr), kG), cG), 16);
  out.g = _mm_add_epi16(_mm_sub_epi16(_mm_packs_epi32(a, b), cr), y);

  const __m128i bLow = _mm_xor_si128(_mm_mullo_epi16(cb, kB), sign);
  const __m128i bBorrow = _mm_cmpgt_epi16(bLow, _mm_set1_epi16(12059 - 32768));  // -1: borrow
  out.b = _mm_add_epi16(_mm_sub_epi16(_mm_add_epi16(y, _mm_add_epi16(cb, cb)), _mm_mulhi_epu16(cb, kB)),
                        _mm_sub_epi16(bBorrow, _mm_set1_epi16(227)));
  return out;
}

// One pixel, for tests and the loops above: Y, Cb, Cr bytes to R, G, B.
void yccToRgbPixel(int32_t y, int32_t cb, int32_t cr, uint8_t rgb[3]);
