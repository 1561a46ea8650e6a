#include "encoder/mcu_input_area.h"

#include <algorithm>

namespace {

int64_t visibleImageWidth(const JPEG_PROPERTIES* p) {
  return std::min<int64_t>(p->jpeg_width, p->pixel_width);
}

int64_t visibleImageHeight(const JPEG_PROPERTIES* p) {
  const int64_t pixelRows = p->pixel_height < 0 ? -static_cast<int64_t>(p->pixel_height)
                                                : static_cast<int64_t>(p->pixel_height);
  return std::min<int64_t>(p->jpeg_height, pixelRows);
}

// Offset from `pixel_buffer` of image pixel (x, y), both inside the visible image.
ptrdiff_t pixelOffset(const JPEG_PROPERTIES* p, int64_t x, int64_t y, int32_t bytesPerPixel) {
  return static_cast<ptrdiff_t>(y * p->pixel_line_step + x * bytesPerPixel);
}

// The next MCU in raster order, as the cursor names it: its top-left pixel when
// that lies in the visible image, else null (past the image's end).
void advanceCursor(JPEG_PROPERTIES* p, int32_t column, int32_t row, int32_t width, int32_t height,
                   int32_t bytesPerPixel, int64_t visibleWidth, int64_t visibleHeight) {
  int64_t nextColumn = static_cast<int64_t>(column) + 1;
  int64_t nextRow = row;
  if (column >= p->mcus_per_row - 1) {
    nextColumn = 0;
    nextRow = static_cast<int64_t>(row) + 1;
  }
  const int64_t x = nextColumn * width;
  const int64_t y = nextRow * height;
  const bool inside = p->pixel_buffer != nullptr && x >= 0 && y >= 0 && x < visibleWidth &&
                      y < visibleHeight;
  p->stream.pixel_cursor = inside ? p->pixel_buffer + pixelOffset(p, x, y, bytesPerPixel) : nullptr;
}

}  // namespace

bool locateMcuInInput(JPEG_PROPERTIES* p, int32_t column, int32_t row, int32_t width,
                      int32_t height, int32_t bytesPerPixel, MCU_INPUT_AREA* area) {
  const int64_t visibleWidth = visibleImageWidth(p);
  const int64_t visibleHeight = visibleImageHeight(p);
  advanceCursor(p, column, row, width, height, bytesPerPixel, visibleWidth, visibleHeight);
  area->width = width;
  area->height = height;
  area->bytes_per_pixel = bytesPerPixel;
  area->visible_width = 0;
  area->visible_height = 0;
  if (p->pixel_buffer == nullptr || visibleWidth < 1 || visibleHeight < 1 || column < 0 ||
      row < 0 || width > kMaxInputMcuSize || height > kMaxInputMcuSize) {
    return false;
  }

  const int64_t x0 = static_cast<int64_t>(column) * width;
  const int64_t y0 = static_cast<int64_t>(row) * height;
  area->visible_width = static_cast<int32_t>(std::clamp<int64_t>(visibleWidth - x0, 0, width));
  area->visible_height = static_cast<int32_t>(std::clamp<int64_t>(visibleHeight - y0, 0, height));
  for (int32_t x = 0; x < width; ++x) {
    area->columns[x] = static_cast<ptrdiff_t>(std::min(x0 + x, visibleWidth - 1) * bytesPerPixel);
  }
  for (int32_t y = 0; y < height; ++y) {
    area->rows[y] = p->pixel_buffer + pixelOffset(p, 0, std::min(y0 + y, visibleHeight - 1),
                                                  bytesPerPixel);
  }
  return true;
}

bool locateInteriorMcu(JPEG_PROPERTIES* p, int32_t column, int32_t row, int32_t width, int32_t height,
                       int32_t bytesPerPixel, const uint8_t** topLeft) {
  const int64_t visibleWidth = visibleImageWidth(p);
  const int64_t visibleHeight = visibleImageHeight(p);
  const int64_t x0 = static_cast<int64_t>(column) * width;
  const int64_t y0 = static_cast<int64_t>(row) * height;
  if (p->pixel_buffer == nullptr || column < 0 || row < 0 || x0 + width > visibleWidth ||
      y0 + height > visibleHeight) {
    return false;
  }
  advanceCursor(p, column, row, width, height, bytesPerPixel, visibleWidth, visibleHeight);
  *topLeft = p->pixel_buffer + pixelOffset(p, x0, y0, bytesPerPixel);
  return true;
}
