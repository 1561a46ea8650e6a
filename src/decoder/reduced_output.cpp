#include "decoder/reduced_output.h"

#include <emmintrin.h>

#include <cstring>

#include "codec/frame_grid.h"
#include "decoder/mcu_placement.h"
#include "decoder/ycc_in_place_terms.h"
#include "primitives/idct.h"
#include "primitives/mcu_sampling.h"

namespace {

// The JPEG side: three interleaved YCbCr components of an MCU sampling (chroma
// 1x1), or one grey component (kComponents 1, sampled as 4:4:4).
struct JPEG_SIDE {
  MCU_SAMPLING sampling;
  int32_t components;
};
using PIXELS = OUTPUT_PIXELS;

constexpr int32_t unitBytes(PIXELS p) {
  return p == PIXELS::kGrey ? 1 : (p == PIXELS::kRgbx ? 4 : 3);
}
constexpr bool usesChroma(int32_t components, PIXELS p) {
  return components == 3 && p != PIXELS::kGrey && p != PIXELS::kGreyToThree;
}

inline __m128i load(const int16_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i loadLow(const int16_t* p) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

// Samples to their byte values (plus 128, clamped to 0..255), kept in 16-bit lanes.
inline __m128i toByteValues(__m128i s) {
  const __m128i v = _mm_add_epi16(s, _mm_set1_epi16(128));
  return _mm_min_epi16(_mm_max_epi16(v, _mm_setzero_si128()), _mm_set1_epi16(255));
}

inline void store32(uint8_t* p, __m128i v) {
  const int32_t word = _mm_cvtsi128_si32(v);
  std::memcpy(p, &word, 4);
}
inline void store16(uint8_t* p, __m128i v) {
  const uint16_t word = static_cast<uint16_t>(_mm_cvtsi128_si32(v));
  std::memcpy(p, &word, 2);
}

// Eight pixels of 3 bytes as two vectors of 12 bytes (pixels 0..3, 4..7),
// each in its low bytes, from the pixels as 32-bit words (three bytes and a
// zero): each 64-bit lane's two words close up to six bytes, then the lanes.
inline __m128i closeUpQuad(__m128i words) {
  const __m128i lowWord = _mm_set_epi32(0, -1, 0, -1);
  const __m128i highWord = _mm_set_epi32(0xFFFF, static_cast<int32_t>(0xFF000000u), 0xFFFF,
                                         static_cast<int32_t>(0xFF000000u));
  const __m128i six = _mm_or_si128(_mm_and_si128(words, lowWord),
                                   _mm_and_si128(_mm_srli_epi64(words, 8), highWord));
  const __m128i lowLane = _mm_set_epi32(0, 0, -1, -1);
  return _mm_or_si128(_mm_and_si128(six, lowLane), _mm_srli_si128(_mm_andnot_si128(lowLane, six), 2));
}

// Eight pixels (raster order of the MCU) in the caller's byte layout: `lo`
// holds pixels 0..3, `hi` pixels 4..7, each in its low 4 x unit bytes.
struct PIXEL_QUADS {
  __m128i lo, hi;
};

template <PIXELS kPixels>
inline PIXEL_QUADS pixelQuads(__m128i y, __m128i cb, __m128i cr) {
  const __m128i zero = _mm_setzero_si128();
  if constexpr (kPixels == PIXELS::kGrey) {
    const __m128i bytes = _mm_packus_epi16(y, zero);
    return {bytes, _mm_srli_si128(bytes, 4)};
  } else {
    __m128i first, second, third;
    if constexpr (kPixels == PIXELS::kGreyToThree) {
      first = second = third = _mm_packus_epi16(y, zero);
    } else {
      // The in-place formula: each channel is Y plus its term (clamped by packus).
      const YCC_TERMS t = yccInPlaceTerms(cb, cr);
      const __m128i r = _mm_add_epi16(t.r, y);
      const __m128i b = _mm_add_epi16(t.b, y);
      first = _mm_packus_epi16(kPixels == PIXELS::kBgr ? b : r, zero);
      second = _mm_packus_epi16(_mm_add_epi16(t.g, y), zero);
      third = _mm_packus_epi16(kPixels == PIXELS::kBgr ? r : b, zero);
    }
    const __m128i pairs = _mm_unpacklo_epi8(first, second);
    const __m128i tail = kPixels == PIXELS::kRgbx ? _mm_unpacklo_epi8(third, _mm_set1_epi8(-1))
                                                  : _mm_unpacklo_epi8(third, zero);
    const __m128i lo = _mm_unpacklo_epi16(pairs, tail);
    const __m128i hi = _mm_unpackhi_epi16(pairs, tail);
    if constexpr (kPixels == PIXELS::kRgbx) return {lo, hi};
    return {closeUpQuad(lo), closeUpQuad(hi)};
  }
}

// Stores `count` (1, 2 or 4) pixels of a quad at `dst`: exactly count x unit bytes.
template <int32_t kUnit>
inline void storePixels(uint8_t* dst, __m128i quad, int32_t count) {
  const int32_t bytes = count * kUnit;
  if (bytes == 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), quad);
  } else if (bytes >= 8) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), quad);
    if (bytes == 12) store32(dst + 8, _mm_srli_si128(quad, 8));
  } else if (bytes >= 4) {
    store32(dst, quad);
    if (bytes == 6) store16(dst + 4, _mm_srli_si128(quad, 4));
  } else {
    store16(dst, quad);
  }
}

