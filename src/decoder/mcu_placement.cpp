#include "decoder/mcu_placement.h"

#include <algorithm>

namespace {

// Rectangle ends computed in 64 bits and brought back into 0..size: a value below
// 0 only ever means "empty", which 0 says as well since the starts are >= 0.
int32_t clampEnd(int64_t end) {
  return static_cast<int32_t>(std::max<int64_t>(end, 0));
}


// locateMcuInOutput for a rectangle whose top-left pixel is output pixel (x, y).
int32_t locateRectangle(const MCU_PLACEMENT_REQUEST& r, int64_t x, int64_t y,
                        ptrdiff_t* cornerOffset, MCU_CLIP_RECT* clip) {
  const int64_t width = r.mcu_width;
  const int64_t height = r.mcu_height;
  const int64_t rows = r.pixel_height < 0 ? -static_cast<int64_t>(r.pixel_height) : r.pixel_height;
  const int64_t bpp = r.bytes_per_pixel;
  const int64_t step = r.line_step;

  const bool region = r.roi_left != 0 || r.roi_right != 0 || r.roi_top != 0 || r.roi_bottom != 0;
  if (!region) {
    locateMcuInWholeImage(x, y, width, height, bpp, step, r.pixel_width, r.pixel_height,
                          cornerOffset, clip);
    return 0;
  }

  // The left and top tests are strict: an MCU ending exactly at the region's
  // left or top edge is placed, with an empty rectangle.
  if (x >= r.roi_right || x + width < r.roi_left || y >= r.roi_bottom || y + height < r.roi_top) {
    return MCU_ROUTINE_OUTSIDE_REGION;
  }
  *cornerOffset = static_cast<ptrdiff_t>((x - r.roi_left) * bpp + (y - r.roi_top) * step);
  clip->x0 = static_cast<int32_t>(std::max<int64_t>(0, r.roi_left - x));
  clip->y0 = static_cast<int32_t>(std::max<int64_t>(0, r.roi_top - y));
  // The third term clips to a caller buffer smaller than the region.
  clip->x1 = clampEnd(std::min({width, r.roi_right - x, r.pixel_width + r.roi_left - x}));
  clip->y1 = clampEnd(std::min({height, r.roi_bottom - y, rows + r.roi_top - y}));
  return 0;
}

}  // namespace

int32_t locateMcuInOutput(const MCU_PLACEMENT_REQUEST& r, ptrdiff_t* cornerOffset,
                          MCU_CLIP_RECT* clip) {
  return locateRectangle(r, static_cast<int64_t>(r.mcu_column) * r.mcu_width,
                         static_cast<int64_t>(r.mcu_row) * r.mcu_height, cornerOffset, clip);
}

void clipToReducedImage(const JPEG_PROPERTIES* properties, int32_t scale, int64_t x, int64_t y,
                        MCU_CLIP_RECT* clip) {
  clip->x1 = clampEnd(std::min<int64_t>(clip->x1, scaledImageSize(properties->jpeg_width, scale) - x));
  clip->y1 = clampEnd(std::min<int64_t>(clip->y1, scaledImageSize(properties->jpeg_height, scale) - y));
}

int32_t placeRectangleInRegion(JPEG_PROPERTIES* properties, int64_t x, int64_t y, int32_t width,
                               int32_t height, int32_t bytesPerPixel, ptrdiff_t* cornerOffset,
                               MCU_CLIP_RECT* clip) {
  MCU_PLACEMENT_REQUEST request;
  request.roi_left = properties->roi_left;
  request.roi_top = properties->roi_top;
  request.roi_right = properties->roi_right;
  request.roi_bottom = properties->roi_bottom;
  request.mcu_width = width;
  request.mcu_height = height;
  request.mcu_column = 0;
  request.mcu_row = 0;
  request.bytes_per_pixel = bytesPerPixel > 0 ? bytesPerPixel : properties->pixel_channels;
  request.line_step = properties->pixel_line_step;
  request.pixel_width = properties->pixel_width;
  request.pixel_height = properties->pixel_height;
  const int32_t status = locateRectangle(request, x, y, cornerOffset, clip);
  if (status == 0 && !clipIsEmpty(*clip)) {
    properties->stream.pixel_cursor =
        properties->pixel_buffer + mcuPixelOffset(*cornerOffset, clip->x0, clip->y0,
                                                  request.line_step, request.bytes_per_pixel);
  }
  return status;
}
