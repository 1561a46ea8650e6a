// YCbCr to B,G,R and R,G,B MCU converters (JFIF conversion, T.81 leaves colour to
// the application; JFIF 1.02 fixes R = Y + 1.402 Cr', G = Y - 0.34414 Cb' -
// 0.71414 Cr', B = Y + 1.772 Cb').
//
// SSE2 layout. Rather than converting three channel vectors and then weaving
// them into 3-byte pixels (costly without byte shuffles), the kernels compute
// every output byte of a row in its final position: word k of the row belongs to
// pixel k / 3 and channel k % 3, so each group of four 32-bit lanes is one
// multiply-add of that pixel's (Cb, Cr) pair with the channel's weight pair, and
// the luma words are replicated into the same pattern before the 16-bit add:
//
//   words  0..7 :  c0 c1 c2 c0 | c1 c2 c0 c1      pixels 0 0 0 1 | 1 1 2 2
//   words  8..15:  c2 c0 c1 c2 | c0 c1 c2 c0      pixels 2 3 3 3 | 4 4 4 5
//   words 16..23:  c1 c2 c0 c1 | c2 c0 c1 c2      pixels 5 5 6 6 | 6 7 7 7
//
// All terms use Q14 weights with the level shift and a rounding half folded into
// the bias: (29032 Cb + 2105344) >> 14 for blue, (22970 Cr + 2105344) >> 14 for
// red (exactly the Q13 forms (14516 Cb + 128.5 * 2^13) >> 13 and
// (11485 Cr + 128.5 * 2^13) >> 13 doubled), and for green
// (-5638 Cb - 11700 Cr + bias) >> 14. The two SSE2 forms differ only in:
//  - 4:4:4 saturates each term to 16 bits and rounds green's exact half toward
//    the larger G (bias 2105344);
//  - 4:2:2 and 4:2:0 keep the term's low 16 bits and round green's exact half
//    toward the smaller G (bias 2105343, which makes the negated
//    (5638 Cb + 11700 Cr - 127.5 * 2^14) >> 14 exact).
// The sum with luma wraps modulo 2^16 and the unsigned saturating pack clamps.
#include "decoder_color/ycc_to_rgb_mcu.h"

#include "decoder_color/word_spread.h"
#include "primitives/mcu_sampling.h"

#include <emmintrin.h>

#include <cstddef>