// Group g of eight pixels (MCU raster order) of an MCU `width` pixels across
// into rows of `dst`, `pitch` bytes apart: one row of eight, two rows of four,
// or (width 2: the four pixels of a 2x2 MCU) two rows of two.
template <int32_t kUnit>
inline void storeGroup(uint8_t* dst, ptrdiff_t pitch, int32_t width, int32_t g,
                       const PIXEL_QUADS& q) {
  if (width == 8) {
    uint8_t* row = dst + g * pitch;
    storePixels<kUnit>(row, q.lo, 4);
    storePixels<kUnit>(row + 4 * kUnit, q.hi, 4);
  } else if (width == 4) {
    storePixels<kUnit>(dst + 2 * g * pitch, q.lo, 4);
    storePixels<kUnit>(dst + (2 * g + 1) * pitch, q.hi, 4);
  } else {
    storePixels<kUnit>(dst, q.lo, 2);
    storePixels<kUnit>(dst + pitch, _mm_srli_si128(q.lo, 2 * kUnit), 2);
  }
}

// The MCU's samples of one component in groups of eight pixels, MCU raster order.
struct SAMPLE_GROUPS {
  __m128i g[8];
};

// kAcross x kDown blocks of e x e samples each (e = 4 or 2, rows of e at
// stride e), `s` in raster order: the luma of an MCU, or one component of two
// 4:4:4 MCUs side by side.
template <int32_t kAcross, int32_t kDown, int32_t kEdge>
inline void blockGroups(const int16_t* const* s, SAMPLE_GROUPS* out) {
  if constexpr (kEdge == 4) {
    if constexpr (kAcross == 1) {
      out->g[0] = load(s[0]);
      out->g[1] = load(s[0] + 8);
    } else {
      // Rows of eight: the same row of the left and the right block.
      for (int32_t by = 0; by < kDown; ++by) {
        for (int32_t y = 0; y < 4; ++y) {
          out->g[4 * by + y] = _mm_unpacklo_epi64(loadLow(s[2 * by] + 4 * y), loadLow(s[2 * by + 1] + 4 * y));
        }
      }
    }
  } else {
    if constexpr (kAcross == 1) {
      out->g[0] = loadLow(s[0]);
    } else {
      // Two rows of four: both rows of the left block's two, the right block's two.
      for (int32_t by = 0; by < kDown; ++by) {
        out->g[by] = _mm_unpacklo_epi32(loadLow(s[2 * by]), loadLow(s[2 * by + 1]));
      }
    }
  }
}

