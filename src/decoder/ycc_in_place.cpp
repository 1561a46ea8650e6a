#include "decoder/ycc_in_place.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include <emmintrin.h>

#include "codec/mcu_buffer.h"
#include "decoder/mcu_placement.h"
#include "decoder/ycc_in_place_terms.h"

namespace {

inline uint8_t clampByte(int32_t v) {
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// How the converted colour is written back into one pixel.
enum class WRITE_BACK { kNone, kRgb, kBgr, kInvertedRgb, kRgbKeepFourth, kRgbOpaqueFourth };

WRITE_BACK chooseWriteBack(const JPEG_PROPERTIES* p, bool wholeImage) {
  // Fewer than three bytes per pixel hold no Y, Cb, Cr triple: reading one would
  // reach into the next pixel (or past the row), so such pixels are left alone.
  if (p->pixel_channels < 3) return WRITE_BACK::kNone;
  if (p->pixel_channels == 3) return p->pixel_color == RMX_COLOR_BGR ? WRITE_BACK::kBgr : WRITE_BACK::kRgb;
  if (p->jpeg_color == RMX_COLOR_YCCK) return WRITE_BACK::kInvertedRgb;
  if (p->jpeg_color == RMX_COLOR_YCBCR) {
    return wholeImage ? WRITE_BACK::kRgbOpaqueFourth : WRITE_BACK::kRgbKeepFourth;
  }
  return WRITE_BACK::kNone;
}

inline void convertPixel(uint8_t* px, WRITE_BACK mode) {
  uint8_t rgb[3];
  yccToRgbPixel(px[0], px[1], px[2], rgb);
  switch (mode) {
    case WRITE_BACK::kRgb:
    case WRITE_BACK::kRgbKeepFourth:
      px[0] = rgb[0];
      px[1] = rgb[1];
      px[2] = rgb[2];
      break;
    case WRITE_BACK::kRgbOpaqueFourth:
      px[0] = rgb[0];
      px[1] = rgb[1];
      px[2] = rgb[2];
      px[3] = 255;
      break;
    case WRITE_BACK::kBgr:
      px[0] = rgb[2];
      px[1] = rgb[1];
      px[2] = rgb[0];
      break;
    case WRITE_BACK::kInvertedRgb:
      px[0] = static_cast<uint8_t>(255 - rgb[0]);
      px[1] = static_cast<uint8_t>(255 - rgb[1]);
      px[2] = static_cast<uint8_t>(255 - rgb[2]);
      break;
    case WRITE_BACK::kNone:
      break;
  }
}

int32_t convertPlacedMcu(JPEG_PROPERTIES* p, int32_t width, int32_t height, int32_t column,
                         int32_t row) {
  ptrdiff_t corner = 0;
  MCU_CLIP_RECT clip;
  if (placeMcu(p, width, height, column, row, 0, &corner, &clip) != 0) return MCU_ROUTINE_OUTSIDE_REGION;
  const WRITE_BACK mode = chooseWriteBack(p, false);
  if (mode == WRITE_BACK::kNone || clipIsEmpty(clip)) return 0;
  const int32_t bpp = p->pixel_channels;
  for (int32_t y = clip.y0; y < clip.y1; ++y) {
    uint8_t* px = p->pixel_buffer + mcuPixelOffset(corner, clip.x0, y, p->pixel_line_step, bpp);
    for (int32_t i = 0; i < clip.x1 - clip.x0; ++i) convertPixel(px + static_cast<ptrdiff_t>(i) * bpp, mode);
  }
  return 0;
}

}  // namespace

void yccToRgbPixel(int32_t y, int32_t cb, int32_t cr, uint8_t rgb[3]) {
  // The chroma bytes enter unshifted; the constant terms fold in their level
  // shift of 128 and no half unit is added before the (arithmetic) shift.
  rgb[0] = clampByte(y + ((91881 * cr - 11760828) >> 16));
  rgb[1] = clampByte(y + ((8877496 - 22554 * cb - 46802 * cr) >> 16));
  rgb[2] = clampByte(y + ((116130 * cb - 14864613) >> 16));
}

int32_t convertMcuYccToRgbInPlace(JPEG_PROPERTIES* p, BYTE_STREAM*, int32_t mcuColumn,
                                  int32_t mcuRow) {
  return convertPlacedMcu(p, 8 * p->frame.max_h_sampling, 8 * p->frame.max_v_sampling, mcuColumn,
                          mcuRow);
}

int32_t convertScaledMcuYccToRgbInPlace(JPEG_PROPERTIES* p, BYTE_STREAM*, int32_t mcuColumn,
                                        int32_t mcuRow, int32_t blockEdge) {
  return convertPlacedMcu(p, blockEdge * p->frame.max_h_sampling,
                          blockEdge * p->frame.max_v_sampling, mcuColumn, mcuRow);
}

void convertImageYccToRgbInPlace(JPEG_PROPERTIES* p) {
  const int32_t pc = p->pixel_color;
  if (!(pc == RMX_COLOR_RGB || pc == RMX_COLOR_BGR || pc == RMX_COLOR_CMYK)) return;
  if (p->color_conversion == 0) return;
  const WRITE_BACK mode = chooseWriteBack(p, true);
  if (mode == WRITE_BACK::kNone) return;

  // The part of the output that the scans filled: the region when one is in
  // force (clamped to the image by the scan dispatch), else the whole image; in
  // both cases no larger than the caller's buffer, so rows and columns the
  // decoder never wrote (or that lie outside the buffer) are left alone.
  const bool region = p->roi_left != 0 || p->roi_right != 0 || p->roi_top != 0 || p->roi_bottom != 0;
  // A reduced read filled the reduced image only.
  const int32_t scale = readScale(p->io_mode);
  int64_t rows = region ? static_cast<int64_t>(p->roi_bottom) - p->roi_top
                        : scaledImageSize(p->jpeg_height, scale);
  int64_t columns = region ? static_cast<int64_t>(p->roi_right) - p->roi_left
                           : scaledImageSize(p->jpeg_width, scale);
  const int64_t bufferRows = p->pixel_height < 0 ? -static_cast<int64_t>(p->pixel_height) : p->pixel_height;
  rows = std::min(rows, bufferRows);
  columns = std::min<int64_t>(columns, p->pixel_width);
  if (rows <= 0 || columns <= 0) return;

  const int32_t bpp = p->pixel_channels;
  for (int64_t r = rows - 1; r >= 0; --r) {
    uint8_t* px = p->pixel_buffer + static_cast<ptrdiff_t>(r) * p->pixel_line_step;
    for (int64_t x = 0; x < columns; ++x) convertPixel(px + static_cast<ptrdiff_t>(x) * bpp, mode);
  }
}

namespace {

// `n` (1..8) bytes in the low lanes: a short row's tail is read no further
// than its end (the bytes past it were never written).
inline __m128i loadSamples(const uint8_t* bytes, int32_t n) {
  if (n == 8) return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes));
  uint8_t tail[8] = {};
  std::memcpy(tail, bytes, static_cast<size_t>(n));
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(tail));
}

}  // namespace

