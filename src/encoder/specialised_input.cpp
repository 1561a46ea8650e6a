// Specialised per-MCU input routines.
#include "encoder/specialised_input.h"

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codec/mcu_buffer.h"
#include "codec/mcu_routine_code.h"
#include "encoder/edge_padding.h"
#include "encoder/mcu_input_area.h"
#include "encoder_color/cmyk_to_ycck_mcu.h"
#include "encoder_color/deinterleave_mcu.h"
#include "encoder_color/pixel_split.h"
#include "encoder_color/rgb_to_gray_mcu.h"
#include "encoder_color/rgb_to_ycc_mcu.h"
#include "encoder_color/unpack_ycbycr_mcu.h"
#include "primitives/level_shift.h"
#include "primitives/mirror.h"

namespace {

// Converts one MCU of pixels whose top row starts at `top`, rows `step` bytes
// apart (negative: going up in memory), into the MCU's blocks. Returns the
// kernel's status, which the routines drop (the MCU routine reports only
// whether the MCU was there).
using CONVERTER = PRIMITIVE_STATUS (*)(const uint8_t* top, ptrdiff_t step, int16_t* mcu);

template <auto kKernel, const int32_t* kOffsets>
PRIMITIVE_STATUS threePlanes(const uint8_t* top, ptrdiff_t step, int16_t* mcu) {
  kKernel(top, step, mcu + kOffsets[0], mcu + kOffsets[1], mcu + kOffsets[2]);
  return PRIMITIVE_STATUS_OK;
}

template <auto kKernel, const int32_t* kOffsets>
PRIMITIVE_STATUS fourPlanes(const uint8_t* top, ptrdiff_t step, int16_t* mcu) {
  kKernel(top, step, mcu + kOffsets[0], mcu + kOffsets[1], mcu + kOffsets[2], mcu + kOffsets[3]);
  return PRIMITIVE_STATUS_OK;
}

template <auto kKernel>
PRIMITIVE_STATUS onePlane(const uint8_t* top, ptrdiff_t step, int16_t* mcu) {
  kKernel(top, step, mcu);
  return PRIMITIVE_STATUS_OK;
}

// Four 1x1 components without conversion: byte k of each pixel less 128 into
// block k. Two 8-pixel rows (64 bytes) a pass, split into planes by four byte
// shuffles.
PRIMITIVE_STATUS fourChannels(const uint8_t* top, ptrdiff_t step, int16_t* mcu) {
  const __m128i shift = _mm_set1_epi16(128);
  for (int32_t row = 0; row < 8; row += 2, top += 2 * step) {
    const __m128i* first = reinterpret_cast<const __m128i*>(top);
    const __m128i* second = reinterpret_cast<const __m128i*>(top + step);
    __m128i c[4] = {_mm_loadu_si128(first), _mm_loadu_si128(first + 1), _mm_loadu_si128(second),
                    _mm_loadu_si128(second + 1)};
    pixel_split::evenOdd64(c[0], c[1], c[2], c[3]);
    pixel_split::shuffle64(c[0], c[1], c[2], c[3]);
    for (int32_t k = 0; k < 4; ++k) {
      pixel_split::store(mcu + 64 * k + 8 * row, _mm_sub_epi16(pixel_split::low16(c[k]), shift));
      pixel_split::store(mcu + 64 * k + 8 * row + 8, _mm_sub_epi16(pixel_split::high16(c[k]), shift));
    }
  }
  return PRIMITIVE_STATUS_OK;
}

// Grey: the level shift of the 8x8 bytes (top-down rows; bottom-up MCUs come
// through the tile).
PRIMITIVE_STATUS gray(const uint8_t* top, ptrdiff_t step, int16_t* mcu) {
  return levelShiftU8ToS16(top, static_cast<int32_t>(step), mcu, 16, makeRegionSize(8, 8));
}

PRIMITIVE_STATUS packed(const uint8_t* top, ptrdiff_t step, int16_t* mcu) {
  int16_t* const planes[3] = {mcu + kMcuPlaneOffsets422[0], mcu + kMcuPlaneOffsets422[1],
                              mcu + kMcuPlaneOffsets422[2]};
  unpackYcbycrToMcu422Simd(top, step, planes);
  return PRIMITIVE_STATUS_OK;
}

constexpr int32_t kPackedWidth = 16, kPackedHeight = 8;

// One routine's shape: MCU width and height in pixels, bytes per pixel (2 for
// packed Y Cb Y Cr), and whether its converter takes a negative step.
struct SHAPE {
  int32_t width, height, unit;
  bool any_step;
};

// The visible part of an MCU into the tile, completed to the whole MCU.
void gatherTile(const MCU_INPUT_AREA& area, const SHAPE& s, ptrdiff_t step, uint8_t* tile,
                int32_t pitch) {
  // An MCU past the caller's pixels (a JPEG larger than the pixel image) still
  // gets the nearest pixel: the area clamps its rows and columns to the last
  // visible ones.
  const int32_t w = area.visible_width > 0 ? area.visible_width : 1;
  const int32_t h = area.visible_height > 0 ? area.visible_height : 1;
  const uint8_t* top = area.rows[0] + area.columns[0];
  const REGION_SIZE visible = makeRegionSize(w, h);
  const REGION_SIZE padded = makeRegionSize(s.width, s.height);
  if (step > 0) {
    switch (s.unit) {
      case 1: copyAndPadC1(top, static_cast<int32_t>(step), visible, tile, pitch, s.width); return;
      case 3: copyAndPadC3(top, static_cast<int32_t>(step), visible, tile, pitch, padded); return;
      case 4: copyAndPadC4(top, static_cast<int32_t>(step), visible, tile, pitch, padded); return;
      default: break;
    }
  }
  // Bottom-up: the visible rows lie at top, top - |step|, ...; flipping them
  // from the lowest address puts the image's upper row first.
  const uint8_t* lowest = area.rows[h - 1] + area.columns[0];
  const int32_t up = static_cast<int32_t>(step > 0 ? step : -step);
  if (h == 1) {
    std::memcpy(tile, top, static_cast<size_t>(w * s.unit));
  } else if (s.unit == 3) {
    mirrorCopyC3(lowest, up, tile, pitch, visible, MIRROR_AXIS_FLIP_ROWS);
  } else {
    mirrorCopyC1(lowest, up, tile, pitch, makeRegionSize(w * s.unit, h), MIRROR_AXIS_FLIP_ROWS);
  }
  switch (s.unit) {
    case 1: padInPlaceC1(tile, pitch, visible, s.width); return;
    case 3: padInPlaceC3(tile, pitch, visible, padded); return;
    case 4: padInPlaceC4(tile, pitch, visible, padded); return;
    default: break;
  }
}

// Packed Y Cb Y Cr, completed by whole pixel pairs. The area's columns name the
// pixel each MCU column reads (the last visible one beyond the edge), its rows
// the image row each MCU row reads. A pixel's luma is its own byte; the chroma
// of a tile pair is that of the caller's pair holding its first pixel, and a
// caller's pair cut short by an odd width (Y0, Cb, no Cr) takes the Cr of the
// pair before it, or 128 (no colour) when there is none.
void gatherPacked(const MCU_INPUT_AREA& area, uint8_t* tile, int32_t pitch) {
  const ptrdiff_t last = area.columns[kPackedWidth - 1] / 2;  // last visible pixel, if reached
  for (int32_t y = 0; y < kPackedHeight; ++y) {
    const uint8_t* row = area.rows[y];
    uint8_t* out = tile + y * pitch;
    for (int32_t k = 0; k < kPackedWidth / 2; ++k) {
      const ptrdiff_t a = area.columns[2 * k] / 2, b = area.columns[2 * k + 1] / 2;
      const ptrdiff_t pair = a / 2;
      const bool whole = 2 * pair + 1 <= last || area.visible_width == kPackedWidth;
      out[4 * k] = row[2 * a];
      out[4 * k + 1] = row[4 * pair + 1];
      out[4 * k + 2] = row[2 * b];
      out[4 * k + 3] = whole ? row[4 * pair + 3] : (pair > 0 ? row[4 * pair - 1] : 128);
    }
  }
}

// How far ahead in its rows an interior MCU asks for the caller's pixels.
constexpr ptrdiff_t kPrefetchAhead = 512;

// An MCU reads a short piece of each of its 8 or 16 rows, rows far apart in
// memory: more streams at once than the hardware prefetchers follow well. So
// each interior MCU asks for the bytes some MCUs ahead in the same rows. The
// addresses are integers until the hint: past the buffer's end it is harmless.
template <int32_t kRows>
inline void prefetchAhead(const uint8_t* topLeft, ptrdiff_t step) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(topLeft) + kPrefetchAhead;
  for (int32_t y = 0; y < kRows; ++y) {
    _mm_prefetch(reinterpret_cast<const char*>(at + static_cast<uintptr_t>(step) * static_cast<uintptr_t>(y)),
                 _MM_HINT_T0);
  }
}

