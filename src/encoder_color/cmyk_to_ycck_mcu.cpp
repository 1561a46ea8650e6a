// C,M,Y,K to Y, Cb, Cr, K MCU converters.
//
// Each pass splits 16 pixels (one 16-wide row or two 8-wide rows, 64 bytes) into
// the channels of their even and odd pixels with byte unpacks (pixel_split.h),
// complements the first three channels with one XOR per vector and weighs them as
// the R,G,B kernels do (ycc_kernel_math.h).
#include "encoder_color/cmyk_to_ycck_mcu.h"

#include <cstddef>

#include "encoder_color/pixel_split.h"
#include "encoder_color/rgb_to_ycc_mcu.h"
#include "encoder_color/ycc_kernel_math.h"
#include "primitives/mcu_sampling.h"

namespace {

using namespace pixel_split;
using namespace ycc_math;

// Complemented R, G, B and the K byte of the even and odd pixels of 16.
struct EVEN_ODD4 {
  // Eight 16-bit lanes each, values 0 to 255. Lane i of an e vector is pixel 2i, lane i of an o
  // vector pixel 2i + 1, so adding the two lane by lane sums horizontal pairs.
  __m128i e0, e1, e2, ek, o0, o1, o2, ok;
};

inline EVEN_ODD4 split(__m128i a, __m128i b, __m128i c, __m128i d) {
  evenOdd64(a, b, c, d);
  // a = [C even | M even], b = [Y even | K even], c, d the same for odd pixels.
  const __m128i all = _mm_set1_epi8(-1);
  // Ones in the low eight bytes only: Y is complemented while K in the upper half passes
  // unchanged. XOR with 255 equals 255 - v for a byte, so 200 becomes 55.
  const __m128i low = _mm_set_epi32(0, 0, -1, -1);
  a = _mm_xor_si128(a, all);
  b = _mm_xor_si128(b, low);
  c = _mm_xor_si128(c, all);
  d = _mm_xor_si128(d, low);
  return {low16(a), high16(a), low16(b), high16(b), low16(c), high16(c), low16(d), high16(d)};
}

// One 16-pixel row. The loads are unaligned, so the caller's pixels may start at any address.
inline EVEN_ODD4 loadRow64(const uint8_t* row) {
  const __m128i* p = reinterpret_cast<const __m128i*>(row);
  return split(_mm_loadu_si128(p), _mm_loadu_si128(p + 1), _mm_loadu_si128(p + 2),
               _mm_loadu_si128(p + 3));
}

struct KERNEL_WEIGHTS {
  COMPONENT_WEIGHTS y, cb, cr;
};

// The chroma offset depends on how many pixels are summed before weighing, so each kernel passes
// its own. 4:4:4 passes 0 because chroma444 adds its addend separately.
inline KERNEL_WEIGHTS kernelWeights(int16_t chroma_offset_weight) {
  return {componentWeights(RGB_YCC_WEIGHTS.y, kLumaOffsetWeight),
          componentWeights(RGB_YCC_WEIGHTS.cb, chroma_offset_weight),
          componentWeights(RGB_YCC_WEIGHTS.cr, chroma_offset_weight)};
}

// Stores 16 pixels of Y and K, the first eight through the `first` pointers and the rest through
// the `second` ones. These are two rows of one block in 4:4:4 and one row across two neighbouring
// blocks otherwise.
inline void lumaAndBlack16(const EVEN_ODD4& p, const COMPONENT_WEIGHTS& w, int16_t* y_first,
                           int16_t* y_second, int16_t* k_first, int16_t* k_second) {
  storeEvenOdd(y_first, y_second, weigh<14>(operands(p.e0, p.e1, p.e2), w),
               weigh<14>(operands(p.o0, p.o1, p.o2), w));
  // K is not weighed, only shifted to the signed range: 0 becomes -128 and 255 becomes 127.
  const __m128i shift = _mm_set1_epi16(128);
  storeEvenOdd(k_first, k_second, _mm_sub_epi16(p.ek, shift), _mm_sub_epi16(p.ok, shift));
}

// 4:4:4 chroma: (w . c + 8133) >> 14, the addend outside the multiply-adds.
inline __m128i chroma444(const OPERANDS& o, const COMPONENT_WEIGHTS& w) {
  const __m128i addend = _mm_set1_epi32(kYcckChromaAddend444);
  __m128i lo, hi;
  weighedSums(o, w, lo, hi);
  return _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(lo, addend), 14),
                         _mm_srai_epi32(_mm_add_epi32(hi, addend), 14));
}