void convertYccRowToRgb(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int32_t count,
                        uint8_t* out, bool bgr) {
  const __m128i zero = _mm_setzero_si128();
  for (int32_t i = 0; i < count; i += 8) {
    const int32_t n = count - i < 8 ? count - i : 8;
    const __m128i Y = _mm_unpacklo_epi8(loadSamples(y + i, n), zero);
    const __m128i Cb = _mm_unpacklo_epi8(loadSamples(cb + i, n), zero);
    const __m128i Cr = _mm_unpacklo_epi8(loadSamples(cr + i, n), zero);
    const YCC_TERMS t = yccInPlaceTerms(Cb, Cr);
    const __m128i r = _mm_add_epi16(t.r, Y);
    const __m128i g = _mm_add_epi16(t.g, Y);
    const __m128i bl = _mm_add_epi16(t.b, Y);

    // Each pixel as a 32-bit word first, second, third byte, 0, stored at a
    // 3-byte stride: every store's fourth byte is overwritten by the next pixel.
    const __m128i first = _mm_packus_epi16(bgr ? bl : r, zero);
    const __m128i last = _mm_packus_epi16(bgr ? r : bl, zero);
    const __m128i pairs = _mm_unpacklo_epi8(first, _mm_packus_epi16(g, zero));
    const __m128i tail = _mm_unpacklo_epi8(last, zero);
    alignas(16) uint32_t words[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(words), _mm_unpacklo_epi16(pairs, tail));
    _mm_store_si128(reinterpret_cast<__m128i*>(words + 4), _mm_unpackhi_epi16(pairs, tail));
    uint8_t* o = out + 3 * i;
    for (int32_t k = 0; k < n - 1; ++k) std::memcpy(o + 3 * k, &words[k], 4);
    std::memcpy(o + 3 * (n - 1), &words[n - 1], 3);
  }
}
