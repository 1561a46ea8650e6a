#include "decoder/smoothed_ycc_output.h"

#include <cstring>

#include <emmintrin.h>

#include "codec/frame_grid.h"
#include "codec/mcu_buffer.h"
#include "codec/mcu_routine_code.h"
#include "decoder/mcu_placement.h"
#include "decoder/smooth_filter_rows.h"
#include "decoder/smooth_filter.h"
#include "decoder/upsampled_output.h"
#include "decoder/ycc_in_place_terms.h"

namespace {

// Whether the MCU in the ring slot is what the fused path reads: Y's blocks,
// then one Cb and one Cr block, of a YCbCr image sampled 2x2 (two-way) or 2x1
// (horizontal), 1x1, 1x1, with the ring's neighbours in place.
bool fusedPathHolds(const JPEG_PROPERTIES* p, SMOOTHING_MODE mode) {
  const FRAME_HEADER& frame = p->frame;
  // The smoothing mode (smoothingMode at full scale) follows from the factors.
  const int32_t lumaV = mode == SMOOTHING_MODE::kTwoWay ? 2 : 1;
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

// The ring, when the fused path writes the read in progress; null when the
// generic smoothed stores do. Settled once per scan decode: what it depends on
// stays as it is during a call, and every scan decode that smooths clears the
// answer first (ensureSmoothRing).
SMOOTH_RING* fusedRing(JPEG_PROPERTIES* p, SMOOTHING_MODE mode) {
  SMOOTH_RING* ring = p->smooth_ring;
  if (ring == nullptr) return nullptr;
  if (ring->fused_output == 0) ring->fused_output = fusedPathHolds(p, mode) ? 1 : -1;
  return ring->fused_output == 1 ? ring : nullptr;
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
// side by side, chroma (clamped to bytes, as words) from the filters' even and
// odd columns. The luma samples are clamped by the signed pack and take their
// 128 by flipping the top bit of each byte: the bytes of the unsigned pack of
// the samples plus 128.
template <bool kBgr>
inline void convertRow(const int16_t* lumaLeft, const int16_t* lumaRight, __m128i cbEven,
                       __m128i cbOdd, __m128i crEven, __m128i crOdd, uint8_t* out) {
  const __m128i luma = _mm_xor_si128(
      _mm_packs_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lumaLeft)),
                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(lumaRight))),
      _mm_set1_epi8(static_cast<char>(0x80)));
  const __m128i yEven = _mm_and_si128(luma, _mm_set1_epi16(0x00FF));
  const __m128i yOdd = _mm_srli_epi16(luma, 8);
  // Channel by channel, each packed as soon as both halves are there.
  const __m128i crEvenOffset = yccCrOffset(crEven);
  const __m128i crOddOffset = yccCrOffset(crOdd);
  const __m128i r = _mm_packus_epi16(_mm_add_epi16(yEven, yccRedTerm(crEvenOffset)),
                                     _mm_add_epi16(yOdd, yccRedTerm(crOddOffset)));
  const __m128i cbEvenBlue = yccCbBlue(cbEven);
  const __m128i cbOddBlue = yccCbBlue(cbOdd);
  const __m128i b = _mm_packus_epi16(_mm_add_epi16(yEven, yccBlueTerm(cbEvenBlue)),
                                     _mm_add_epi16(yOdd, yccBlueTerm(cbOddBlue)));
  const __m128i g = _mm_packus_epi16(_mm_add_epi16(yEven, yccGreenTerm(cbEvenBlue, crEvenOffset)),
                                     _mm_add_epi16(yOdd, yccGreenTerm(cbOddBlue, crOddOffset)));
  if constexpr (kBgr) {
    storeSixteenPixels(b, g, r, out);
  } else {
    storeSixteenPixels(r, g, b, out);
  }
}