template <SHAPE kShape, CONVERTER kConvert>
int32_t readMcu(JPEG_PROPERTIES* p, int32_t column, int32_t row, int16_t* mcu) {
  const uint8_t* topLeft = nullptr;
  if ((kShape.any_step || p->pixel_line_step > 0) && mcu != nullptr &&
      locateInteriorMcu(p, column, row, kShape.width, kShape.height, kShape.unit, &topLeft)) {
    prefetchAhead<kShape.height>(topLeft, p->pixel_line_step);
    kConvert(topLeft, p->pixel_line_step, mcu);
    return MCU_ROUTINE_DONE;
  }
  MCU_INPUT_AREA area;
  const bool located = locateMcuInInput(p, column, row, kShape.width, kShape.height, kShape.unit, &area);
  if (!located || mcu == nullptr) return MCU_ROUTINE_OUTSIDE_REGION;
  const ptrdiff_t step = p->pixel_line_step;
  if (area.visible_width == kShape.width && area.visible_height == kShape.height &&
      (kShape.any_step || step > 0)) {
    kConvert(area.rows[0] + area.columns[0], step, mcu);
    return MCU_ROUTINE_DONE;
  }
  constexpr int32_t kPitch = kShape.width * kShape.unit;
  alignas(32) uint8_t tile[static_cast<size_t>(kPitch * kShape.height)];
  if constexpr (kShape.unit == 2) {
    gatherPacked(area, tile, kPitch);
  } else {
    gatherTile(area, kShape, step, tile, kPitch);
  }
  kConvert(tile, kPitch, mcu);
  return MCU_ROUTINE_DONE;
}

