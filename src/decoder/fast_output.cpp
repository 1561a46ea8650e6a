// Specialised per-MCU output routines.
//
// Every routine: place the MCU (placeMcu), convert the whole MCU with one kernel
// call, store the visible rectangle. Pixel (i, j) of the MCU goes to
// corner + j * line step + i * bytes per pixel; with a negative line step that
// walks upward through memory, which is exactly the bottom-up order, so no row
// reversal pass is needed.
#include "decoder/fast_output.h"

#include <emmintrin.h>

#include <cstring>

#include "decoder/mcu_placement.h"
#include "decoder_color/interleave_mcu.h"
#include "decoder_color/pack_ycbycr_mcu.h"
#include "decoder_color/ycc_to_rgb_mcu.h"
#include "decoder_color/ycck_to_cmyk_mcu.h"

namespace {

using CONVERTER = PRIMITIVE_STATUS (*)(MCU_PLANES, uint8_t*, int32_t);
// A converter's vector body, for planes already known to be valid and aligned.
using DIRECT_CONVERTER = void (*)(const int16_t*, const int16_t*, const int16_t*, uint8_t*,
                                 int32_t);

// Four 1x1 components to 4-byte pixels (sample + 128, clamped): 8x8, any pitch.
// The MCU buffer keeps every block 16-byte aligned, but nothing here needs it.
PRIMITIVE_STATUS interleaveFour444(MCU_PLANES planes, uint8_t* destination, int32_t pitch) {
  const __m128i shift = _mm_set1_epi16(128);
  for (int32_t row = 0; row < 8; ++row) {
    __m128i c[4];
    for (int i = 0; i < 4; ++i) {
      c[i] = _mm_adds_epi16(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(planes[i] + 8 * row)), shift);
    }
    const __m128i c01 = _mm_packus_epi16(c[0], c[1]);  // c0 x8, c1 x8
    const __m128i c23 = _mm_packus_epi16(c[2], c[3]);
    const __m128i p01 = _mm_unpacklo_epi8(c01, _mm_unpackhi_epi64(c01, c01));
    const __m128i p23 = _mm_unpacklo_epi8(c23, _mm_unpackhi_epi64(c23, c23));
    uint8_t* dst = destination + static_cast<ptrdiff_t>(row) * pitch;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_unpacklo_epi16(p01, p23));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16), _mm_unpackhi_epi16(p01, p23));
  }
  return PRIMITIVE_STATUS_OK;
}

// Copies the visible rectangle of a tile into the caller's pixels. kUnit is the
// tile's bytes per pixel, kPixel the caller's: equal, or 3 into 4 with the fourth
// byte 255.
template <int32_t kUnit, int32_t kPixel>
void storeVisible(JPEG_PROPERTIES* p, ptrdiff_t corner, const MCU_CLIP_RECT& clip,
                  const uint8_t* tile, int32_t pitch) {
  const int32_t step = p->pixel_line_step;
  const int32_t w = clip.x1 - clip.x0;
  for (int32_t j = clip.y0; j < clip.y1; ++j) {
    uint8_t* dst = p->pixel_buffer + mcuPixelOffset(corner, clip.x0, j, step, kPixel);
    const uint8_t* src = tile + static_cast<ptrdiff_t>(j) * pitch + clip.x0 * kUnit;
    if constexpr (kUnit == kPixel) {
      std::memcpy(dst, src, static_cast<size_t>(w) * kUnit);
    } else {
      // Each pixel moves as one 4-byte word with its fourth byte forced to 255
      // (little-endian: the high byte). The word read for the row's last pixel
      // takes one byte past it, which still lies inside the tile's slack.
      static_assert(kUnit == 3 && kPixel == 4);
      for (int32_t i = 0; i < w; ++i) {
        uint32_t v;
        std::memcpy(&v, src + 3 * i, 4);
        v |= 0xFF000000u;
        std::memcpy(dst + 4 * i, &v, 4);
      }
    }
  }
}