// Writes the rows of the 16 x height band of pixels whose top-left pixel is
// output pixel (x, y) that show: writeRow(j, out) gives row j's 48 bytes at
// `out`; writeWhole(out, step), when the whole band shows, all its rows from
// `out` on, `step` bytes apart.
template <typename WriteRow, typename WriteWhole>
int32_t writeRows(JPEG_PROPERTIES* p, int64_t x, int64_t y, int32_t height, WriteRow writeRow,
                  WriteWhole writeWhole) {
  ptrdiff_t corner = 0;
  MCU_CLIP_RECT clip;
  if (placeRectangleAtScale(p, 1, x, y, 16, height, 3, &corner, &clip) != 0) {
    return MCU_ROUTINE_OUTSIDE_REGION;
  }
  if (clipIsEmpty(clip)) return MCU_ROUTINE_DONE;
  const ptrdiff_t step = p->pixel_line_step;
  uint8_t* out = p->pixel_buffer + mcuPixelOffset(corner, 0, clip.y0, static_cast<int32_t>(step), 3);
  if (clip.x0 == 0 && clip.x1 == 16) {
    // Whole rows straight into the caller's pixels.
    if (clip.y0 == 0 && clip.y1 == height) {
      writeWhole(out, step);
      return MCU_ROUTINE_DONE;
    }
    for (int32_t j = clip.y0; j < clip.y1; ++j, out += step) writeRow(j, out);
    return MCU_ROUTINE_DONE;
  }
  alignas(16) uint8_t partial[48];
  for (int32_t j = clip.y0; j < clip.y1; ++j, out += step) {
    writeRow(j, partial);
    std::memcpy(out + 3 * clip.x0, partial + 3 * clip.x0, static_cast<size_t>(3 * (clip.x1 - clip.x0)));
  }
  return MCU_ROUTINE_DONE;
}

// Horizontal smoothing: one output row from row `cb` of the Cb block (Cr's
// row 64 samples on) and the same rows of the left and right neighbours' Cb
// blocks, with the luma row at `luma` (the right block's 64 samples on).
template <bool kBgr>
inline void writeHorizontalRow(const int16_t* cb, const int16_t* left, const int16_t* right,
                                          const int16_t* luma, uint8_t* out) {
  __m128i cbEven, cbOdd, crEven, crOdd;
  horizontalRow(cb, left, right, 0, &cbEven, &cbOdd);
  horizontalRow(cb + 64, left + 64, right + 64, 0, &crEven, &crOdd);
  clampToByteWords(&cbEven, &cbOdd);
  clampToByteWords(&crEven, &crOdd);
  convertRow<kBgr>(luma, luma + 64, cbEven, cbOdd, crEven, crOdd, out);
}

// 4:2:2: the MCU in `p->mcu_blocks` (the ring slot), its neighbours in the ring.
template <bool kBgr>
int32_t writeSmoothed422(JPEG_PROPERTIES* p, int32_t mcuColumn, int32_t mcuRow) {
  const SMOOTH_RING* ring = fusedRing(p, SMOOTHING_MODE::kHorizontal);
  if (ring == nullptr) return writeMcuUpsampledConverted(p, mcuColumn, mcuRow);
  const int16_t* const luma = p->mcu_blocks;
  // The Cb blocks of the MCU and of its neighbours (Cr follows each).
  constexpr int32_t kSlotSamples = 64 * 4;
  const SMOOTH_NEIGHBOURS neighbours =
      ringNeighbours(ring, SMOOTHING_MODE::kHorizontal, mcuColumn, kSlotSamples, 128);
  const int16_t* const cb = luma + 128;
  return writeRows(p, int64_t{mcuColumn} * 16, int64_t{mcuRow} * 8, 8,
                   [&](int32_t y, uint8_t* out) {
                     const int32_t at = 8 * y;
                     writeHorizontalRow<kBgr>(cb + at, neighbours.left + at, neighbours.right + at, luma + at, out);
                   },
                   [&](uint8_t* out, ptrdiff_t step) {
                     for (int32_t y = 0; y < 64; y += 8, out += step) {
                       writeHorizontalRow<kBgr>(cb + y, neighbours.left + y, neighbours.right + y, luma + y, out);
                     }
                   });
}

