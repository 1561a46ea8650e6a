#include "decoder/smoothed_ycc_output.h"

#include <cstring>

#include <emmintrin.h>

#include "codec/frame_grid.h"
#include "codec/mcu_buffer.h"
#include "codec/mcu_routine_code.h"
#include "decoder/mcu_placement.h"
#include "decoder/smooth_filter_rows.h"
#include "decoder/smooth_upsampling.h"
#include "decoder/upsampled_output.h"
#include "decoder/ycc_in_place_terms.h"

namespace {

// Whether the MCU in the ring slot is what the fused path reads: Y's blocks,
// then one Cb and one Cr block, of a YCbCr image sampled 2x2 (two-way) or 2x1
// (horizontal), 1x1, 1x1, with the ring's neighbours in place.
bool fusedPathHolds(const JPEG_PROPERTIES* p, SmoothingMode mode) {
  const FRAME_HEADER& frame = p->frame;
  // The smoothing mode (smoothingMode at full scale) follows from the factors.
  const int32_t lumaV = mode == SmoothingMode::kTwoWay ? 2 : 1;
  if (p->smooth_ring == nullptr || p->smooth_upsampling != 1 || frame.max_h_sampling != 2 ||
      frame.max_v_sampling != lumaV || frame.components == nullptr || frame.component_count != 3 ||
      p->jpeg_color != RMX_COLOR_YCBCR || p->pixel_channels != 3 || p->color_conversion == 0) {
    return false;
  }
  if (frameComponentH(frame, 0) != 2 || frameComponentV(frame, 0) != lumaV) return false;
  for (int32_t k = 1; k < 3; ++k) {
    if (frameComponentH(frame, k) != 1 || frameComponentV(frame, k) != 1) return false;
  }
  // A progressive image's MCUs come whole out of the coefficient buffer in
  // frame order; a sequential one's in its scan's order.
  if (p->progressive_scan_count != 0) return true;
  const SCAN_RECORD* scan = p->current_scan;
  if (scan == nullptr || scan->scan_components == nullptr || scan->scan_component_count != 3) {
    return false;
  }
  for (int32_t k = 0; k < 3; ++k) {
    if (scan->scan_components[k].frame_component_index != k) return false;
  }
  return true;
}

// Cb or Cr of eight pixels, clamped to bytes as the staging stores clamp them,
// as words: the even columns from `even`, the odd ones from `odd`.
struct CHROMA_COLUMNS {
  __m128i even, odd;
};

inline CHROMA_COLUMNS clampColumns(__m128i even, __m128i odd) {
  const __m128i bytes = _mm_packus_epi16(even, odd);
  return {_mm_unpacklo_epi8(bytes, _mm_setzero_si128()), _mm_unpackhi_epi8(bytes, _mm_setzero_si128())};
}

// Sixteen 3-byte pixels from each channel's bytes held as [eight even columns,
// eight odd columns]: each pixel pair (2i, 2i + 1) is six bytes, the three words
// (first, second of pixel 2i), (third of 2i, first of 2i + 1), (second, third of
// 2i + 1); those words are gathered pair by pair into 64-bit lanes (six bytes
// and two zero bytes), each lane stored at its pair's place and its two zero
// bytes overwritten by the next pair's; the last pair is stored as four and two
// bytes, so exactly 48 bytes at `out` are written.
inline void storeSixteenPixels(__m128i first, __m128i second, __m128i third, uint8_t* out) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i w1 = _mm_unpacklo_epi8(first, second);
  const __m128i w2 = _mm_unpacklo_epi8(third, _mm_srli_si128(first, 8));
  const __m128i w3 = _mm_unpackhi_epi8(second, third);
  const __m128i pairsLow = _mm_unpacklo_epi16(w1, w2);
  const __m128i pairsHigh = _mm_unpackhi_epi16(w1, w2);
  const __m128i lastLow = _mm_unpacklo_epi16(w3, zero);
  const __m128i lastHigh = _mm_unpackhi_epi16(w3, zero);
  const __m128i lanes[4] = {
      _mm_unpacklo_epi32(pairsLow, lastLow), _mm_unpackhi_epi32(pairsLow, lastLow),
      _mm_unpacklo_epi32(pairsHigh, lastHigh), _mm_unpackhi_epi32(pairsHigh, lastHigh)};
  for (int32_t k = 0; k < 3; ++k) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 12 * k), lanes[k]);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 12 * k + 6), _mm_srli_si128(lanes[k], 8));
  }
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 36), lanes[3]);
  const __m128i last = _mm_srli_si128(lanes[3], 8);
  const int32_t head = _mm_cvtsi128_si32(last);
  const uint16_t tail = static_cast<uint16_t>(_mm_extract_epi16(last, 2));
  std::memcpy(out + 42, &head, 4);
  std::memcpy(out + 46, &tail, 2);
}

