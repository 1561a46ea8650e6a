// Edge completion of MCU tiles.
#include "encoder/edge_padding.h"

#include <cstring>

#include "primitives/image_copy.h"
#include "primitives/memory_utils.h"

namespace {

// The one-byte forms are given no padded height, so their tile needs room for 8 rows.
constexpr int32_t kByteTileRows = 8;

using COPY_FN = PRIMITIVE_STATUS (*)(const uint8_t*, int32_t, uint8_t*, int32_t, REGION_SIZE);

// Right edge from the tile's own rows, then the rows below.
template <int32_t kUnit>
void completeTile(uint8_t* tile, int32_t step, int32_t w, int32_t h, int32_t padded_w,
                  int32_t padded_h) {
  // Only the h visible rows are widened here; the rows below receive their right edge with the row
  // copy that follows.
  if (w < padded_w) {
    for (int32_t y = 0; y < h; ++y) {
      uint8_t* row = tile + static_cast<ptrdiff_t>(y) * step;
      // With w = 5 and 3-byte units the last visible unit starts at byte 12, and the first repeat
      // lands on bytes 15 to 17.
      const uint8_t* last = row + (w - 1) * kUnit;
      for (int32_t x = w; x < padded_w; ++x) std::memcpy(row + x * kUnit, last, kUnit);
    }
  }
  // This has to follow the right edge: row h - 1 is copied over its full padded width, so its
  // repeated units must already be in place, or the rows below would take over whatever the tile
  // held right of column w - 1.
  const uint8_t* last_row = tile + static_cast<ptrdiff_t>(h - 1) * step;
  for (int32_t y = h; y < padded_h; ++y) {
    copyBytes(last_row, tile + static_cast<ptrdiff_t>(y) * step, padded_w * kUnit);
  }
}

// A visible size of 0 leaves no pixel to repeat: nothing to do either.
bool badSizes(int32_t w, int32_t h, int32_t padded_w, int32_t padded_h) {
  // With w or h at 0, the unit or row to repeat would lie before the tile. A padded size no larger
  // than the visible one passes, and the loop for that direction then runs zero times.
  return w < 1 || h < 1 || padded_w < 0 || padded_h < 0;
}

// kUnit is the pixel size in bytes and must agree with the copy function passed in, since the copy
// and the completion address the same tile.
template <int32_t kUnit>
void copyAndPad(COPY_FN copy, const uint8_t* source, int32_t source_step, REGION_SIZE visible,
                uint8_t* destination, int32_t destination_step, int32_t padded_w, int32_t padded_h) {
  const int32_t w = regionWidth(visible), h = regionHeight(visible);
  // Checked before the copy, so a refused call leaves the destination untouched.
  if (badSizes(w, h, padded_w, padded_h) || source == nullptr || source_step < 0) return;
  copy(source, source_step, destination, destination_step, visible);
  // The repeats are taken from the tile, so the source is read only within the visible region.
  completeTile<kUnit>(destination, destination_step, w, h, padded_w, padded_h);
}

template <int32_t kUnit>
void padInPlace(uint8_t* tile, int32_t step, REGION_SIZE visible, int32_t padded_w, int32_t padded_h) {
  const int32_t w = regionWidth(visible), h = regionHeight(visible);
  if (badSizes(w, h, padded_w, padded_h)) return;
  completeTile<kUnit>(tile, step, w, h, padded_w, padded_h);
}

}  // namespace

void copyAndPadC1(const uint8_t* source, int32_t source_step, REGION_SIZE visible, uint8_t* destination,
                  int32_t destination_step, int32_t padded_width) {
  copyAndPad<1>(copyImageC1, source, source_step, visible, destination, destination_step, padded_width,
                kByteTileRows);
}
void copyAndPadC3(const uint8_t* source, int32_t source_step, REGION_SIZE visible, uint8_t* destination,
                  int32_t destination_step, REGION_SIZE padded) {
  copyAndPad<3>(copyImageC3, source, source_step, visible, destination, destination_step,
                regionWidth(padded), regionHeight(padded));
}
void copyAndPadC4(const uint8_t* source, int32_t source_step, REGION_SIZE visible, uint8_t* destination,
                  int32_t destination_step, REGION_SIZE padded) {
  copyAndPad<4>(copyImageC4, source, source_step, visible, destination, destination_step,
                regionWidth(padded), regionHeight(padded));
}
void padInPlaceC1(uint8_t* tile, int32_t step, REGION_SIZE visible, int32_t padded_width) {
  padInPlace<1>(tile, step, visible, padded_width, kByteTileRows);
}
void padInPlaceC3(uint8_t* tile, int32_t step, REGION_SIZE visible, REGION_SIZE padded) {
  padInPlace<3>(tile, step, visible, regionWidth(padded), regionHeight(padded));
}
void padInPlaceC4(uint8_t* tile, int32_t step, REGION_SIZE visible, REGION_SIZE padded) {
  padInPlace<4>(tile, step, visible, regionWidth(padded), regionHeight(padded));
}