// Two-way: one output row from the sums of its chroma row (`middle`) and of
// the chroma row above or below it (`far`). Not inlined: on its own the row's
// work fits the registers.
template <bool kBgr>
[[gnu::noinline]] void writeTwoWayRow(const TWO_WAY_CHROMA_SUMS* middle, const TWO_WAY_CHROMA_SUMS* far,
                                      const int16_t* lumaLeft, const int16_t* lumaRight, uint8_t* out) {
  __m128i cbEven, cbOdd, crEven, crOdd;
  twoWayColumnsRow(middle->cb, far->cb, &cbEven, &cbOdd);
  twoWayColumnsRow(middle->cr, far->cr, &crEven, &crOdd);
  convertRow<kBgr>(lumaLeft, lumaRight, cbEven, cbOdd, crEven, crOdd, out);
}

// The horizontal sums of one chroma row of both chroma components: `row` in
// the slot at `mid`, its left and right neighbours' same row at `left` and
// `right` (each slot four luma blocks, Cb, Cr).
inline TWO_WAY_CHROMA_SUMS chromaRowSums(const int16_t* mid, const int16_t* left, const int16_t* right,
                                         int32_t row) {
  constexpr int32_t kCb = 64 * 4, kCr = 64 * 5;
  const int32_t at = 8 * row;
  return {twoWayColumnSums(mid + kCb + at, left + kCb + at + 7, right + kCb + at),
          twoWayColumnSums(mid + kCr + at, left + kCr + at + 7, right + kCr + at)};
}

// Two-way: MCU `mid` with its neighbours (see writeSmoothedTwoWayMcu).
// sums[1..8]: the MCU's chroma rows; `above` stands for the chroma row above
// them: the MCU above's last (from the carry), or at the image's top the MCU's
// own first. Output row y of the MCU weighs chroma row y / 2 against the row
// above it for even y, below it for odd y; row -1, the MCU above's last, weighs
// the row above against the MCU's first.
template <bool kBgr>
void writeTwoWayMcu(JPEG_PROPERTIES* p, const int16_t* left, const int16_t* mid, const int16_t* right,
                    SMOOTHED_CARRY* carry, int32_t column, int32_t row, bool top, bool write, bool writeAbove) {
  TWO_WAY_CHROMA_SUMS sums[9];
  for (int32_t y = 0; y < 8; ++y) sums[1 + y] = chromaRowSums(mid, left, right, y);
  if (write || writeAbove) {
    const TWO_WAY_CHROMA_SUMS* above = top ? &sums[1] : &carry->chroma;
    const auto sumsOf = [&](int32_t i) { return i == 0 ? above : &sums[i]; };
    // Output rows 16 row - 1 (the MCU above's last) to 16 row + 14 as one band.
    const int32_t first = writeAbove ? -1 : 0;
    const int32_t end = write ? 15 : 0;
    writeRows(p, int64_t{column} * 16, int64_t{row} * 16 + first, end - first,
              [&](int32_t j, uint8_t* out) {
                const int32_t y = j + first;
                if (y < 0) {
                  writeTwoWayRow<kBgr>(above, &sums[1], carry->luma, carry->luma + 8, out);
                  return;
                }
                const int32_t middle = 1 + (y >> 1);
                const int32_t far = (y & 1) != 0 ? middle + 1 : middle - 1;
                const int16_t* lumaLeft = mid + 128 * (y >> 3) + 8 * (y & 7);
                writeTwoWayRow<kBgr>(sumsOf(middle), sumsOf(far), lumaLeft, lumaLeft + 64, out);
              },
              [&](uint8_t* out, ptrdiff_t step) {
                if (first < 0) {
                  writeTwoWayRow<kBgr>(above, &sums[1], carry->luma, carry->luma + 8, out);
                  out += step;
                }
                if (end == 0) return;
                // Rows 2c and 2c + 1 from chroma row c, for c = 0..6; then row 14.
                writeTwoWayRow<kBgr>(&sums[1], above, mid, mid + 64, out);
                writeTwoWayRow<kBgr>(&sums[1], &sums[2], mid + 8, mid + 72, out + step);
                out += 2 * step;
                const TWO_WAY_CHROMA_SUMS* c = &sums[1];
                const int16_t* lumaLeft = mid + 16;
                for (int32_t k = 1; k < 7; ++k) {
                  writeTwoWayRow<kBgr>(c + 1, c, lumaLeft, lumaLeft + 64, out);
                  writeTwoWayRow<kBgr>(c + 1, c + 2, lumaLeft + 8, lumaLeft + 72, out + step);
                  ++c;
                  lumaLeft += k == 3 ? 128 - 48 : 16;  // on to the lower luma blocks after row 7
                  out += 2 * step;
                }
                writeTwoWayRow<kBgr>(c + 1, c, lumaLeft, lumaLeft + 64, out);
              });
  }
  carry->chroma = sums[8];
  std::memcpy(carry->luma, mid + 128 + 56, 16);
  std::memcpy(carry->luma + 8, mid + 192 + 56, 16);
}

