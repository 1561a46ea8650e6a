/*
 * Builds the sample blocks of one MCU from interleaved input pixels when components may be sampled
 * below full resolution. Both readers locate the MCU in the input, copy the needed bytes into
 * full-resolution planes on the stack, then average a box of plane values for each subsampled
 * output sample. One reader keeps the input components and only averages and level-shifts them;
 * the other also converts three colour channels to luma and chroma. Blocks are written component
 * after component, raster order within each, through a pointer that advances past each finished
 * component.
 */
#include "encoder/downsampled_input.h"

#include <emmintrin.h>

#include "codec/frame_grid.h"
#include "encoder/generic_input.h"
#include "encoder/mcu_input_area.h"
#include "encoder_color/ycc_kernel_math.h"

namespace {

constexpr int32_t kBlockSamples = 64;
// Fixed whatever the MCU's real width, so smaller MCUs leave the tail of each row unused. The
// aligned loads of 16-bit planes below need it to be a multiple of 8.
constexpr int32_t kPlanePitch = kMaxInputMcuSize;

// One byte of every pixel of the MCU, value (x, y) at kPlanePitch * y + x.
template <typename T>
struct alignas(16) GATHERED_PLANE {
  T v[kMaxInputMcuSize * kMaxInputMcuSize];
};

// Writes only area.width by area.height values. The plane has no initializer, so later box reads
// must stay inside that rectangle.
template <typename T>
void gatherPlane(const MCU_INPUT_AREA& area, int32_t channel, GATHERED_PLANE<T>* plane) {
  for (int32_t y = 0; y < area.height; ++y) {
    T* out = plane->v + kPlanePitch * y;
    for (int32_t x = 0; x < area.width; ++x) out[x] = inputByte(area, x, y, channel);
  }
}

// The sum of the h x v box whose top-left value is (x, y).
template <typename T>
int32_t boxSum(const GATHERED_PLANE<T>& plane, int32_t x, int32_t y, int32_t h, int32_t v) {
  int32_t sum = 0;
  for (int32_t dy = 0; dy < v; ++dy) {
    for (int32_t dx = 0; dx < h; ++dx) sum += plane.v[kPlanePitch * (y + dy) + x + dx];
  }
  return sum;
}

// Calls emit(block, sample, x, y, h, v) for every sample of component `c`:
// its blocks in raster order, (x, y) the top-left pixel of the sample's box.
template <typename Emit>
void forEachComponentSample(const JPEG_PROPERTIES* p, int32_t c, int16_t* blocks, Emit emit) {
  const int32_t hc = frameComponentH(p->frame, c);
  const int32_t vc = frameComponentV(p->frame, c);
  // Pixels per sample in each direction: maximum 2 and factor 1 give 2. The boxes tile the whole
  // MCU only if the factor divides the maximum.
  const int32_t h = p->frame.max_h_sampling / hc;
  const int32_t v = p->frame.max_v_sampling / vc;
  for (int32_t i = 0; i < vc; ++i) {
    for (int32_t j = 0; j < hc; ++j) {
      int16_t* block = blocks + (i * hc + j) * kBlockSamples;
      for (int32_t r = 0; r < 8; ++r) {
        for (int32_t k = 0; k < 8; ++k) {
          // Block j starts 8 * h pixels after block j - 1. With h = 2, j = 1, k = 3 the box starts
          // at x = 16 + 6 = 22.
          emit(block + 8 * r + k, 8 * h * j + h * k, 8 * v * i + v * r, h, v);
        }
      }
    }
  }
}

int32_t componentBlocks(const JPEG_PROPERTIES* p, int32_t c) {
  return frameComponentH(p->frame, c) * frameComponentV(p->frame, c);
}

void clearSamples(int16_t* blocks, int32_t count) {
  for (int32_t i = 0; i < count * kBlockSamples; ++i) blocks[i] = 0;
}

int32_t mcuBlockCount(const JPEG_PROPERTIES* p) {
  int32_t count = 0;
  for (int32_t c = 0; c < p->frame.component_count; ++c) count += componentBlocks(p, c);
  return count;
}

}  // namespace