// One chroma block of the reduced MCU. 4:2:0 chroma covers the MCU one size
// larger (8x8 at 1/2, 4x4 at 1/4) and lines up with the pixels; 4:2:2 chroma
// is e x e and each sample covers two pixels across; 4:4:4 chroma is luma's size.
template <MCU_SAMPLING kSampling, int32_t kEdge>
inline void chromaGroups(const int16_t* s, SAMPLE_GROUPS* out) {
  if constexpr (kSampling == MCU_SAMPLING::k420) {
    constexpr int32_t kGroups = kEdge == 4 ? 8 : 2;
    for (int32_t g = 0; g < kGroups; ++g) out->g[g] = load(s + 8 * g);
  } else if constexpr (kSampling == MCU_SAMPLING::k422) {
    if constexpr (kEdge == 4) {
      for (int32_t y = 0; y < 4; ++y) {
        const __m128i row = loadLow(s + 4 * y);
        out->g[y] = _mm_unpacklo_epi16(row, row);
      }
    } else {
      const __m128i rows = loadLow(s);
      out->g[0] = _mm_unpacklo_epi16(rows, rows);
    }
  } else if constexpr (kEdge == 4) {
    out->g[0] = load(s);
    out->g[1] = load(s + 8);
  } else {
    out->g[0] = loadLow(s);
  }
}

// kGroups groups of eight pixels of an MCU kWidth pixels across, converted and
// stored into `dst` rows `pitch` bytes apart.
template <PIXELS kPixels, bool kChroma, int32_t kGroups, int32_t kWidth>
inline void storeGroups(const SAMPLE_GROUPS& y, const SAMPLE_GROUPS& cb, const SAMPLE_GROUPS& cr,
                        uint8_t* dst, ptrdiff_t pitch) {
  for (int32_t g = 0; g < kGroups; ++g) {
    const __m128i yv = toByteValues(y.g[g]);
    PIXEL_QUADS q;
    if constexpr (kChroma) {
      q = pixelQuads<kPixels>(yv, toByteValues(cb.g[g]), toByteValues(cr.g[g]));
    } else {
      q = pixelQuads<kPixels>(yv, yv, yv);
    }
    storeGroup<unitBytes(kPixels)>(dst, pitch, kWidth, g, q);
  }
}