template <bool kBgr>
void writeTwoWayLastRow(JPEG_PROPERTIES* p, const SMOOTHED_CARRY* carry, int32_t column, int32_t row) {
  // The row below the image's last chroma row is that row itself.
  const auto writeRow = [&](uint8_t* out) {
    writeTwoWayRow<kBgr>(&carry->chroma, &carry->chroma, carry->luma, carry->luma + 8, out);
  };
  writeRows(p, int64_t{column} * 16, int64_t{row} * 16 + 15, 1, [&](int32_t, uint8_t* out) { writeRow(out); },
            [&](uint8_t* out, ptrdiff_t) { writeRow(out); });
}

}  // namespace

bool fusedTwoWayOutput(const JPEG_PROPERTIES* p) {
  const CODER_WORKSPACE* workspace = p->stream.workspace;
  if (workspace == nullptr) return false;
  const MCU_ROUTINE routine = workspace->decoder_mcu_routine;
  if (routine != writeMcuSmoothedYccToRgb420 && routine != writeMcuSmoothedYccToBgr420) return false;
  return fusedPathHolds(p, SMOOTHING_MODE::kTwoWay);
}

void writeSmoothedTwoWayMcu(JPEG_PROPERTIES* p, const int16_t* left, const int16_t* mid, const int16_t* right,
                            SMOOTHED_CARRY* carry, int32_t column, int32_t row, bool top, bool write,
                            bool writeAbove) {
  if (p->pixel_color == RMX_COLOR_BGR) {
    writeTwoWayMcu<true>(p, left, mid, right, carry, column, row, top, write, writeAbove);
  } else {
    writeTwoWayMcu<false>(p, left, mid, right, carry, column, row, top, write, writeAbove);
  }
}

void writeSmoothedTwoWayLastRow(JPEG_PROPERTIES* p, const SMOOTHED_CARRY* carry, int32_t column, int32_t row) {
  if (p->pixel_color == RMX_COLOR_BGR) {
    writeTwoWayLastRow<true>(p, carry, column, row);
  } else {
    writeTwoWayLastRow<false>(p, carry, column, row);
  }
}

// Reached only where the compact ring does not serve the read (the frame or
// scan is not what the fused output reads): the generic smoothed stores.
int32_t writeMcuSmoothedYccToRgb420(JPEG_PROPERTIES* p, int32_t mcuColumn, int32_t mcuRow) {
  return writeMcuUpsampledConverted(p, mcuColumn, mcuRow);
}
int32_t writeMcuSmoothedYccToBgr420(JPEG_PROPERTIES* p, int32_t mcuColumn, int32_t mcuRow) {
  return writeMcuUpsampledConverted(p, mcuColumn, mcuRow);
}
int32_t writeMcuSmoothedYccToRgb422(JPEG_PROPERTIES* p, int32_t mcuColumn, int32_t mcuRow) {
  return writeSmoothed422<false>(p, mcuColumn, mcuRow);
}
int32_t writeMcuSmoothedYccToBgr422(JPEG_PROPERTIES* p, int32_t mcuColumn, int32_t mcuRow) {
  return writeSmoothed422<true>(p, mcuColumn, mcuRow);
}