// One output row of 16 pixels: luma from row `lumaRow` of the two luma blocks
// side by side, chroma from the filters' even and odd columns.
template <bool kBgr>
inline void convertRow(const int16_t* lumaLeft, const int16_t* lumaRight, __m128i cbEven,
                       __m128i cbOdd, __m128i crEven, __m128i crOdd, uint8_t* out) {
  const __m128i shift = _mm_set1_epi16(128);
  const __m128i luma = _mm_packus_epi16(
      _mm_adds_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lumaLeft)), shift),
      _mm_adds_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lumaRight)), shift));
  const __m128i yEven = _mm_and_si128(luma, _mm_set1_epi16(0x00FF));
  const __m128i yOdd = _mm_srli_epi16(luma, 8);
  const CHROMA_COLUMNS cb = clampColumns(cbEven, cbOdd);
  const CHROMA_COLUMNS cr = clampColumns(crEven, crOdd);
  const YCC_TERMS even = yccInPlaceTerms(cb.even, cr.even);
  const YCC_TERMS odd = yccInPlaceTerms(cb.odd, cr.odd);
  const __m128i r = _mm_packus_epi16(_mm_add_epi16(yEven, even.r), _mm_add_epi16(yOdd, odd.r));
  const __m128i g = _mm_packus_epi16(_mm_add_epi16(yEven, even.g), _mm_add_epi16(yOdd, odd.g));
  const __m128i b = _mm_packus_epi16(_mm_add_epi16(yEven, even.b), _mm_add_epi16(yOdd, odd.b));
  if constexpr (kBgr) {
    storeSixteenPixels(b, g, r, out);
  } else {
    storeSixteenPixels(r, g, b, out);
  }
}