// The MCU's pixels into `dst` rows `pitch` bytes apart.
template <MCU_SAMPLING kSampling, int32_t kComponents, int32_t kScale, PIXELS kPixels>
void renderMcu(const COEF_BLOCK* quantised, const DEQUANT_TABLE* const* dequants, uint8_t* dst,
               ptrdiff_t pitch) {
  constexpr int32_t kEdge = 8 / kScale;
  constexpr int32_t kLumaBlocks = mcuSamplingH(kSampling) * mcuSamplingV(kSampling);
  constexpr int32_t kWidth = kEdge * mcuSamplingH(kSampling);
  constexpr int32_t kPixelCount = kWidth * kEdge * mcuSamplingV(kSampling);
  constexpr int32_t kGroups = kPixelCount < 8 ? 1 : kPixelCount / 8;
  constexpr bool kChroma = usesChroma(kComponents, kPixels);

  // Transformed samples; blocks of the same size are transformed two (at 1/4:
  // four) at a time where the MCU has them: the luma of 4:2:0 and 4:2:2, a
  // 4:4:4 luma block with its Cb block, 4:2:2 chroma at 1/2, 4:2:0 chroma at 1/4,
  // all blocks of 4:4:4 and 4:2:2 at 1/4.
  alignas(16) int16_t luma[4][16];
  alignas(16) int16_t chroma[2][64];
  alignas(16) int16_t quad[16];  // four blocks' 2x2 samples, one after another
  const int16_t* lumaSamples[4] = {luma[0], luma[1], luma[2], luma[3]};
  const int16_t* chromaSamples[2] = {chroma[0], chroma[1]};
  const COEF_BLOCK* const chromaBlocks = quantised + kLumaBlocks;
  const DEQUANT_TABLE* const* const chromaTables = dequants + kLumaBlocks;
  if constexpr (kEdge == 4) {
    if constexpr (kLumaBlocks == 1 && kChroma) {
      idct8x8To4x4PairDequantKernel(quantised, dequants[0], chromaBlocks, chromaTables[0], luma[0],
                                    chroma[0]);
      idct8x8To4x4DequantKernel(chromaBlocks + 1, chromaTables[1], chroma[1]);
    } else if constexpr (kLumaBlocks == 1) {
      idct8x8To4x4DequantKernel(quantised, dequants[0], luma[0]);
    } else {
      for (int32_t b = 0; b < kLumaBlocks; b += 2) {
        idct8x8To4x4PairDequantKernel(quantised + b, dequants[b], quantised + b + 1, dequants[b + 1],
                                      luma[b], luma[b + 1]);
      }
    }
    if constexpr (kChroma && kSampling == MCU_SAMPLING::k420) {
      for (int32_t c = 0; c < 2; ++c) idct8x8DequantKernel(chromaBlocks + c, chromaTables[c], chroma[c]);
    } else if constexpr (kChroma && kSampling == MCU_SAMPLING::k422) {
      idct8x8To4x4PairDequantKernel(chromaBlocks, chromaTables[0], chromaBlocks + 1, chromaTables[1],
                                    chroma[0], chroma[1]);
    }
  } else if constexpr (kLumaBlocks == 1 && !kChroma) {
    idct8x8To2x2DequantKernel(quantised, dequants[0], luma[0]);
  } else {
    // Four blocks of 2x2 samples at once: 4:2:0 luma, else luma and chroma
    // (4:4:4: the Cr block twice; luma alone: the luma blocks twice).
    const COEF_BLOCK* sources[4];
    const DEQUANT_TABLE* tables[4];
    for (int32_t i = 0; i < 4; ++i) {
      const int32_t b = kSampling == MCU_SAMPLING::k420 || !kChroma ? i % kLumaBlocks
                                                             : (i < kLumaBlocks + 2 ? i : kLumaBlocks + 1);
      sources[i] = quantised + b;
      tables[i] = dequants[b];
    }
    idct8x8To2x2QuadDequantKernel(sources, tables, quad);
    for (int32_t b = 0; b < kLumaBlocks; ++b) lumaSamples[b] = quad + 4 * b;
    if constexpr (kChroma && kSampling == MCU_SAMPLING::k420) {
      idct8x8To4x4PairDequantKernel(chromaBlocks, chromaTables[0], chromaBlocks + 1, chromaTables[1],
                                    chroma[0], chroma[1]);
    } else if constexpr (kChroma) {
      chromaSamples[0] = quad + 4 * kLumaBlocks;
      chromaSamples[1] = quad + 4 * (kLumaBlocks + 1);
    }
  }
  SAMPLE_GROUPS y;
  blockGroups<mcuSamplingH(kSampling), mcuSamplingV(kSampling), kEdge>(lumaSamples, &y);
  SAMPLE_GROUPS cb, cr;  // unused without chroma
  if constexpr (kChroma) {
    chromaGroups<kSampling, kEdge>(chromaSamples[0], &cb);
    chromaGroups<kSampling, kEdge>(chromaSamples[1], &cr);
  }
  storeGroups<kPixels, kChroma, kGroups, kWidth>(y, cb, cr, dst, pitch);
}

// Two 4:4:4 or grey MCUs side by side (their blocks one MCU after the other),
// the same bytes as each on its own: like blocks of the two transformed
// together, eight pixels converted at a time across both.
template <MCU_SAMPLING kSampling, int32_t kComponents, int32_t kScale, PIXELS kPixels>
void renderMcuPair(const COEF_BLOCK* quantised, const DEQUANT_TABLE* const* dequants, uint8_t* dst,
                   ptrdiff_t pitch) {
  static_assert(kSampling == MCU_SAMPLING::k444);
  constexpr int32_t kEdge = 8 / kScale;
  constexpr int32_t kBlocks = kComponents;
  constexpr bool kChroma = usesChroma(kComponents, kPixels);
  const COEF_BLOCK* const second = quantised + kBlocks;
  // Y of both, then Cb of both, then Cr of both.
  alignas(16) int16_t samples[6][16];
  alignas(16) int16_t quad[16];
  const int16_t* planes[6] = {samples[0], samples[1], samples[2], samples[3], samples[4], samples[5]};
  if constexpr (kEdge == 4) {
    for (int32_t c = 0; c < (kChroma ? 3 : 1); ++c) {
      idct8x8To4x4PairDequantKernel(quantised + c, dequants[c], second + c, dequants[c],
                                    samples[2 * c], samples[2 * c + 1]);
    }
  } else if constexpr (kChroma) {
    const COEF_BLOCK* sources[4] = {quantised, second, quantised + 1, second + 1};
    const DEQUANT_TABLE* tables[4] = {dequants[0], dequants[0], dequants[1], dequants[1]};
    idct8x8To2x2QuadDequantKernel(sources, tables, quad);
    for (int32_t b = 0; b < 4; ++b) planes[b] = quad + 4 * b;
    idct8x8To2x2DequantKernel(quantised + 2, dequants[2], samples[4]);
    idct8x8To2x2DequantKernel(second + 2, dequants[2], samples[5]);
  } else {
    idct8x8To2x2DequantKernel(quantised, dequants[0], samples[0]);
    idct8x8To2x2DequantKernel(second, dequants[0], samples[1]);
  }
  SAMPLE_GROUPS y, cb, cr;
  blockGroups<2, 1, kEdge>(planes, &y);
  if constexpr (kChroma) {
    blockGroups<2, 1, kEdge>(planes + 2, &cb);
    blockGroups<2, 1, kEdge>(planes + 4, &cr);
  }
  storeGroups<kPixels, kChroma, 2 * kEdge * kEdge / 8, 2 * kEdge>(y, cb, cr, dst, pitch);
}