constexpr SHAPE k444Three{8, 8, 3, true}, k422Three{16, 8, 3, true}, k420Three{16, 16, 3, true};
constexpr SHAPE k444Four{8, 8, 4, true}, k422Four{16, 8, 4, true}, k420Four{16, 16, 4, true};
constexpr SHAPE kPacked{16, 8, 2, true}, kGray{8, 8, 1, false};

}  // namespace

int32_t readMcuRgbToYcc444(JPEG_PROPERTIES* p, int32_t c, int32_t r, int16_t* mcu) {
  return readMcu<k444Three, threePlanes<rgbToYccMcu444Simd, kMcuPlaneOffsets444>>(p, c, r, mcu);
}
int32_t readMcuBgrToYcc444(JPEG_PROPERTIES* p, int32_t c, int32_t r, int16_t* mcu) {
  return readMcu<k444Three, threePlanes<bgrToYccMcu444Simd, kMcuPlaneOffsets444>>(p, c, r, mcu);
}
int32_t readMcuRgbToYcc420(JPEG_PROPERTIES* p, int32_t c, int32_t r, int16_t* mcu) {
  return readMcu<k420Three, threePlanes<rgbToYccMcu420Simd, kMcuPlaneOffsets420>>(p, c, r, mcu);
}
int32_t readMcuBgrToYcc420(JPEG_PROPERTIES* p, int32_t c, int32_t r, int16_t* mcu) {
  return readMcu<k420Three, threePlanes<bgrToYccMcu420Simd, kMcuPlaneOffsets420>>(p, c, r, mcu);
}
int32_t readMcuRgbToYcc422(JPEG_PROPERTIES* p, int32_t c, int32_t r, int16_t* mcu) {
  return readMcu<k422Three, threePlanes<rgbToYccMcu422Simd, kMcuPlaneOffsets422>>(p, c, r, mcu);
}
int32_t readMcuBgrToYcc422(JPEG_PROPERTIES* p, int32_t c, int32_t r, int16_t* mcu) {
  return readMcu<k422Three, threePlanes<bgrToYccMcu422Simd, kMcuPlaneOffsets422>>(p, c, r, mcu);
}
int32_t readMcuRgbToGray(JPEG_PROPERTIES* p, int32_t c, int32_t r, int16_t* mcu) {
  return readMcu<k444Three, onePlane<rgbToGrayMcuSimd>>(p, c, r, mcu);
}
int32_t readMcuBgrToGray(JPEG_PROPERTIES* p, int32_t c, int32_t r, int16_t* mcu) {
  return readMcu<k444Three, onePlane<bgrToGrayMcuSimd>>(p, c, r, mcu);
}
int32_t readMcuCmykToYcck444(JPEG_PROPERTIES* p, int32_t c, int32_t r, int16_t* mcu) {
  return readMcu<k444Four, fourPlanes<cmykToYcckMcu444Simd, kMcuPlaneOffsets444>>(p, c, r, mcu);
}
int32_t readMcuCmykToYcck420(JPEG_PROPERTIES* p, int32_t c, int32_t r, int16_t* mcu) {
  return readMcu<k420Four, fourPlanes<cmykToYcckMcu420Simd, kMcuPlaneOffsets420>>(p, c, r, mcu);
}
int32_t readMcuCmykToYcck422(JPEG_PROPERTIES* p, int32_t c, int32_t r, int16_t* mcu) {
  return readMcu<k422Four, fourPlanes<cmykToYcckMcu422Simd, kMcuPlaneOffsets422>>(p, c, r, mcu);
}
int32_t readMcuFourChannels444(JPEG_PROPERTIES* p, int32_t c, int32_t r, int16_t* mcu) {
  return readMcu<k444Four, fourChannels>(p, c, r, mcu);
}
int32_t readMcuThreeChannels444(JPEG_PROPERTIES* p, int32_t c, int32_t r, int16_t* mcu) {
  return readMcu<k444Three, threePlanes<deinterleaveMcu444Simd, kMcuPlaneOffsets444>>(p, c, r, mcu);
}
int32_t readMcuThreeChannels420(JPEG_PROPERTIES* p, int32_t c, int32_t r, int16_t* mcu) {
  return readMcu<k420Three, threePlanes<deinterleaveMcu420Simd, kMcuPlaneOffsets420>>(p, c, r, mcu);
}
int32_t readMcuThreeChannels422(JPEG_PROPERTIES* p, int32_t c, int32_t r, int16_t* mcu) {
  return readMcu<k422Three, threePlanes<deinterleaveMcu422Simd, kMcuPlaneOffsets422>>(p, c, r, mcu);
}
int32_t readMcuYcbycr422(JPEG_PROPERTIES* p, int32_t c, int32_t r, int16_t* mcu) {
  return readMcu<kPacked, packed>(p, c, r, mcu);
}
int32_t readMcuGray(JPEG_PROPERTIES* p, int32_t c, int32_t r, int16_t* mcu) {
  return readMcu<kGray, gray>(p, c, r, mcu);
}

