// B,G,R and R,G,B to Y, Cb, Cr MCU converters.
//
// Each pass splits 16 pixels (one 16-wide row, or two 8-wide rows) into the
// channels of their even and odd pixels with byte unpacks (pixel_split.h), so a
// pair's channel sum is one 16-bit addition of the even and the odd lane, and
// computes every component with two 16-bit multiply-adds per four values
// (ycc_kernel_math.h). The B,G,R and R,G,B kernels differ only in their weights.
#include "encoder_color/rgb_to_ycc_mcu.h"

#include <cstddef>

#include "encoder_color/pixel_split.h"
#include "encoder_color/ycc_kernel_math.h"
#include "primitives/mcu_sampling.h"

namespace {

using namespace pixel_split;
using namespace ycc_math;

// Each component's additive offset is expressed as kOffsetLane times a weight. These checks stop
// the build if such a product is not exactly the intended constant, for luma and for chroma boxes
// of 1, 2 and 4 pixels.
static_assert(-kOffsetLane * kLumaOffsetWeight == kYccLumaOffset);
static_assert(kOffsetLane * chromaHalfWeight(1) == kYccChromaHalf1);
static_assert(kOffsetLane * chromaHalfWeight(2) == kYccChromaHalf2);
static_assert(kOffsetLane * chromaHalfWeight(4) == kYccChromaHalf4);

// Built once per kernel call, ahead of the row loop. The braced return in kernelWeights relies on
// the member order y, cb, cr.
struct KERNEL_WEIGHTS {
  COMPONENT_WEIGHTS y, cb, cr;
};

// `box` is the number of pixels summed into one chroma sample: 1, 2 or 4. Only the chroma rounding
// term depends on it, because luma is computed per pixel in every layout. The channel order is
// settled here too, so the vector code can treat channels 0, 1 and 2 by position alone.
template <bool kBgr>
inline KERNEL_WEIGHTS kernelWeights(int box) {
  const YCC_WEIGHTS& w = kBgr ? BGR_YCC_WEIGHTS : RGB_YCC_WEIGHTS;
  return {componentWeights(w.y, kLumaOffsetWeight),
          componentWeights(w.cb, chromaHalfWeight(box)),
          componentWeights(w.cr, chromaHalfWeight(box))};
}

// The channels of 16 pixels split by evenOdd48, widened to 16-bit lanes.
struct EVEN_ODD {
  // The digit is the byte position within the pixel. Lane i of an e member is pixel 2i, and lane i
  // of an o member is pixel 2i + 1.
  __m128i e0, e1, e2, o0, o1, o2;
};

// The argument order follows the layout evenOdd48 leaves: channels 0 and 1 of the even pixels in
// a, channel 2 of the even and channel 0 of the odd ones in b, channels 1 and 2 of the odd ones in
// c.
inline EVEN_ODD widen(__m128i a, __m128i b, __m128i c) {
  return {low16(a), high16(a), low16(b), high16(b), low16(c), high16(c)};
}

// Luma of 16 pixels: 0..7 to `first`, 8..15 to `second`.
inline void luma16(const EVEN_ODD& p, const COMPONENT_WEIGHTS& w, int16_t* first, int16_t* second) {
  storeEvenOdd(first, second, weigh<14>(operands(p.e0, p.e1, p.e2), w),
               weigh<14>(operands(p.o0, p.o1, p.o2), w));
}

// Channel sums of the 8 horizontal pairs.
inline OPERANDS pairSums(const EVEN_ODD& p) {
  // Equal lanes of e and o are horizontal neighbours, so a plain addition forms the pair sum, at
  // most 510. It is not halved here; the wider shift in weigh does that, so rounding happens once.
  return operands(_mm_add_epi16(p.e0, p.o0), _mm_add_epi16(p.e1, p.o1),
                  _mm_add_epi16(p.e2, p.o2));
}

inline EVEN_ODD loadRow(const uint8_t* row) {
  __m128i a, b, c;
  loadRow48(row, a, b, c);
  evenOdd48(a, b, c);
  return widen(a, b, c);
}

// The 16 pixels of a pass are two 8-pixel rows, so the second output of storeEvenOdd is the next
// row of the same block, at + 8. Chroma takes the same route as luma because every pixel has its
// own Cb and Cr.
template <bool kBgr>
void ycc444(const uint8_t* tile, ptrdiff_t pitch, int16_t* y, int16_t* cb, int16_t* cr) {
  const KERNEL_WEIGHTS w = kernelWeights<kBgr>(1);
  for (int row = 0; row < 8; row += 2, tile += 2 * pitch) {
    __m128i a, b, c;
    loadTwoRows24(tile, tile + pitch, a, b, c);
    evenOdd48(a, b, c);
    const EVEN_ODD p = widen(a, b, c);
    const OPERANDS even = operands(p.e0, p.e1, p.e2), odd = operands(p.o0, p.o1, p.o2);
    const int at = 8 * row;
    storeEvenOdd(y + at, y + at + 8, weigh<14>(even, w.y), weigh<14>(odd, w.y));
    storeEvenOdd(cb + at, cb + at + 8, weigh<14>(even, w.cb), weigh<14>(odd, w.cb));
    storeEvenOdd(cr + at, cr + at + 8, weigh<14>(even, w.cr), weigh<14>(odd, w.cr));
  }
}

// A pass handles one 16-pixel row: its luma is divided between the left block and the right one 64
// samples on, and its eight pair sums fill one chroma row. The shift of 15 is the 14 fraction bits
// plus one for the mean of two.
template <bool kBgr>
void ycc422(const uint8_t* tile, ptrdiff_t pitch, int16_t* y, int16_t* cb, int16_t* cr) {
  const KERNEL_WEIGHTS w = kernelWeights<kBgr>(2);
  for (int row = 0; row < 8; ++row, tile += pitch) {
    const EVEN_ODD p = loadRow(tile);
    luma16(p, w.y, y + 8 * row, y + 64 + 8 * row);
    const OPERANDS sums = pairSums(p);
    store(cb + 8 * row, weigh<15>(sums, w.cb));
    store(cr + 8 * row, weigh<15>(sums, w.cr));
  }
}

// Luma of both rows is written first, then their channels are added to give one chroma row. Within
// yrow, + 8 is the next row of the same block and + 64 the same row of the block to the right.
template <bool kBgr>
void ycc420(const uint8_t* tile, ptrdiff_t pitch, int16_t* y, int16_t* cb, int16_t* cr) {
  const KERNEL_WEIGHTS w = kernelWeights<kBgr>(4);
  for (int crow = 0; crow < 8; ++crow, tile += 2 * pitch) {
    // Pixel rows 2 crow and 2 crow + 1: rows of Y blocks 0, 1 (upper half of the
    // MCU) or 2, 3 (lower half).
    int16_t* yrow = y + 128 * (crow / 4) + 16 * (crow % 4);
    const EVEN_ODD upper = loadRow(tile);
    luma16(upper, w.y, yrow, yrow + 64);
    const EVEN_ODD lower = loadRow(tile + pitch);
    luma16(lower, w.y, yrow + 8, yrow + 72);
    // Four bytes add up to at most 1020, which fits a signed 16-bit lane. The division by 4 is
    // left to the shift of 16 = 14 + 2 below.
    const OPERANDS sums = operands(
        _mm_add_epi16(_mm_add_epi16(upper.e0, upper.o0), _mm_add_epi16(lower.e0, lower.o0)),
        _mm_add_epi16(_mm_add_epi16(upper.e1, upper.o1), _mm_add_epi16(lower.e1, lower.o1)),
        _mm_add_epi16(_mm_add_epi16(upper.e2, upper.o2), _mm_add_epi16(lower.e2, lower.o2)));
    store(cb + 8 * crow, weigh<16>(sums, w.cb));
    store(cr + 8 * crow, weigh<16>(sums, w.cr));
  }
}

// Scalar 4:2:0: Q16 weights, truncated.
template <bool kBgr>
void ycc420Scalar(const uint8_t* tile, ptrdiff_t pitch, int16_t* y, int16_t* cb, int16_t* cr) {
  // Byte positions of red and blue within a pixel; green is byte 1 in both orders.
  constexpr int kR = kBgr ? 2 : 0, kB = kBgr ? 0 : 2;
  for (int row = 0; row < 16; ++row) {
    const uint8_t* p = tile + row * pitch;
    int16_t* yrow = y + 128 * (row / 8) + 8 * (row % 8);
    for (int x = 0; x < 16; ++x, p += 3) {
      // The weights add up to 65536, so white gives exactly 255 and is stored as 127. Pure blue
      // gives 7471 * 255 = 1905105, which >> 16 is 29, stored as -99.
      const int32_t sum = 19595 * p[kR] + 38470 * p[1] + 7471 * p[kB];
      // Row 9, x = 10 lands at 136 + 64 + 2 = 202: block 3, row 1, column 2.
      yrow[64 * (x / 8) + x % 8] = static_cast<int16_t>((sum >> 16) - 128);
    }
  }
  for (int crow = 0; crow < 8; ++crow) {
    const uint8_t* upper = tile + 2 * crow * pitch;
    const uint8_t* lower = upper + pitch;
    for (int k = 0; k < 8; ++k) {
      // Two pixels of 3 bytes per chroma sample, so the box starts at byte 6k and its right-hand
      // pixel 3 bytes later.
      const int i = 6 * k;
      auto sum = [&](int c) { return upper[i + c] + upper[i + 3 + c] + lower[i + c] + lower[i + 3 + c]; };
      const int32_t r = sum(kR), g = sum(1), b = sum(kB);
      // The shift is 16 fraction bits plus 2 for the four pixels. Each set of weights sums to
      // zero, so greys give 0 and no 128 is subtracted. A fully blue box gives 32768 * 1020 >> 18
      // = 127, a fully yellow one -128.
      cb[8 * crow + k] = static_cast<int16_t>((-11059 * r - 21709 * g + 32768 * b) >> 18);
      cr[8 * crow + k] = static_cast<int16_t>((32768 * r - 27439 * g - 5329 * b) >> 18);
    }
  }
}


// The layout is chosen at compile time; only 4:2:0 also decides at run time, by the alignment of y
// alone. Its two paths use different weights and rounding, so equal pixels may give slightly
// different samples depending on where y lies.
template <MCU_SAMPLING kSampling, bool kBgr>
PRIMITIVE_STATUS yccEntry(const uint8_t* tile, int32_t pitch, MCU_WRITE_PLANES planes) {
  if (tile == nullptr || planes == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  if (pitch <= 0) return PRIMITIVE_STATUS_BAD_STEP;
  int16_t* y = planes[0];
  int16_t* cb = planes[1];
  int16_t* cr = planes[2];
  if (y == nullptr || cb == nullptr || cr == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  if constexpr (kSampling == MCU_SAMPLING::k444) {
    ycc444<kBgr>(tile, pitch, y, cb, cr);
  } else if constexpr (kSampling == MCU_SAMPLING::k422) {
    ycc422<kBgr>(tile, pitch, y, cb, cr);
  } else if (isAligned16(y)) {
    ycc420<kBgr>(tile, pitch, y, cb, cr);
  } else {
    ycc420Scalar<kBgr>(tile, pitch, y, cb, cr);
  }
  return PRIMITIVE_STATUS_OK;
}

}  // namespace

void bgrToYccMcu444Simd(const uint8_t* tile, ptrdiff_t pitch, int16_t* y, int16_t* cb, int16_t* cr) {
  ycc444<true>(tile, pitch, y, cb, cr);
}
void bgrToYccMcu422Simd(const uint8_t* tile, ptrdiff_t pitch, int16_t* y, int16_t* cb, int16_t* cr) {
  ycc422<true>(tile, pitch, y, cb, cr);
}
// Runs the vector kernel whatever the alignment of y, unlike the checked 4:2:0 entry.
void bgrToYccMcu420Simd(const uint8_t* tile, ptrdiff_t pitch, int16_t* y, int16_t* cb, int16_t* cr) {
  ycc420<true>(tile, pitch, y, cb, cr);
}
void rgbToYccMcu444Simd(const uint8_t* tile, ptrdiff_t pitch, int16_t* y, int16_t* cb, int16_t* cr) {
  ycc444<false>(tile, pitch, y, cb, cr);
}
void rgbToYccMcu422Simd(const uint8_t* tile, ptrdiff_t pitch, int16_t* y, int16_t* cb, int16_t* cr) {
  ycc422<false>(tile, pitch, y, cb, cr);
}
void rgbToYccMcu420Simd(const uint8_t* tile, ptrdiff_t pitch, int16_t* y, int16_t* cb, int16_t* cr) {
  ycc420<false>(tile, pitch, y, cb, cr);
}

PRIMITIVE_STATUS bgrToYccMcu444(const uint8_t* tile, int32_t pitch, MCU_WRITE_PLANES planes) {
  return yccEntry<MCU_SAMPLING::k444, true>(tile, pitch, planes);
}
PRIMITIVE_STATUS bgrToYccMcu422(const uint8_t* tile, int32_t pitch, MCU_WRITE_PLANES planes) {
  return yccEntry<MCU_SAMPLING::k422, true>(tile, pitch, planes);
}
PRIMITIVE_STATUS bgrToYccMcu420(const uint8_t* tile, int32_t pitch, MCU_WRITE_PLANES planes) {
  return yccEntry<MCU_SAMPLING::k420, true>(tile, pitch, planes);
}
PRIMITIVE_STATUS rgbToYccMcu444(const uint8_t* tile, int32_t pitch, MCU_WRITE_PLANES planes) {
  return yccEntry<MCU_SAMPLING::k444, false>(tile, pitch, planes);
}
PRIMITIVE_STATUS rgbToYccMcu422(const uint8_t* tile, int32_t pitch, MCU_WRITE_PLANES planes) {
  return yccEntry<MCU_SAMPLING::k422, false>(tile, pitch, planes);
}
PRIMITIVE_STATUS rgbToYccMcu420(const uint8_t* tile, int32_t pitch, MCU_WRITE_PLANES planes) {
  return yccEntry<MCU_SAMPLING::k420, false>(tile, pitch, planes);
}