// 1/8 of 4:2:0: each MCU is 2x2 pixels, luma the 1/8 samples of its four
// blocks (the DC dequantised, over 8, as the 1x1 transform gives it), chroma
// the 2x2 transform of its two chroma blocks, which lines up with the pixels.
// kCount (1 or 2) MCUs side by side, their blocks one MCU after the other, as
// eight pixels: row 0 of the MCUs, then row 1.
template <PIXELS kPixels, int32_t kCount>
inline PIXEL_QUADS eighth420Pixels(const COEF_BLOCK* quantised, const DEQUANT_TABLE* const* dequants) {
  const COEF_BLOCK* const a = quantised;
  const COEF_BLOCK* const b = quantised + (kCount == 2 ? 6 : 0);
  // The DC of luma blocks 0, 1 (row 0) and 2, 3 (row 1).
  const int16_t q0 = dequants[0]->v[0], q1 = dequants[1]->v[0], q2 = dequants[2]->v[0], q3 = dequants[3]->v[0];
  const __m128i dc = kCount == 2 ? _mm_setr_epi16(a[0].v[0], a[1].v[0], b[0].v[0], b[1].v[0], a[2].v[0], a[3].v[0],
                                                  b[2].v[0], b[3].v[0])
                                 : _mm_setr_epi16(a[0].v[0], a[1].v[0], a[2].v[0], a[3].v[0], 0, 0, 0, 0);
  const __m128i quant = kCount == 2 ? _mm_setr_epi16(q0, q1, q0, q1, q2, q3, q2, q3)
                                    : _mm_setr_epi16(q0, q1, q2, q3, 0, 0, 0, 0);
  // The product wraps to 16 bits before the shift, as eighthSample's does.
  const __m128i y = _mm_srai_epi16(_mm_mullo_epi16(dc, quant), 3);
  // The chroma blocks' samples, rows of two: Cb of both MCUs, then Cr of both
  // (one MCU: its Cb, its Cr, twice).
  alignas(16) int16_t quad[16];
  const COEF_BLOCK* sources[4] = {a + 4, b + 4, a + 5, b + 5};
  const DEQUANT_TABLE* tables[4] = {dequants[4], dequants[4], dequants[5], dequants[5]};
  if constexpr (kCount == 1) {
    sources[1] = a + 5;
    tables[1] = dequants[5];
  }
  idct8x8To2x2QuadDequantKernel(sources, tables, quad);
  __m128i cb, cr;
  if constexpr (kCount == 2) {
    // Row 0 of both MCUs, then row 1.
    cb = _mm_shuffle_epi32(load(quad), _MM_SHUFFLE(3, 1, 2, 0));
    cr = _mm_shuffle_epi32(load(quad + 8), _MM_SHUFFLE(3, 1, 2, 0));
  } else {
    cb = loadLow(quad);
    cr = loadLow(quad + 4);
  }
  return pixelQuads<kPixels>(toByteValues(y), toByteValues(cb), toByteValues(cr));
}

