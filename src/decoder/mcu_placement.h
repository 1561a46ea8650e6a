// Where one MCU lands in the caller's pixel buffer and which part of it shows.
//
// Every decoder output routine asks this first. The answer is the byte offset,
// from `pixel_buffer`, of the pixel the MCU's top-left sample would occupy, and
// the visible rectangle in MCU-local pixels. The offset may be negative or lie
// past the buffer when a region edge cuts the MCU, so it stays an integer: only
// the addresses of visible pixels are ever formed as pointers.
//
// Buffer geometry: whole image, image pixel (X, Y) at Y * lineStep + X * bpp;
// with a region the buffer holds only the region, pixel (X, Y) at
// (Y - top) * lineStep + (X - left) * bpp. A negative line step (bottom-up
// buffer, `pixel_buffer` on the last row in memory) walks upward through memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/io_mode.h"
#include "codec/mcu_buffer.h"
#include "codec/mcu_routine_code.h"

struct MCU_PLACEMENT_REQUEST {
  int32_t roi_left;
  int32_t roi_top;
  int32_t roi_right;   // exclusive
  int32_t roi_bottom;  // exclusive
  int32_t mcu_width;   // pixels
  int32_t mcu_height;
  int32_t mcu_column;
  int32_t mcu_row;
  int32_t bytes_per_pixel;
  int32_t line_step;   // signed bytes from one image row to the next
  int32_t pixel_width;
  int32_t pixel_height;  // negative for a bottom-up buffer; its magnitude counts
};

// 0 with the corner offset and the clip rectangle, or MCU_ROUTINE_OUTSIDE_REGION
// when the MCU lies wholly
// outside the region (then neither output is written). A region is in force when
// any of its four edges is non-zero.
int32_t locateMcuInOutput(const MCU_PLACEMENT_REQUEST& request, ptrdiff_t* cornerOffset,
                          MCU_CLIP_RECT* clip);

// locateMcuInOutput without a region: the MCU at image pixel (x, y), its ends
// brought back into 0..size (an end below 0 only ever means "empty").
inline void locateMcuInWholeImage(int64_t x, int64_t y, int64_t width, int64_t height, int64_t bpp,
                                  int64_t lineStep, int64_t pixelWidth, int64_t pixelHeight,
                                  ptrdiff_t* cornerOffset, MCU_CLIP_RECT* clip) {
  const int64_t rows = pixelHeight < 0 ? -pixelHeight : pixelHeight;
  const int64_t right = pixelWidth - x < width ? pixelWidth - x : width;
  const int64_t bottom = rows - y < height ? rows - y : height;
  *cornerOffset = static_cast<ptrdiff_t>(x * bpp + y * lineStep);
  clip->x0 = 0;
  clip->y0 = 0;
  clip->x1 = static_cast<int32_t>(right > 0 ? right : 0);
  clip->y1 = static_cast<int32_t>(bottom > 0 ? bottom : 0);
}

// The byte offset of MCU-local pixel (x, y) given the corner offset.
inline ptrdiff_t mcuPixelOffset(ptrdiff_t cornerOffset, int32_t x, int32_t y, int32_t lineStep,
                                int32_t bytesPerPixel) {
  return cornerOffset + static_cast<ptrdiff_t>(y) * lineStep +
         static_cast<ptrdiff_t>(x) * bytesPerPixel;
}

inline bool clipIsEmpty(const MCU_CLIP_RECT& clip) {
  return clip.x0 >= clip.x1 || clip.y0 >= clip.y1;
}

// The image's size at a read's scale: every reduced pixel that holds some of the
// image, ceil(size / scale).
inline int32_t scaledImageSize(int32_t size, int32_t scale) {
  return static_cast<int32_t>((static_cast<int64_t>(size) + scale - 1) / scale);
}

// placeRectangle with a region in force.
int32_t placeRectangleInRegion(JPEG_PROPERTIES* properties, int64_t x, int64_t y, int32_t width,
                               int32_t height, int32_t bytesPerPixel, ptrdiff_t* cornerOffset,
                               MCU_CLIP_RECT* clip);

// Clips the whole-image rectangle of the MCU at image pixel (x, y) of a reduced
// read to the reduced image.
void clipToReducedImage(const JPEG_PROPERTIES* properties, int32_t scale, int64_t x, int64_t y,
                        MCU_CLIP_RECT* clip);

// Places a rectangle of width x height pixels whose top-left pixel is output
// pixel (x, y) of the read (image pixels at the read's scale) for the read
// described by `properties` (region, pixel geometry), with `pixel_channels`
// bytes per pixel unless `bytesPerPixel` is positive. A whole-image read at
// reduced scale is also clipped to the reduced image, so MCU padding and flush
// positions never reach a caller buffer larger than the image. On 0 the
// stream's `pixel_cursor` names the first visible pixel when the rectangle is
// not empty. Inline for the whole image: every output routine runs it once per MCU.
inline int32_t placeRectangle(JPEG_PROPERTIES* properties, int64_t x, int64_t y, int32_t width,
                              int32_t height, int32_t bytesPerPixel, ptrdiff_t* cornerOffset,
                              MCU_CLIP_RECT* clip) {
  if ((properties->roi_left | properties->roi_top | properties->roi_right | properties->roi_bottom) != 0) {
    return placeRectangleInRegion(properties, x, y, width, height, bytesPerPixel, cornerOffset, clip);
  }
  const int32_t bpp = bytesPerPixel > 0 ? bytesPerPixel : properties->pixel_channels;
  locateMcuInWholeImage(x, y, width, height, bpp, properties->pixel_line_step,
                        properties->pixel_width, properties->pixel_height, cornerOffset, clip);
  const int32_t scale = readScale(properties->io_mode);
  if (scale != 1) clipToReducedImage(properties, scale, x, y, clip);
  if (!clipIsEmpty(*clip)) properties->stream.pixel_cursor = properties->pixel_buffer + *cornerOffset;
  return 0;
}

// placeRectangle for the MCU at (mcuColumn, mcuRow) of a grid of mcuWidth x
// mcuHeight pixels.
inline int32_t placeMcu(JPEG_PROPERTIES* properties, int32_t mcuWidth, int32_t mcuHeight,
                        int32_t mcuColumn, int32_t mcuRow, int32_t bytesPerPixel,
                        ptrdiff_t* cornerOffset, MCU_CLIP_RECT* clip) {
  return placeRectangle(properties, static_cast<int64_t>(mcuColumn) * mcuWidth,
                        static_cast<int64_t>(mcuRow) * mcuHeight, mcuWidth, mcuHeight,
                        bytesPerPixel, cornerOffset, clip);
}

// The blocks of one component along one axis, in output pixels: with factor f
// under the frame's largest factor m, output pixel X shows the component's
// sample X * f / m (T.81 A.1.1), so of blocks of `edge` samples, block i covers
// the pixels from blockStartPixel(i) up to blockStartPixel(i + 1). Where f
// divides m every block covers edge * (m / f) pixels; where it does not (3 and
// 2, 4 and 3) the blocks cover unequal spans.
inline int64_t blockStartPixel(int64_t block, int32_t edge, int32_t largest, int32_t factor) {
  return (block * edge * largest + factor - 1) / factor;
}
// The block holding output pixel `pixel` (pixel >= 0).
inline int64_t blockHoldingPixel(int64_t pixel, int32_t edge, int32_t largest, int32_t factor) {
  return pixel * factor / (int64_t{edge} * largest);
}