template <bool kBgr, SmoothingMode kMode>
int32_t writeSmoothed(JPEG_PROPERTIES* p, int32_t mcuColumn, int32_t mcuRow) {
  // Settled once per scan decode: what it depends on stays as it is during a
  // call, and every scan decode that smooths clears the answer first
  // (ensureSmoothRing).
  SMOOTH_RING* ring = p->smooth_ring;
  if (ring != nullptr && ring->fused_output == 0) ring->fused_output = fusedPathHolds(p, kMode) ? 1 : -1;
  if (ring == nullptr || ring->fused_output != 1) return writeMcuUpsampledConverted(p, mcuColumn, mcuRow);
  constexpr bool kTwoWay = kMode == SmoothingMode::kTwoWay;
  constexpr int32_t kLumaBlocks = kTwoWay ? 4 : 2;
  constexpr int32_t kHeight = kTwoWay ? 16 : 8;
  ptrdiff_t corner = 0;
  MCU_CLIP_RECT clip;
  if (placeMcu(p, 16, kHeight, mcuColumn, mcuRow, 0, &corner, &clip) != 0) {
    return MCU_ROUTINE_OUTSIDE_REGION;
  }
  if (clipIsEmpty(clip)) return MCU_ROUTINE_DONE;

  const int16_t* const luma = p->mcu_blocks;
  const int16_t* const cb = luma + 64 * kLumaBlocks;
  const int16_t* const cr = cb + 64;
  // The neighbours of Cb and of Cr: the same slots, past the blocks before them.
  constexpr int32_t kSlotSamples = 64 * (kLumaBlocks + 2);
  const SMOOTH_NEIGHBOURS cbNeighbours =
      ringNeighbours(p->smooth_ring, kMode, mcuColumn, kSlotSamples, 64 * kLumaBlocks);
  const SMOOTH_NEIGHBOURS crNeighbours =
      ringNeighbours(p->smooth_ring, kMode, mcuColumn, kSlotSamples, 64 * (kLumaBlocks + 1));

  TWO_WAY_COLUMNS cbColumns, crColumns;
  if constexpr (kTwoWay) {
    loadTwoWayColumns(cb, cbNeighbours, &cbColumns);
    loadTwoWayColumns(cr, crNeighbours, &crColumns);
  }
  // Output row y: chroma of the filters, luma of its two blocks, into `out`.
  const auto writeRow = [&](int32_t y, int32_t dy, const int16_t* lumaLeft, uint8_t* out) {
    __m128i cbEven, cbOdd, crEven, crOdd;
    if constexpr (kTwoWay) {
      twoWayColumnsRow(cbColumns, y >> 1, dy, &cbEven, &cbOdd);
      twoWayColumnsRow(crColumns, y >> 1, dy, &crEven, &crOdd);
    } else {
      horizontalRow(cb, cbNeighbours.left, cbNeighbours.right, y, &cbEven, &cbOdd);
      horizontalRow(cr, crNeighbours.left, crNeighbours.right, y, &crEven, &crOdd);
    }
    convertRow<kBgr>(lumaLeft, lumaLeft + 64, cbEven, cbOdd, crEven, crOdd, out);
  };
  if (clip.x0 == 0 && clip.x1 == 16 && clip.y0 == 0 && clip.y1 == kHeight) {
    // The whole MCU shows: row after row straight into the caller's rows, two
    // at a time (the pair of rows each chroma row gives in two-way smoothing).
    uint8_t* dst = p->pixel_buffer + corner;
    const ptrdiff_t step = p->pixel_line_step;
    const int16_t* lumaRow = luma;
    for (int32_t y = 0; y < kHeight; y += 2) {
      writeRow(y, 0, lumaRow, dst);
      writeRow(y + 1, 1, lumaRow + 8, dst + step);
      dst += 2 * step;
      lumaRow += y == 6 ? 128 - 48 : 16;  // on to the lower luma blocks after row 7
    }
    return MCU_ROUTINE_DONE;
  }
  alignas(16) uint8_t partial[48];
  for (int32_t y = clip.y0; y < clip.y1; ++y) {
    const int16_t* lumaLeft = luma + 128 * (y >> 3) + 8 * (y & 7);
    if (clip.x0 == 0 && clip.x1 == 16) {
      writeRow(y, y & 1, lumaLeft, p->pixel_buffer + mcuPixelOffset(corner, 0, y, p->pixel_line_step, 3));
      continue;
    }
    writeRow(y, y & 1, lumaLeft, partial);
    std::memcpy(p->pixel_buffer + mcuPixelOffset(corner, clip.x0, y, p->pixel_line_step, 3),
                partial + 3 * clip.x0, static_cast<size_t>(3 * (clip.x1 - clip.x0)));
  }
  return MCU_ROUTINE_DONE;
}

}  // namespace

int32_t writeMcuSmoothedYccToRgb420(JPEG_PROPERTIES* p, int32_t mcuColumn, int32_t mcuRow) {
  return writeSmoothed<false, SmoothingMode::kTwoWay>(p, mcuColumn, mcuRow);
}
int32_t writeMcuSmoothedYccToBgr420(JPEG_PROPERTIES* p, int32_t mcuColumn, int32_t mcuRow) {
  return writeSmoothed<true, SmoothingMode::kTwoWay>(p, mcuColumn, mcuRow);
}
int32_t writeMcuSmoothedYccToRgb422(JPEG_PROPERTIES* p, int32_t mcuColumn, int32_t mcuRow) {
  return writeSmoothed<false, SmoothingMode::kHorizontal>(p, mcuColumn, mcuRow);
}
int32_t writeMcuSmoothedYccToBgr422(JPEG_PROPERTIES* p, int32_t mcuColumn, int32_t mcuRow) {
  return writeSmoothed<true, SmoothingMode::kHorizontal>(p, mcuColumn, mcuRow);
}