MCU_INPUT_ROUTINE fastInputRoutine(MCU_ROUTINE_CODE code) {
  switch (code) {
    case MCU_ROUTINE_CODE_RGB_444: return readMcuRgbToYcc444;
    case MCU_ROUTINE_CODE_BGR_444: return readMcuBgrToYcc444;
    case MCU_ROUTINE_CODE_RGB_420: return readMcuRgbToYcc420;
    case MCU_ROUTINE_CODE_BGR_420: return readMcuBgrToYcc420;
    case MCU_ROUTINE_CODE_RGB_422: return readMcuRgbToYcc422;
    case MCU_ROUTINE_CODE_BGR_422: return readMcuBgrToYcc422;
    case MCU_ROUTINE_CODE_CMYK_444: return readMcuCmykToYcck444;
    case MCU_ROUTINE_CODE_CMYK_420: return readMcuCmykToYcck420;
    case MCU_ROUTINE_CODE_CMYK_422: return readMcuCmykToYcck422;
    case MCU_ROUTINE_CODE_PLAIN4_444: return readMcuFourChannels444;
    case MCU_ROUTINE_CODE_PLAIN3_444: return readMcuThreeChannels444;
    case MCU_ROUTINE_CODE_PLAIN3_420: return readMcuThreeChannels420;
    case MCU_ROUTINE_CODE_PLAIN3_422: return readMcuThreeChannels422;
    case MCU_ROUTINE_CODE_YCBYCR_422_IN: return readMcuYcbycr422;
    case MCU_ROUTINE_CODE_GRAY_IN: return readMcuGray;
    default: return nullptr;
  }
}