// Returns 0 on both paths, so the result doesn't tell the caller whether the MCU was located.
int32_t readMcuGenericResampled(JPEG_PROPERTIES* p, int32_t mcuColumn, int32_t mcuRow, int16_t* blocks) {
  const int32_t width = 8 * p->frame.max_h_sampling;
  const int32_t height = 8 * p->frame.max_v_sampling;
  MCU_INPUT_AREA area;
  if (!locateMcuInInput(p, mcuColumn, mcuRow, width, height, p->pixel_channels, &area)) {
    // Runs before blocks advances, so the zeros cover every component of the MCU.
    clearSamples(blocks, mcuBlockCount(p));
    return 0;
  }
  const bool neutralChroma = inputChromaIsNeutral(p);
  GATHERED_PLANE<uint8_t> plane;
  for (int32_t c = 0; c < p->frame.component_count; ++c) {
    const int32_t count = componentBlocks(p, c);
    if (neutralChroma && c > 0) {
      // Zero is the level-shifted form of 128, so no pixels need gathering.
      clearSamples(blocks, count);
    } else {
      gatherPlane(area, inputByteOfComponent(p, c), &plane);
      // Means of 0..255 become -128..127.
      forEachComponentSample(p, c, blocks,
                             [&](int16_t* out, int32_t x, int32_t y, int32_t h, int32_t v) {
                               *out = static_cast<int16_t>(
                                   boxMean(boxSum(plane, x, y, h, v), h * v) - 128);
                             });
    }
    blocks += count * kBlockSamples;
  }
  return 0;
}

// Requires component 0 to have the maximum sampling factors, since luma is written as maxH * maxV
// blocks without averaging, and components 1 and 2 to exist.
int32_t readMcuFourByteToYcc(JPEG_PROPERTIES* p, int32_t mcuColumn, int32_t mcuRow, int16_t* blocks) {
  const int32_t maxH = p->frame.max_h_sampling;
  const int32_t maxV = p->frame.max_v_sampling;
  MCU_INPUT_AREA area;
  if (!locateMcuInInput(p, mcuColumn, mcuRow, 8 * maxH, 8 * maxV, p->pixel_channels, &area)) {
    clearSamples(blocks, mcuBlockCount(p));
    return 0;
  }
  // Sixteen-bit elements let one aligned load fetch eight pixels without widening. Byte 3 of the
  // pixel is never gathered.
  GATHERED_PLANE<int16_t> planes[3];
  for (int32_t i = 0; i < 3; ++i) gatherPlane(area, i, &planes[i]);

  // R,G,B,x pixels are used as they are; any other colour is the complement of
  // R,G,B, applied per pixel for luma and to the rounded box means for chroma.
  const bool complement = p->pixel_color != RMX_COLOR_RGB;
  const __m128i full = _mm_set1_epi16(255);
  const ycc_math::LUMA8_WEIGHTS weights = ycc_math::luma8Weights();
  for (int32_t i = 0; i < maxV; ++i) {
    for (int32_t j = 0; j < maxH; ++j) {
      int16_t* block = blocks + (i * maxH + j) * kBlockSamples;
      for (int32_t r = 0; r < 8; ++r) {
        // For i = 1, j = 1, r = 2 this is row 10, column 8.
        const int32_t at = kPlanePitch * (8 * i + r) + 8 * j;
        __m128i red = _mm_load_si128(reinterpret_cast<const __m128i*>(planes[0].v + at));
        __m128i green = _mm_load_si128(reinterpret_cast<const __m128i*>(planes[1].v + at));
        __m128i blue = _mm_load_si128(reinterpret_cast<const __m128i*>(planes[2].v + at));
        if (complement) {
          red = _mm_sub_epi16(full, red);
          green = _mm_sub_epi16(full, green);
          blue = _mm_sub_epi16(full, blue);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 8 * r), ycc_math::luma8(red, green, blue, weights));
      }
    }
  }
  blocks += maxH * maxV * kBlockSamples;

  for (int32_t c = 1; c <= 2; ++c) {
    forEachComponentSample(p, c, blocks,
                           [&](int16_t* out, int32_t x, int32_t y, int32_t h, int32_t v) {
                             int32_t mean[3];
                             for (int32_t k = 0; k < 3; ++k) {
                               mean[k] = boxMean(boxSum(planes[k], x, y, h, v), h * v);
                               // Complementing after rounding isn't the same as complementing
                               // pixels first: if ties round up, 0 and 1 average to 1 and give
                               // 254, whereas 255 and 254 would give 255.
                               if (complement) mean[k] = 255 - mean[k];
                             }
                             *out = static_cast<int16_t>(
                                 c == 1 ? blueChromaFromRgb(mean[0], mean[1], mean[2])
                                        : redChromaFromRgb(mean[0], mean[1], mean[2]));
                           });
    blocks += componentBlocks(p, c) * kBlockSamples;
  }
  return 0;
}
