// What an encoder input routine is, where the MCU it gathers lies in the
// caller's pixels, and how its edges are completed.
//
// Every encoder input routine asks this first. MCU (column, row) covers image
// columns column * W .. column * W + W - 1 and rows row * H .. row * H + H - 1.
// Only the part inside both the JPEG image and the caller's pixel image is
// read: the visible width is min(jpeg_width, pixel_width) and the visible
// height min(jpeg_height, |pixel_height|). Every position right of the visible
// columns repeats its row's last visible pixel, and every row below the last
// visible row repeats that row (edge replication, so partial MCUs code as if
// the image went on with its border).
//
// Offsets are 64-bit and measured from `pixel_buffer` (the image's first row;
// for a bottom-up buffer the last row in memory, the line step negative). Only
// the addresses of visible pixels are ever formed as pointers, so a write
// whose MCU grid reaches past the caller's pixels never points outside them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rmx.h"

// An encoder input routine: gathers MCU (column, row) of the caller's pixels and
// writes its level-shifted sample blocks to `mcu` (16-byte aligned), component
// after component, each component's blocks in raster order over the MCU
// (codec/mcu_buffer.h lays them out). Returns an MCU_ROUTINE_RESULT, which no
// caller stops on.
using MCU_INPUT_ROUTINE = int32_t (*)(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow,
                                      int16_t* mcu);

// The largest MCU the encoder gathers: sampling factors 1 or 2.
constexpr int32_t kMaxInputMcuSize = 16;

struct MCU_INPUT_AREA {
  int32_t width;   // W, MCU columns (at most kMaxInputMcuSize)
  int32_t height;  // H, MCU rows
  int32_t bytes_per_pixel;
  // rows[y] is the first byte of the image row that MCU row y reads (replicated
  // below the last visible row); columns[x] the byte offset within that row of
  // the pixel that MCU column x reads (replicated right of the last visible one).
  const uint8_t* rows[kMaxInputMcuSize];
  ptrdiff_t columns[kMaxInputMcuSize];
  int32_t visible_width;   // visible columns of this MCU, 0 when none
  int32_t visible_height;  // visible rows of this MCU, 0 when none
};

// Fills `area` for MCU (column, row) of width x height pixels of
// `bytesPerPixel` bytes, then moves the stream's `pixel_cursor` to the next MCU
// in raster order (after the last MCU of a row: the first of the next row), or
// to null when that MCU starts outside the visible image (after the last MCU).
// Returns false, with the cursor moved all the same, when the record has no
// visible pixel at all (no pixel buffer, or a width or height below 1); the
// area is then unusable.
bool locateMcuInInput(JPEG_PROPERTIES* properties, int32_t column, int32_t row, int32_t width,
                      int32_t height, int32_t bytesPerPixel, MCU_INPUT_AREA* area);

// The part of the image every routine reads: min(jpeg_width, pixel_width)
// columns and min(jpeg_height, |pixel_height|) rows.
inline int64_t visibleImageWidth(const JPEG_PROPERTIES* p) {
  return p->jpeg_width < p->pixel_width ? p->jpeg_width : p->pixel_width;
}
inline int64_t visibleImageHeight(const JPEG_PROPERTIES* p) {
  const int64_t pixelRows = p->pixel_height < 0 ? -static_cast<int64_t>(p->pixel_height)
                                                : static_cast<int64_t>(p->pixel_height);
  return p->jpeg_height < pixelRows ? p->jpeg_height : pixelRows;
}

// Offset from `pixel_buffer` of image pixel (x, y), both inside the visible image.
inline ptrdiff_t inputPixelOffset(const JPEG_PROPERTIES* p, int64_t x, int64_t y, int32_t bytesPerPixel) {
  return static_cast<ptrdiff_t>(y * p->pixel_line_step + x * bytesPerPixel);
}

// Moves the cursor to the MCU after (column, row) in raster order: its top-left
// pixel when that lies in the visible image, else null (past the image's end).
inline void advanceInputCursor(JPEG_PROPERTIES* p, int32_t column, int32_t row, int32_t width, int32_t height,
                               int32_t bytesPerPixel, int64_t visibleWidth, int64_t visibleHeight) {
  int64_t nextColumn = static_cast<int64_t>(column) + 1;
  int64_t nextRow = row;
  if (column >= p->mcus_per_row - 1) {
    nextColumn = 0;
    nextRow = static_cast<int64_t>(row) + 1;
  }
  const int64_t x = nextColumn * width;
  const int64_t y = nextRow * height;
  const bool inside = p->pixel_buffer != nullptr && x >= 0 && y >= 0 && x < visibleWidth && y < visibleHeight;
  p->stream.pixel_cursor = inside ? p->pixel_buffer + inputPixelOffset(p, x, y, bytesPerPixel) : nullptr;
}

// The quick form for an MCU wholly inside the visible image (no replication):
// stores the address of its top-left pixel, moves the cursor as
// locateMcuInInput does and returns true. False, changing nothing, for any other
// MCU, which then needs locateMcuInInput. Inline: the specialised routines call
// it for every MCU with their constant MCU size.
inline bool locateInteriorMcu(JPEG_PROPERTIES* p, int32_t column, int32_t row, int32_t width, int32_t height,
                              int32_t bytesPerPixel, const uint8_t** topLeft) {
  const int64_t visibleWidth = visibleImageWidth(p);
  const int64_t visibleHeight = visibleImageHeight(p);
  const int64_t x0 = static_cast<int64_t>(column) * width;
  const int64_t y0 = static_cast<int64_t>(row) * height;
  if (p->pixel_buffer == nullptr || column < 0 || row < 0 || x0 + width > visibleWidth ||
      y0 + height > visibleHeight) {
    return false;
  }
  advanceInputCursor(p, column, row, width, height, bytesPerPixel, visibleWidth, visibleHeight);
  *topLeft = p->pixel_buffer + inputPixelOffset(p, x0, y0, bytesPerPixel);
  return true;
}

// Byte `channel` of MCU pixel (x, y), replication included.
inline uint8_t inputByte(const MCU_INPUT_AREA& area, int32_t x, int32_t y, int32_t channel) {
  return area.rows[y][area.columns[x] + channel];
}
