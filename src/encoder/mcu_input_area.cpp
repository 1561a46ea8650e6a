/*
 * Maps an MCU to row pointers and column byte offsets clamped to the visible image, so that edge
 * replication needs no test per pixel.
 */
#include "encoder/mcu_input_area.h"

#include <algorithm>

bool locateMcuInInput(JPEG_PROPERTIES* p, int32_t column, int32_t row, int32_t width,
                      int32_t height, int32_t bytesPerPixel, MCU_INPUT_AREA* area) {
  const int64_t visibleWidth = visibleImageWidth(p);
  const int64_t visibleHeight = visibleImageHeight(p);
  // Comes before the checks so that the cursor moves even when false is returned.
  advanceInputCursor(p, column, row, width, height, bytesPerPixel, visibleWidth, visibleHeight);
  area->width = width;
  area->height = height;
  area->bytes_per_pixel = bytesPerPixel;
  area->visible_width = 0;
  area->visible_height = 0;
  if (p->pixel_buffer == nullptr || visibleWidth < 1 || visibleHeight < 1 || column < 0 ||
      row < 0 || width > kMaxInputMcuSize || height > kMaxInputMcuSize) {
    return false;
  }

  // With 20 visible columns and a width of 16, column 1 starts at x0 = 16: visible_width is 4, and
  // MCU columns 4 to 15 reuse the offset of pixel 19.
  const int64_t x0 = static_cast<int64_t>(column) * width;
  const int64_t y0 = static_cast<int64_t>(row) * height;
  area->visible_width = static_cast<int32_t>(std::clamp<int64_t>(visibleWidth - x0, 0, width));
  area->visible_height = static_cast<int32_t>(std::clamp<int64_t>(visibleHeight - y0, 0, height));
  for (int32_t x = 0; x < width; ++x) {
    area->columns[x] = static_cast<ptrdiff_t>(std::min(x0 + x, visibleWidth - 1) * bytesPerPixel);
  }
  for (int32_t y = 0; y < height; ++y) {
    area->rows[y] =
        p->pixel_buffer + inputPixelOffset(p, 0, std::min(y0 + y, visibleHeight - 1), bytesPerPixel);
  }
  return true;
}