// kCount (1 or 2) MCUs side by side into `dst` rows `pitch` bytes apart:
// renderMcu or renderMcuPair, or 1/8 of 4:2:0 (one or two rows of four pixels).
template <int32_t kCount, MCU_SAMPLING kSampling, int32_t kComponents, int32_t kScale, PIXELS kPixels>
inline void renderMcus(const COEF_BLOCK* quantised, const DEQUANT_TABLE* const* dequants, uint8_t* dst,
                       ptrdiff_t pitch) {
  if constexpr (kScale == 8) {
    static_assert(kSampling == MCU_SAMPLING::k420 && usesChroma(kComponents, kPixels));
    storeGroup<unitBytes(kPixels)>(dst, pitch, 2 * kCount, 0, eighth420Pixels<kPixels, kCount>(quantised, dequants));
  } else if constexpr (kCount == 1) {
    renderMcu<kSampling, kComponents, kScale, kPixels>(quantised, dequants, dst, pitch);
  } else {
    renderMcuPair<kSampling, kComponents, kScale, kPixels>(quantised, dequants, dst, pitch);
  }
}

inline bool isWhole(const MCU_CLIP_RECT& clip, int32_t width, int32_t height) {
  return clip.x0 == 0 && clip.y0 == 0 && clip.x1 == width && clip.y1 == height;
}

template <MCU_SAMPLING kSampling, int32_t kComponents, int32_t kScale, PIXELS kPixels>
int32_t writeReducedMcu(JPEG_PROPERTIES* p, const COEF_BLOCK* quantised,
                        const DEQUANT_TABLE* const* dequants, int32_t mcuColumn, int32_t mcuRow) {
  constexpr int32_t kEdge = 8 / kScale;
  constexpr int32_t kWidth = kEdge * mcuSamplingH(kSampling);
  constexpr int32_t kHeight = kEdge * mcuSamplingV(kSampling);
  constexpr int32_t kUnit = unitBytes(kPixels);
  ptrdiff_t corner = 0;
  MCU_CLIP_RECT clip;
  if (placeMcuAtScale(p, kScale, kWidth, kHeight, mcuColumn, mcuRow, kUnit, &corner, &clip) != 0) {
    return MCU_ROUTINE_OUTSIDE_REGION;
  }
  if (clipIsEmpty(clip)) return MCU_ROUTINE_DONE;
  const int32_t step = p->pixel_line_step;
  if (isWhole(clip, kWidth, kHeight)) {
    renderMcus<1, kSampling, kComponents, kScale, kPixels>(quantised, dequants, p->pixel_buffer + corner, step);
    return MCU_ROUTINE_DONE;
  }
  // A cut MCU: the whole MCU into a tile, then its visible part.
  uint8_t tile[static_cast<size_t>(kHeight * kWidth * kUnit)];
  renderMcus<1, kSampling, kComponents, kScale, kPixels>(quantised, dequants, tile, kWidth * kUnit);
  const size_t bytes = static_cast<size_t>(clip.x1 - clip.x0) * kUnit;
  for (int32_t y = clip.y0; y < clip.y1; ++y) {
    std::memcpy(p->pixel_buffer + mcuPixelOffset(corner, clip.x0, y, step, kUnit),
                tile + (y * kWidth + clip.x0) * kUnit, bytes);
  }
  return MCU_ROUTINE_DONE;
}