void ycck444(const uint8_t* tile, ptrdiff_t pitch, int16_t* y, int16_t* cb, int16_t* cr,
             int16_t* k) {
  const KERNEL_WEIGHTS w = kernelWeights(0);
  for (int row = 0; row < 8; row += 2, tile += 2 * pitch) {
    const __m128i* first = reinterpret_cast<const __m128i*>(tile);
    const __m128i* second = reinterpret_cast<const __m128i*>(tile + pitch);
    const EVEN_ODD4 p = split(_mm_loadu_si128(first), _mm_loadu_si128(first + 1),
                             _mm_loadu_si128(second), _mm_loadu_si128(second + 1));
    // Eight coefficients per block row, and a pass fills two rows, hence the + 8 for the second.
    const int at = 8 * row;
    lumaAndBlack16(p, w.y, y + at, y + at + 8, k + at, k + at + 8);
    const OPERANDS even = operands(p.e0, p.e1, p.e2), odd = operands(p.o0, p.o1, p.o2);
    storeEvenOdd(cb + at, cb + at + 8, chroma444(even, w.cb), chroma444(odd, w.cb));
    storeEvenOdd(cr + at, cr + at + 8, chroma444(even, w.cr), chroma444(odd, w.cr));
  }
}

void ycck422(const uint8_t* tile, ptrdiff_t pitch, int16_t* y, int16_t* cb, int16_t* cr,
             int16_t* k) {
  const KERNEL_WEIGHTS w = kernelWeights(chromaHalfWeight(2));
  for (int row = 0; row < 8; ++row, tile += pitch) {
    const EVEN_ODD4 p = loadRow64(tile);
    const int at = 8 * row;
    // The right half of the 16-pixel row belongs to the next block, 64 values on.
    lumaAndBlack16(p, w.y, y + at, y + 64 + at, k + at, k + 64 + at);
    const OPERANDS sums = operands(_mm_add_epi16(p.e0, p.o0), _mm_add_epi16(p.e1, p.o1),
                                   _mm_add_epi16(p.e2, p.o2));
    // One shift bit more than the 14 of luma halves the two-pixel sum, so sum and average take a
    // single rounding.
    store(cb + at, weigh<15>(sums, w.cb));
    store(cr + at, weigh<15>(sums, w.cr));
  }
}

void ycck420(const uint8_t* tile, ptrdiff_t pitch, int16_t* y, int16_t* cb, int16_t* cr,
             int16_t* k) {
  const KERNEL_WEIGHTS w = kernelWeights(chromaHalfWeight(4));
  for (int crow = 0; crow < 8; ++crow, tile += 2 * pitch) {
    // Each chroma row covers two pixel rows, and luma blocks 2 and 3 start 128 values on. For crow
    // 5, pixel rows 10 and 11, this is 128 + 16 = 144: row 2 of block 2.
    const ptrdiff_t at = 128 * (crow / 4) + 16 * (crow % 4);
    const EVEN_ODD4 upper = loadRow64(tile);
    lumaAndBlack16(upper, w.y, y + at, y + at + 64, k + at, k + at + 64);
    const EVEN_ODD4 lower = loadRow64(tile + pitch);
    lumaAndBlack16(lower, w.y, y + at + 8, y + at + 72, k + at + 8, k + at + 72);
    // Sums of 2 x 2 pixels reach at most 4 * 255 = 1020, well within a 16-bit lane. The shift of
    // 16 below is 14 plus two bits for the division by four.
    const OPERANDS sums = operands(
        _mm_add_epi16(_mm_add_epi16(upper.e0, upper.o0), _mm_add_epi16(lower.e0, lower.o0)),
        _mm_add_epi16(_mm_add_epi16(upper.e1, upper.o1), _mm_add_epi16(lower.e1, lower.o1)),
        _mm_add_epi16(_mm_add_epi16(upper.e2, upper.o2), _mm_add_epi16(lower.e2, lower.o2)));
    store(cb + 8 * crow, weigh<16>(sums, w.cb));
    store(cr + 8 * crow, weigh<16>(sums, w.cr));
  }
}