namespace {

// Weights and biases of one colour channel.
constexpr int16_t kBlueCb = 29032, kBlueCr = 0;
constexpr int16_t kGreenCb = -5638, kGreenCr = -11700;
constexpr int16_t kRedCb = 0, kRedCr = 22970;
constexpr int32_t kBias = 2105344;            // 128.5 * 2^14
constexpr int32_t kGreenBiasLow = 2105343;    // green half rounded down (4:2:2, 4:2:0)

// Madd weights of word groups 0, 1 and 2 (see the table above), channel order
// first, second, third = B, G, R or R, G, B.
template <bool kBgr>
struct GROUP_WEIGHTS {
  __m128i w0, w1, w2;
};

template <bool kBgr>
inline GROUP_WEIGHTS<kBgr> makeWeights() {
  const int16_t c0b = kBgr ? kBlueCb : kRedCb, c0r = kBgr ? kBlueCr : kRedCr;
  const int16_t c1b = kGreenCb, c1r = kGreenCr;
  const int16_t c2b = kBgr ? kRedCb : kBlueCb, c2r = kBgr ? kRedCr : kBlueCr;
  return {_mm_setr_epi16(c0b, c0r, c1b, c1r, c2b, c2r, c0b, c0r),
          _mm_setr_epi16(c1b, c1r, c2b, c2r, c0b, c0r, c1b, c1r),
          _mm_setr_epi16(c2b, c2r, c0b, c0r, c1b, c1r, c2b, c2r)};
}

// Green is always the middle channel, so the bias vectors do not depend on the order.
struct GROUP_BIASES {
  __m128i b0, b1, b2;
};

inline GROUP_BIASES makeBiases(int32_t green_bias) {
  return {_mm_setr_epi32(kBias, green_bias, kBias, kBias),
          _mm_setr_epi32(green_bias, kBias, kBias, green_bias),
          _mm_setr_epi32(kBias, kBias, green_bias, kBias)};
}

// Two vectors of 32-bit terms (already biased) to eight 16-bit terms: the 4:4:4
// form saturates the shifted term, the subsampled forms keep its low 16 bits
// (bits 14..29 of the sum, sign-extended).
template <bool kWrap>
inline __m128i termsToWords(__m128i lo, __m128i hi) {
  if constexpr (kWrap) {
    lo = _mm_srai_epi32(_mm_slli_epi32(lo, 2), 16);
    hi = _mm_srai_epi32(_mm_slli_epi32(hi, 2), 16);
  } else {
    lo = _mm_srai_epi32(lo, 14);
    hi = _mm_srai_epi32(hi, 14);
  }
  return _mm_packs_epi32(lo, hi);
}

inline void storeU(uint8_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

inline __m128i load(const int16_t* p) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
}

// 4:4:4: each pixel its own pair.
template <bool kBgr>
void ycc444Simd(const int16_t* y, const int16_t* cb, const int16_t* cr, uint8_t* dst,
                ptrdiff_t pitch) {
  const GROUP_WEIGHTS<kBgr> w = makeWeights<kBgr>();
  const GROUP_BIASES b = makeBiases(kBias);
  for (int row = 0; row < 8; ++row, dst += pitch) {
    const __m128i vcb = load(cb + 8 * row), vcr = load(cr + 8 * row);
    const __m128i pairs_lo = _mm_unpacklo_epi16(vcb, vcr);  // pixels 0..3
    const __m128i pairs_hi = _mm_unpackhi_epi16(vcb, vcr);  // pixels 4..7
    // Pixels of the word groups: 0 0 0 1 | 1 1 2 2 | 2 3 3 3 from pairs_lo, then
    // 4 4 4 5 | 5 5 6 6 | 6 7 7 7 from pairs_hi.
    const __m128i m0 = _mm_add_epi32(
        _mm_madd_epi16(_mm_shuffle_epi32(pairs_lo, _MM_SHUFFLE(1, 0, 0, 0)), w.w0), b.b0);
    const __m128i m1 = _mm_add_epi32(
        _mm_madd_epi16(_mm_shuffle_epi32(pairs_lo, _MM_SHUFFLE(2, 2, 1, 1)), w.w1), b.b1);
    const __m128i m2 = _mm_add_epi32(
        _mm_madd_epi16(_mm_shuffle_epi32(pairs_lo, _MM_SHUFFLE(3, 3, 3, 2)), w.w2), b.b2);
    const __m128i m3 = _mm_add_epi32(
        _mm_madd_epi16(_mm_shuffle_epi32(pairs_hi, _MM_SHUFFLE(1, 0, 0, 0)), w.w0), b.b0);
    const __m128i m4 = _mm_add_epi32(
        _mm_madd_epi16(_mm_shuffle_epi32(pairs_hi, _MM_SHUFFLE(2, 2, 1, 1)), w.w1), b.b1);
    const __m128i m5 = _mm_add_epi32(
        _mm_madd_epi16(_mm_shuffle_epi32(pairs_hi, _MM_SHUFFLE(3, 3, 3, 2)), w.w2), b.b2);
    const __m128i t0 = termsToWords<false>(m0, m1);
    const __m128i t1 = termsToWords<false>(m2, m3);
    const __m128i t2 = termsToWords<false>(m4, m5);
    const WORD_TRIPLE l = spreadToThreeBytes(load(y + 8 * row));
    const __m128i o0 = _mm_add_epi16(t0, l.v0);
    const __m128i o1 = _mm_add_epi16(t1, l.v1);
    const __m128i o2 = _mm_add_epi16(t2, l.v2);
    storeU(dst, _mm_packus_epi16(o0, o1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 16), _mm_packus_epi16(o2, o2));
  }
}

// The 24 terms of one half row (eight pixels, four chroma samples held as the
// (Cb, Cr) lanes of `pairs`) in a subsampled layout: pixel p takes chroma p / 2.
template <bool kBgr>
inline void subsampledTerms(__m128i pairs, const GROUP_WEIGHTS<kBgr>& w, const GROUP_BIASES& b,
                            __m128i& t0, __m128i& t1, __m128i& t2) {
  // Chroma of each word group: 0 0 0 0 | 0 0 1 1 | 1 1 1 1 | 2 2 2 2 | 2 2 3 3 | 3 3 3 3
  const __m128i m0 = _mm_add_epi32(
      _mm_madd_epi16(_mm_shuffle_epi32(pairs, _MM_SHUFFLE(0, 0, 0, 0)), w.w0), b.b0);
  const __m128i m1 = _mm_add_epi32(
      _mm_madd_epi16(_mm_shuffle_epi32(pairs, _MM_SHUFFLE(1, 1, 0, 0)), w.w1), b.b1);
  const __m128i m2 = _mm_add_epi32(
      _mm_madd_epi16(_mm_shuffle_epi32(pairs, _MM_SHUFFLE(1, 1, 1, 1)), w.w2), b.b2);
  const __m128i m3 = _mm_add_epi32(
      _mm_madd_epi16(_mm_shuffle_epi32(pairs, _MM_SHUFFLE(2, 2, 2, 2)), w.w0), b.b0);
  const __m128i m4 = _mm_add_epi32(
      _mm_madd_epi16(_mm_shuffle_epi32(pairs, _MM_SHUFFLE(3, 3, 2, 2)), w.w1), b.b1);
  const __m128i m5 = _mm_add_epi32(
      _mm_madd_epi16(_mm_shuffle_epi32(pairs, _MM_SHUFFLE(3, 3, 3, 3)), w.w2), b.b2);
  t0 = termsToWords<true>(m0, m1);
  t1 = termsToWords<true>(m2, m3);
  t2 = termsToWords<true>(m4, m5);
}

// Terms of one chroma row of a subsampled MCU: 16 pixels, 48 words.
struct ROW_TERMS {
  __m128i t[6];
};

template <bool kBgr>
inline ROW_TERMS chromaRowTerms(const int16_t* cb, const int16_t* cr,
                               const GROUP_WEIGHTS<kBgr>& w, const GROUP_BIASES& b) {
  const __m128i vcb = load(cb), vcr = load(cr);
  ROW_TERMS r;
  subsampledTerms<kBgr>(_mm_unpacklo_epi16(vcb, vcr), w, b, r.t[0], r.t[1], r.t[2]);
  subsampledTerms<kBgr>(_mm_unpackhi_epi16(vcb, vcr), w, b, r.t[3], r.t[4], r.t[5]);
  return r;
}

// One 16-pixel output row: luma from the same row of the left and right blocks.
inline void storeSubsampledRow(const ROW_TERMS& r, const int16_t* y_left,
                               const int16_t* y_right, uint8_t* dst) {
  const WORD_TRIPLE l = spreadToThreeBytes(load(y_left));
  const WORD_TRIPLE h = spreadToThreeBytes(load(y_right));
  storeU(dst, _mm_packus_epi16(_mm_add_epi16(r.t[0], l.v0), _mm_add_epi16(r.t[1], l.v1)));
  storeU(dst + 16,
         _mm_packus_epi16(_mm_add_epi16(r.t[2], l.v2), _mm_add_epi16(r.t[3], h.v0)));
  storeU(dst + 32,
         _mm_packus_epi16(_mm_add_epi16(r.t[4], h.v1), _mm_add_epi16(r.t[5], h.v2)));
}

template <bool kBgr>
void ycc422Simd(const int16_t* y, const int16_t* cb, const int16_t* cr, uint8_t* dst,
                ptrdiff_t pitch) {
  const GROUP_WEIGHTS<kBgr> w = makeWeights<kBgr>();
  const GROUP_BIASES b = makeBiases(kGreenBiasLow);
  for (int row = 0; row < 8; ++row, dst += pitch) {
    const ROW_TERMS r = chromaRowTerms<kBgr>(cb + 8 * row, cr + 8 * row, w, b);
    storeSubsampledRow(r, y + 8 * row, y + 64 + 8 * row, dst);
  }
}

template <bool kBgr>
void ycc420Simd(const int16_t* y, const int16_t* cb, const int16_t* cr, uint8_t* dst,
                ptrdiff_t pitch) {
  const GROUP_WEIGHTS<kBgr> w = makeWeights<kBgr>();
  const GROUP_BIASES b = makeBiases(kGreenBiasLow);
  // Two halves: chroma rows 0..3 over Y blocks 0 and 1, rows 4..7 over blocks 2, 3.
  for (int half = 0; half < 2; ++half) {
    const int16_t* y_left = y + 128 * half;
    for (int j = 0; j < 4; ++j) {
      const int crow = 4 * half + j;
      const ROW_TERMS r = chromaRowTerms<kBgr>(cb + 8 * crow, cr + 8 * crow, w, b);
      storeSubsampledRow(r, y_left + 16 * j, y_left + 64 + 16 * j, dst);
      storeSubsampledRow(r, y_left + 16 * j + 8, y_left + 64 + 16 * j + 8, dst + pitch);
      dst += 2 * pitch;
    }
  }
}

// The same arithmetic written as separate channel vectors, for 4-byte pixels
// R,G,B,255: each term is computed for a chroma sample once (the 3-byte layout
// repeats it per channel word), so the bytes are those of the 3-byte kernels
// above, widened with a fourth byte 255, without a tile or a copy.
struct CHANNEL_TERMS {
  __m128i r, g, b;  // eight 16-bit terms each, one per chroma sample of a row
};

template <bool kWrap>
inline CHANNEL_TERMS channelTerms(const int16_t* cb, const int16_t* cr, int32_t greenBias) {
  const __m128i vcb = load(cb), vcr = load(cr);
  const __m128i lo = _mm_unpacklo_epi16(vcb, vcr), hi = _mm_unpackhi_epi16(vcb, vcr);
  const auto term = [&](int16_t wcb, int16_t wcr, int32_t bias) {
    const __m128i w = _mm_setr_epi16(wcb, wcr, wcb, wcr, wcb, wcr, wcb, wcr);
    const __m128i b = _mm_set1_epi32(bias);
    return termsToWords<kWrap>(_mm_add_epi32(_mm_madd_epi16(lo, w), b),
                               _mm_add_epi32(_mm_madd_epi16(hi, w), b));
  };
  return {term(kRedCb, kRedCr, kBias), term(kGreenCb, kGreenCr, greenBias),
          term(kBlueCb, kBlueCr, kBias)};
}

// Eight or sixteen pixels R,G,B,255 from luma words and the matching terms.
inline void storeFourByte(__m128i y, __m128i r, __m128i g, __m128i b, uint8_t* dst) {
  const __m128i vr = _mm_add_epi16(r, y), vg = _mm_add_epi16(g, y), vb = _mm_add_epi16(b, y);
  const __m128i rg = _mm_unpacklo_epi8(_mm_packus_epi16(vr, vr), _mm_packus_epi16(vg, vg));
  const __m128i ba = _mm_unpacklo_epi8(_mm_packus_epi16(vb, vb), _mm_set1_epi8(-1));
  storeU(dst, _mm_unpacklo_epi16(rg, ba));
  storeU(dst + 16, _mm_unpackhi_epi16(rg, ba));
}

// One 16-pixel row of a subsampled MCU: each term serves two pixels.
inline void storeFourByteSubsampledRow(const CHANNEL_TERMS& t, const int16_t* y_left,
                                       const int16_t* y_right, uint8_t* dst) {
  storeFourByte(load(y_left), _mm_unpacklo_epi16(t.r, t.r), _mm_unpacklo_epi16(t.g, t.g),
                _mm_unpacklo_epi16(t.b, t.b), dst);
  storeFourByte(load(y_right), _mm_unpackhi_epi16(t.r, t.r), _mm_unpackhi_epi16(t.g, t.g),
                _mm_unpackhi_epi16(t.b, t.b), dst + 32);
}

// Scalar path: Q16 weights, terms truncated toward minus infinity, 128 added after
// the shift. Products and sums are 32-bit two's complement and wrap for chroma
// samples of magnitude 18493 or more; the wrap is done in unsigned arithmetic.
inline int32_t wrapMul(int32_t weight, int32_t sample) {
  return static_cast<int32_t>(static_cast<uint32_t>(weight) * static_cast<uint32_t>(sample));
}

inline int32_t wrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline uint8_t clampByte(int32_t v) {
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

template <MCU_SAMPLING kSampling, bool kBgr>
void yccScalar(const int16_t* y, const int16_t* cb, const int16_t* cr, uint8_t* dst,
               ptrdiff_t pitch) {
  constexpr int kWidth = mcuSamplingWidth(kSampling);
  constexpr int kHeight = mcuSamplingHeight(kSampling);
  for (int row = 0; row < kHeight; ++row, dst += pitch) {
    for (int x = 0; x < kWidth; ++x) {
      int luma_index, chroma_index;
      if constexpr (kSampling == MCU_SAMPLING::k444) {
        luma_index = 8 * row + x;
        chroma_index = 8 * row + x;
      } else if constexpr (kSampling == MCU_SAMPLING::k422) {
        luma_index = 64 * (x / 8) + 8 * row + x % 8;
        chroma_index = 8 * row + x / 2;
      } else {
        luma_index = 64 * (2 * (row / 8) + x / 8) + 8 * (row % 8) + x % 8;
        chroma_index = 8 * (row / 2) + x / 2;
      }
      const int32_t l = y[luma_index], u = cb[chroma_index], v = cr[chroma_index];
      const int32_t red = wrapAdd(wrapMul(91881, v) >> 16, l + 128);
      const int32_t green = wrapAdd(wrapAdd(wrapMul(-22554, u), wrapMul(-46802, v)) >> 16, l + 128);
      const int32_t blue = wrapAdd(wrapMul(116130, u) >> 16, l + 128);
      uint8_t* p = dst + 3 * x;
      p[0] = clampByte(kBgr ? blue : red);
      p[1] = clampByte(green);
      p[2] = clampByte(kBgr ? red : blue);
    }
  }
}

template <MCU_SAMPLING kSampling, bool kBgr>
PRIMITIVE_STATUS yccEntry(MCU_PLANES planes, uint8_t* destination, int32_t pitch) {
  if (planes == nullptr || destination == nullptr || planes[0] == nullptr ||
      planes[1] == nullptr || planes[2] == nullptr) {
    return PRIMITIVE_STATUS_NULL_POINTER;
  }
  if (pitch <= 0) return PRIMITIVE_STATUS_BAD_STEP;
  const int16_t* y = planes[0];
  const int16_t* cb = planes[1];
  const int16_t* cr = planes[2];
  if (isAligned16(y) && isAligned16(cb) && isAligned16(cr)) {
    if constexpr (kSampling == MCU_SAMPLING::k444) ycc444Simd<kBgr>(y, cb, cr, destination, pitch);
    if constexpr (kSampling == MCU_SAMPLING::k422) ycc422Simd<kBgr>(y, cb, cr, destination, pitch);
    if constexpr (kSampling == MCU_SAMPLING::k420) ycc420Simd<kBgr>(y, cb, cr, destination, pitch);
  } else {
    yccScalar<kSampling, kBgr>(y, cb, cr, destination, pitch);
  }
  return PRIMITIVE_STATUS_OK;
}

}  // namespace

void yccToBgrMcu444Simd(const int16_t* y, const int16_t* cb, const int16_t* cr,
                        uint8_t* destination, int32_t pitch) {
  ycc444Simd<true>(y, cb, cr, destination, pitch);
}
void yccToBgrMcu422Simd(const int16_t* y, const int16_t* cb, const int16_t* cr,
                        uint8_t* destination, int32_t pitch) {
  ycc422Simd<true>(y, cb, cr, destination, pitch);
}
void yccToBgrMcu420Simd(const int16_t* y, const int16_t* cb, const int16_t* cr,
                        uint8_t* destination, int32_t pitch) {
  ycc420Simd<true>(y, cb, cr, destination, pitch);
}
void yccToRgbMcu444Simd(const int16_t* y, const int16_t* cb, const int16_t* cr,
                        uint8_t* destination, int32_t pitch) {
  ycc444Simd<false>(y, cb, cr, destination, pitch);
}
void yccToRgbMcu422Simd(const int16_t* y, const int16_t* cb, const int16_t* cr,
                        uint8_t* destination, int32_t pitch) {
  ycc422Simd<false>(y, cb, cr, destination, pitch);
}
void yccToRgbMcu420Simd(const int16_t* y, const int16_t* cb, const int16_t* cr,
                        uint8_t* destination, int32_t pitch) {
  ycc420Simd<false>(y, cb, cr, destination, pitch);
}

void yccToRgbxMcu444Simd(const int16_t* y, const int16_t* cb, const int16_t* cr,
                         uint8_t* destination, int32_t pitch) {
  for (int row = 0; row < 8; ++row, destination += pitch) {
    const CHANNEL_TERMS t = channelTerms<false>(cb + 8 * row, cr + 8 * row, kBias);
    storeFourByte(load(y + 8 * row), t.r, t.g, t.b, destination);
  }
}
void yccToRgbxMcu422Simd(const int16_t* y, const int16_t* cb, const int16_t* cr,
                         uint8_t* destination, int32_t pitch) {
  for (int row = 0; row < 8; ++row, destination += pitch) {
    const CHANNEL_TERMS t = channelTerms<true>(cb + 8 * row, cr + 8 * row, kGreenBiasLow);
    storeFourByteSubsampledRow(t, y + 8 * row, y + 64 + 8 * row, destination);
  }
}
void yccToRgbxMcu420Simd(const int16_t* y, const int16_t* cb, const int16_t* cr,
                         uint8_t* destination, int32_t pitch) {
  // Two rows at a time: 2 x pitch in 64 bits, as a caller's row step may pass 2^30.
  const ptrdiff_t step = pitch;
  for (int half = 0; half < 2; ++half) {
    const int16_t* y_left = y + 128 * half;
    for (int j = 0; j < 4; ++j) {
      const int crow = 4 * half + j;
      const CHANNEL_TERMS t = channelTerms<true>(cb + 8 * crow, cr + 8 * crow, kGreenBiasLow);
      storeFourByteSubsampledRow(t, y_left + 16 * j, y_left + 64 + 16 * j, destination);
      storeFourByteSubsampledRow(t, y_left + 16 * j + 8, y_left + 64 + 16 * j + 8,
                                 destination + step);
      destination += 2 * step;
    }
  }
}

PRIMITIVE_STATUS yccToBgrMcu444(MCU_PLANES planes, uint8_t* destination, int32_t pitch) {
  return yccEntry<MCU_SAMPLING::k444, true>(planes, destination, pitch);
}
PRIMITIVE_STATUS yccToBgrMcu422(MCU_PLANES planes, uint8_t* destination, int32_t pitch) {
  return yccEntry<MCU_SAMPLING::k422, true>(planes, destination, pitch);
}
PRIMITIVE_STATUS yccToBgrMcu420(MCU_PLANES planes, uint8_t* destination, int32_t pitch) {
  return yccEntry<MCU_SAMPLING::k420, true>(planes, destination, pitch);
}
PRIMITIVE_STATUS yccToRgbMcu444(MCU_PLANES planes, uint8_t* destination, int32_t pitch) {
  return yccEntry<MCU_SAMPLING::k444, false>(planes, destination, pitch);
}
PRIMITIVE_STATUS yccToRgbMcu422(MCU_PLANES planes, uint8_t* destination, int32_t pitch) {
  return yccEntry<MCU_SAMPLING::k422, false>(planes, destination, pitch);
}
PRIMITIVE_STATUS yccToRgbMcu420(MCU_PLANES planes, uint8_t* destination, int32_t pitch) {
  return yccEntry<MCU_SAMPLING::k420, false>(planes, destination, pitch);
}