// MCUs (column, row) and (column + 1, row): together when both show whole, else
// one by one.
template <MCU_SAMPLING kSampling, int32_t kComponents, int32_t kScale, PIXELS kPixels>
int32_t writeReducedMcuPair(JPEG_PROPERTIES* p, const COEF_BLOCK* quantised,
                            const DEQUANT_TABLE* const* dequants, int32_t mcuColumn, int32_t mcuRow) {
  constexpr int32_t kEdge = 8 / kScale;
  constexpr int32_t kWidth = kEdge * mcuSamplingH(kSampling);
  constexpr int32_t kHeight = kEdge * mcuSamplingV(kSampling);
  constexpr int32_t kUnit = unitBytes(kPixels);
  ptrdiff_t corner = 0;
  MCU_CLIP_RECT clip;
  // Both MCUs placed as one rectangle.
  if (placeRectangleAtScale(p, kScale, static_cast<int64_t>(mcuColumn) * kWidth, static_cast<int64_t>(mcuRow) * kHeight,
                            2 * kWidth, kHeight, kUnit, &corner, &clip) == 0 &&
      isWhole(clip, 2 * kWidth, kHeight)) {
    renderMcus<2, kSampling, kComponents, kScale, kPixels>(quantised, dequants, p->pixel_buffer + corner,
                                                           p->pixel_line_step);
    return MCU_ROUTINE_DONE;
  }
  constexpr int32_t kBlocks = kComponents == 1 ? 1 : mcuSamplingH(kSampling) * mcuSamplingV(kSampling) + 2;
  writeReducedMcu<kSampling, kComponents, kScale, kPixels>(p, quantised, dequants, mcuColumn, mcuRow);
  return writeReducedMcu<kSampling, kComponents, kScale, kPixels>(p, quantised + kBlocks, dequants, mcuColumn + 1,
                                                   mcuRow);
}

// 1/8 reads of 4:2:0 into 3-byte colour pixels, two MCUs at a time where they
// show whole; null for the other layouts and pixels (the sink's 1/8 routines
// from the MCU buffer serve those).
template <PIXELS kPixels>
REDUCED_OUTPUT eighthRoutinesFor(JPEG_SIDE side) {
  if (side.components != 3 || side.sampling != MCU_SAMPLING::k420) return REDUCED_OUTPUT{nullptr, nullptr};
  return {writeReducedMcu<MCU_SAMPLING::k420, 3, 8, kPixels>, writeReducedMcuPair<MCU_SAMPLING::k420, 3, 8, kPixels>};
}

template <int32_t kScale, PIXELS kPixels>
REDUCED_OUTPUT routinesFor(JPEG_SIDE side) {
  if (side.components == 1) {
    return {writeReducedMcu<MCU_SAMPLING::k444, 1, kScale, kPixels>,
            writeReducedMcuPair<MCU_SAMPLING::k444, 1, kScale, kPixels>};
  }
  switch (side.sampling) {
    case MCU_SAMPLING::k444:
      return {writeReducedMcu<MCU_SAMPLING::k444, 3, kScale, kPixels>,
              writeReducedMcuPair<MCU_SAMPLING::k444, 3, kScale, kPixels>};
    case MCU_SAMPLING::k422: return {writeReducedMcu<MCU_SAMPLING::k422, 3, kScale, kPixels>, nullptr};
    default: return {writeReducedMcu<MCU_SAMPLING::k420, 3, kScale, kPixels>, nullptr};
  }
}

template <int32_t kScale>
REDUCED_OUTPUT routinesFor(JPEG_SIDE side, PIXELS pixels) {
  switch (pixels) {
    case PIXELS::kGrey: return routinesFor<kScale, PIXELS::kGrey>(side);
    case PIXELS::kGreyToThree: return routinesFor<kScale, PIXELS::kGreyToThree>({MCU_SAMPLING::k444, 1});
    case PIXELS::kRgb: return routinesFor<kScale, PIXELS::kRgb>(side);
    case PIXELS::kBgr: return routinesFor<kScale, PIXELS::kBgr>(side);
    default: return routinesFor<kScale, PIXELS::kRgbx>(side);
  }
}

}  // namespace

REDUCED_OUTPUT reducedRoutines(MCU_SAMPLING sampling, int32_t components, OUTPUT_PIXELS pixels, int32_t scale) {
  const JPEG_SIDE side{sampling, components};
  if (scale == 8) {
    if (pixels == OUTPUT_PIXELS::kRgb) return eighthRoutinesFor<OUTPUT_PIXELS::kRgb>(side);
    if (pixels == OUTPUT_PIXELS::kBgr) return eighthRoutinesFor<OUTPUT_PIXELS::kBgr>(side);
    return REDUCED_OUTPUT{nullptr, nullptr};
  }
  if ((scale != 2 && scale != 4) || pixels == OUTPUT_PIXELS::kOther) return REDUCED_OUTPUT{nullptr, nullptr};
  return scale == 2 ? routinesFor<2>(side, pixels) : routinesFor<4>(side, pixels);
}