// Converts one placed MCU with `convert` (destination, pitch), which writes
// kUnit bytes per pixel, and stores its visible rectangle as kPixel-byte pixels.
// A whole MCU whose pixels are the converter's own unit goes straight into the
// caller's rows (kAnyPitch: also upward through a bottom-up buffer, for
// converters that take a negative pitch); every other MCU goes through a tile.
template <MCU_SAMPLING kSampling, int32_t kUnit, int32_t kPixel, bool kAnyPitch, typename Convert>
inline void storeConverted(JPEG_PROPERTIES* p, ptrdiff_t corner, const MCU_CLIP_RECT& clip,
                           Convert convert) {
  constexpr int32_t kW = mcuSamplingWidth(kSampling);
  constexpr int32_t kH = mcuSamplingHeight(kSampling);
  constexpr int32_t kPitch = kW * kUnit;
  const int32_t step = p->pixel_line_step;
  if (kUnit == kPixel && (step > 0 || (kAnyPitch && step < 0)) && clip.x0 == 0 && clip.y0 == 0 &&
      clip.x1 == kW && clip.y1 == kH) {
    convert(p->pixel_buffer + corner, step);
    return;
  }
  // The tile is 32-byte aligned by hand (the stack alignment of some targets
  // stops at 16).
  alignas(16) uint8_t raw[static_cast<size_t>(kH * kPitch) + 32];
  uint8_t* tile = raw + ((32u - (reinterpret_cast<uintptr_t>(raw) & 31u)) & 31u);
  convert(tile, kPitch);
  storeVisible<kUnit, kPixel>(p, corner, clip, tile, kPitch);
}

// The shared body. kUnit: bytes per pixel of what the converter writes; kPixel:
// bytes per caller pixel.
// kDirect, where given, is a vector body with kConvert's bytes writing kDirectUnit
// bytes per pixel: the decoder's MCU buffer keeps every block 16-byte aligned, so
// once that is seen the per-call checks of the general entry can be skipped (same
// arithmetic, same bytes), and a body writing the caller's own pixel size needs
// no widening copy.
template <MCU_SAMPLING kSampling, int32_t kUnit, int32_t kPixel, CONVERTER kConvert,
          bool kHasDirect = false, DIRECT_CONVERTER kDirect = nullptr, int32_t kDirectUnit = kUnit>
int32_t writeMcuConverted(JPEG_PROPERTIES* p, int32_t mcuColumn, int32_t mcuRow) {
  constexpr int32_t kW = mcuSamplingWidth(kSampling);
  constexpr int32_t kH = mcuSamplingHeight(kSampling);
  ptrdiff_t corner = 0;
  MCU_CLIP_RECT clip;
  if (placeMcu(p, kW, kH, mcuColumn, mcuRow, kPixel, &corner, &clip) != 0) return MCU_ROUTINE_OUTSIDE_REGION;
  if (clipIsEmpty(clip)) return MCU_ROUTINE_DONE;

  const int16_t* base = p->mcu_blocks;
  const int32_t* offsets = mcuPlaneOffsets(kSampling);
  const int16_t* planes[4] = {base + offsets[0], base + offsets[1], base + offsets[2],
                              base + offsets[3]};
  if constexpr (kHasDirect) {
    // Plane offsets are whole blocks, so an aligned base aligns every plane.
    if (base != nullptr && isAligned16(base)) {
      storeConverted<kSampling, kDirectUnit, kPixel, true>(
          p, corner, clip, [&](uint8_t* destination, int32_t pitch) {
            kDirect(planes[0], planes[1], planes[2], destination, pitch);
          });
      return 0;
    }
  }
  storeConverted<kSampling, kUnit, kPixel, false>(
      p, corner, clip,
      [&](uint8_t* destination, int32_t pitch) { kConvert(planes, destination, pitch); });
  return 0;
}