// Scalar path, Q16 truncated.
// 2 = 4:2:0 (16x16); chroma boxes of 1, 2 or 4 pixels.
template <MCU_SAMPLING kSampling>
void ycckScalar(const uint8_t* tile, ptrdiff_t pitch, int16_t* y, int16_t* cb, int16_t* cr,
                int16_t* k) {
  constexpr int kWidth = mcuSamplingWidth(kSampling), kHeight = mcuSamplingHeight(kSampling);
  constexpr int kBoxWidth = mcuSamplingH(kSampling), kBoxHeight = mcuSamplingV(kSampling);
  // The factors are 1 or 2, so factor less 1 is its base-2 logarithm and the shift also divides by
  // the box size: 16 for one pixel, 17 for two, 18 for four.
  constexpr int kShift = 16 + (kBoxWidth - 1) + (kBoxHeight - 1);
  for (int row = 0; row < kHeight; ++row) {
    const uint8_t* p = tile + row * pitch;
    for (int x = 0; x < kWidth; ++x, p += 4) {
      // Block row, block column, row and column within the block. In 4:2:0, x = 10 and row = 9
      // give 128 + 64 + 8 + 2 = 202, block 3.
      const int at = 128 * (row / 8) + 64 * (x / 8) + 8 * (row % 8) + x % 8;
      const int32_t r = 255 - p[0], g = 255 - p[1], b = 255 - p[2];
      // The weights add up to 65536, so no ink (r = g = b = 255) gives 255 - 128 = 127.
      y[at] = static_cast<int16_t>(((19595 * r + 38470 * g + 7471 * b) >> 16) - 128);
      k[at] = static_cast<int16_t>(p[3] - 128);
    }
  }
  for (int crow = 0; crow < 8; ++crow) {
    for (int c = 0; c < 8; ++c) {
      int32_t sr = 0, sg = 0, sb = 0;
      for (int dy = 0; dy < kBoxHeight; ++dy) {
        for (int dx = 0; dx < kBoxWidth; ++dx) {
          const uint8_t* p = tile + (kBoxHeight * crow + dy) * pitch + 4 * (kBoxWidth * c + dx);
          sr += 255 - p[0];
          sg += 255 - p[1];
          sb += 255 - p[2];
        }
      }
      // Each set of chroma weights adds up to 0, so neutral pixels give 0 and no 128 needs to be
      // subtracted. The shift rounds down: a single pure blue pixel gives 127.5, stored as 127,
      // and its opposite -127.5, stored as -128.
      cb[8 * crow + c] = static_cast<int16_t>((-11059 * sr - 21709 * sg + 32768 * sb) >> kShift);
      cr[8 * crow + c] = static_cast<int16_t>((32768 * sr - 27439 * sg - 5329 * sb) >> kShift);
    }
  }
}

// Checks the arguments, then picks the path by the alignment of the destination planes. The
// alignment of the source never matters, since the vector kernels load it unaligned.
template <MCU_SAMPLING kSampling>
PRIMITIVE_STATUS ycckEntry(const uint8_t* tile, int32_t pitch, MCU_WRITE_PLANES planes) {
  if (tile == nullptr || planes == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  // Only top-down tiles are accepted here, unlike in the Simd entries below, which take a signed
  // pitch.
  if (pitch <= 0) return PRIMITIVE_STATUS_BAD_STEP;
  int16_t* y = planes[0];
  int16_t* cb = planes[1];
  int16_t* cr = planes[2];
  int16_t* k = planes[3];
  if (y == nullptr || cb == nullptr || cr == nullptr || k == nullptr) {
    return PRIMITIVE_STATUS_NULL_POINTER;
  }
  // 4:4:4 stores all four planes a row at a time, 4:2:2 and 4:2:0 only Y and K.
  const bool aligned = isAligned16(y) && isAligned16(k) &&
                       (kSampling != MCU_SAMPLING::k444 || (isAligned16(cb) && isAligned16(cr)));
  if (!aligned) {
    ycckScalar<kSampling>(tile, pitch, y, cb, cr, k);
  } else if constexpr (kSampling == MCU_SAMPLING::k444) {
    ycck444(tile, pitch, y, cb, cr, k);
  } else if constexpr (kSampling == MCU_SAMPLING::k422) {
    ycck422(tile, pitch, y, cb, cr, k);
  } else {
    ycck420(tile, pitch, y, cb, cr, k);
  }
  return PRIMITIVE_STATUS_OK;
}

}  // namespace

// The Simd entries go straight to the vector kernels, without the null, pitch and alignment checks
// of ycckEntry. Callers must pass valid planes aligned as that function tests for; the pitch may
// be negative for bottom-up pixels.
void cmykToYcckMcu444Simd(const uint8_t* tile, ptrdiff_t pitch, int16_t* y, int16_t* cb,
                          int16_t* cr, int16_t* k) {
  ycck444(tile, pitch, y, cb, cr, k);
}
void cmykToYcckMcu422Simd(const uint8_t* tile, ptrdiff_t pitch, int16_t* y, int16_t* cb,
                          int16_t* cr, int16_t* k) {
  ycck422(tile, pitch, y, cb, cr, k);
}
void cmykToYcckMcu420Simd(const uint8_t* tile, ptrdiff_t pitch, int16_t* y, int16_t* cb,
                          int16_t* cr, int16_t* k) {
  ycck420(tile, pitch, y, cb, cr, k);
}

// The checked entries report bad arguments by status and also serve unaligned planes, through the
// scalar path.
PRIMITIVE_STATUS cmykToYcckMcu444(const uint8_t* tile, int32_t pitch, MCU_WRITE_PLANES planes) {
  return ycckEntry<MCU_SAMPLING::k444>(tile, pitch, planes);
}
PRIMITIVE_STATUS cmykToYcckMcu422(const uint8_t* tile, int32_t pitch, MCU_WRITE_PLANES planes) {
  return ycckEntry<MCU_SAMPLING::k422>(tile, pitch, planes);
}
PRIMITIVE_STATUS cmykToYcckMcu420(const uint8_t* tile, int32_t pitch, MCU_WRITE_PLANES planes) {
  return ycckEntry<MCU_SAMPLING::k420>(tile, pitch, planes);
}