// Grey to 3-byte pixels: the level-shifted sample in all three bytes (what the
// generic channel writer stores) is the interleave of the one block with itself.
PRIMITIVE_STATUS interleaveGreyThrice(MCU_PLANES planes, uint8_t* destination, int32_t pitch) {
  if (planes == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  const int16_t* grey[3] = {planes[0], planes[0], planes[0]};
  return interleaveMcu444(grey, destination, pitch);
}
void repeatGrey(const int16_t* grey, const int16_t*, const int16_t*, uint8_t* destination,
                int32_t pitch) {
  repeatMcu444Simd(grey, destination, pitch);
}

}  // namespace

int32_t writeMcuGrayToThree(JPEG_PROPERTIES* p, int32_t c, int32_t r) {
  return writeMcuConverted<MCU_SAMPLING::k444, 3, 3, interleaveGreyThrice, true, repeatGrey>(p, c, r);
}
int32_t writeMcuYccToRgb444(JPEG_PROPERTIES* p, int32_t c, int32_t r) {
  return writeMcuConverted<MCU_SAMPLING::k444, 3, 3, yccToRgbMcu444, true, yccToRgbMcu444Simd>(
      p, c, r);
}
int32_t writeMcuYccToBgr444(JPEG_PROPERTIES* p, int32_t c, int32_t r) {
  return writeMcuConverted<MCU_SAMPLING::k444, 3, 3, yccToBgrMcu444, true, yccToBgrMcu444Simd>(
      p, c, r);
}
int32_t writeMcuYccToRgb420(JPEG_PROPERTIES* p, int32_t c, int32_t r) {
  return writeMcuConverted<MCU_SAMPLING::k420, 3, 3, yccToRgbMcu420, true, yccToRgbMcu420Simd>(
      p, c, r);
}
int32_t writeMcuYccToBgr420(JPEG_PROPERTIES* p, int32_t c, int32_t r) {
  return writeMcuConverted<MCU_SAMPLING::k420, 3, 3, yccToBgrMcu420, true, yccToBgrMcu420Simd>(
      p, c, r);
}
int32_t writeMcuYccToRgb422(JPEG_PROPERTIES* p, int32_t c, int32_t r) {
  return writeMcuConverted<MCU_SAMPLING::k422, 3, 3, yccToRgbMcu422, true, yccToRgbMcu422Simd>(
      p, c, r);
}
int32_t writeMcuYccToBgr422(JPEG_PROPERTIES* p, int32_t c, int32_t r) {
  return writeMcuConverted<MCU_SAMPLING::k422, 3, 3, yccToBgrMcu422, true, yccToBgrMcu422Simd>(
      p, c, r);
}
int32_t writeMcuYccToRgba444(JPEG_PROPERTIES* p, int32_t c, int32_t r) {
  return writeMcuConverted<MCU_SAMPLING::k444, 3, 4, yccToRgbMcu444, true, yccToRgbxMcu444Simd, 4>(
      p, c, r);
}
int32_t writeMcuYccToRgba420(JPEG_PROPERTIES* p, int32_t c, int32_t r) {
  return writeMcuConverted<MCU_SAMPLING::k420, 3, 4, yccToRgbMcu420, true, yccToRgbxMcu420Simd, 4>(
      p, c, r);
}
int32_t writeMcuYccToRgba422(JPEG_PROPERTIES* p, int32_t c, int32_t r) {
  return writeMcuConverted<MCU_SAMPLING::k422, 3, 4, yccToRgbMcu422, true, yccToRgbxMcu422Simd, 4>(
      p, c, r);
}
int32_t writeMcuYcckToCmyk444(JPEG_PROPERTIES* p, int32_t c, int32_t r) {
  return writeMcuConverted<MCU_SAMPLING::k444, 4, 4, ycckToCmykMcu444>(p, c, r);
}
int32_t writeMcuYcckToCmyk420(JPEG_PROPERTIES* p, int32_t c, int32_t r) {
  return writeMcuConverted<MCU_SAMPLING::k420, 4, 4, ycckToCmykMcu420>(p, c, r);
}
int32_t writeMcuYcckToCmyk422(JPEG_PROPERTIES* p, int32_t c, int32_t r) {
  return writeMcuConverted<MCU_SAMPLING::k422, 4, 4, ycckToCmykMcu422>(p, c, r);
}
int32_t writeMcuThreeChannelsAlpha444(JPEG_PROPERTIES* p, int32_t c, int32_t r) {
  return writeMcuConverted<MCU_SAMPLING::k444, 3, 4, interleaveMcu444>(p, c, r);
}
int32_t writeMcuFourChannels444(JPEG_PROPERTIES* p, int32_t c, int32_t r) {
  return writeMcuConverted<MCU_SAMPLING::k444, 4, 4, interleaveFour444>(p, c, r);
}
int32_t writeMcuThreeChannels444(JPEG_PROPERTIES* p, int32_t c, int32_t r) {
  return writeMcuConverted<MCU_SAMPLING::k444, 3, 3, interleaveMcu444>(p, c, r);
}
int32_t writeMcuThreeChannels420(JPEG_PROPERTIES* p, int32_t c, int32_t r) {
  return writeMcuConverted<MCU_SAMPLING::k420, 3, 3, interleaveMcu420>(p, c, r);
}
int32_t writeMcuThreeChannels422(JPEG_PROPERTIES* p, int32_t c, int32_t r) {
  return writeMcuConverted<MCU_SAMPLING::k422, 3, 3, interleaveMcu422>(p, c, r);
}
int32_t writeMcuYcbycr422(JPEG_PROPERTIES* p, int32_t c, int32_t r) {
  return writeMcuConverted<MCU_SAMPLING::k422, 2, 2, packMcu422ToYcbycr>(p, c, r);
}

// Grey needs no tile: each visible row of block 0 is level-shifted straight into
// the caller's row. Destination and row order both follow the line step.
int32_t writeMcuGray(JPEG_PROPERTIES* p, int32_t mcuColumn, int32_t mcuRow) {
  ptrdiff_t corner = 0;
  MCU_CLIP_RECT clip;
  if (placeMcu(p, 8, 8, mcuColumn, mcuRow, 1, &corner, &clip) != 0) return MCU_ROUTINE_OUTSIDE_REGION;
  if (clipIsEmpty(clip)) return MCU_ROUTINE_DONE;
  const int16_t* block = p->mcu_blocks;
  const int32_t step = p->pixel_line_step;
  const int32_t w = clip.x1 - clip.x0;
  const __m128i shift = _mm_set1_epi16(128);
  if (w == 8 && clip.y0 == 0 && clip.y1 == 8) {
    // A whole MCU: two rows per pack, no clipping arithmetic per row.
    uint8_t* dst = p->pixel_buffer + corner;
    const ptrdiff_t pitch = step;
    for (int32_t j = 0; j < 8; j += 2, dst += 2 * pitch) {
      const __m128i r0 = _mm_adds_epi16(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * j)), shift);
      const __m128i r1 = _mm_adds_epi16(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * j + 8)), shift);
      const __m128i both = _mm_packus_epi16(r0, r1);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), both);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + pitch), _mm_unpackhi_epi64(both, both));
    }
    return 0;
  }
  for (int32_t j = clip.y0; j < clip.y1; ++j) {
    uint8_t* dst = p->pixel_buffer + mcuPixelOffset(corner, clip.x0, j, step, 1);
    const int16_t* src = block + 8 * j + clip.x0;
    if (w == 8) {
      const __m128i v = _mm_adds_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src)), shift);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(v, v));
    } else {
      for (int32_t i = 0; i < w; ++i) {
        const int32_t v = src[i] + 128;
        dst[i] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
      }
    }
  }
  return 0;
}
