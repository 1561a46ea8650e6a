/*
 * Derives a write's frame layout in one pass where each step feeds the next: the subsampling code
 * gives the sampling factors, their maxima give the MCU size, and that size gives the MCU grid.
 * The results go to the frame header and partly to the record itself.
 */
#include "encoder/write_frame.h"

#include "codec/frame_grid.h"

namespace {

// Sampling factors (H, V) of the components of each JPEG subsampling code.
struct SAMPLING {
  int32_t h;
  int32_t v;
};
// The row is the subsampling code, the column the component. In the last two rows the fourth
// component keeps the first one's full resolution, so row 3 makes 4 + 1 + 1 + 4 = 10 blocks per
// MCU.
constexpr SAMPLING kCodeSampling[5][kMaxWriteComponents] = {
    {{1, 1}, {1, 1}, {1, 1}, {1, 1}},
    {{2, 2}, {1, 1}, {1, 1}, {1, 1}},
    {{2, 1}, {1, 1}, {1, 1}, {1, 1}},
    {{2, 2}, {1, 1}, {1, 1}, {2, 2}},
    {{2, 1}, {1, 1}, {1, 1}, {2, 1}},
};

}  // namespace

void setUpWriteFrame(JPEG_PROPERTIES* jp, int32_t components, int32_t width, int32_t height, int32_t code) {
  jp->color_conversion = 1;
  if (jp->jpeg_color == RMX_COLOR_RGB || jp->jpeg_color == RMX_COLOR_CMYK || jp->pixel_color == RMX_COLOR_YCBCR ||
      jp->pixel_color == RMX_COLOR_GRAY || jp->pixel_color == RMX_COLOR_OTHER) {
    jp->color_conversion = 0;
  }
  FRAME_HEADER& frame = jp->frame;
  const int32_t n = components < kMaxWriteComponents ? components : kMaxWriteComponents;
  frame.component_count = components;
  // The range check also guards the table index.
  if (code >= RMX_SUBSAMPLING_NONE && code <= RMX_SUBSAMPLING_4224) {
    for (int32_t i = 0; i < n; ++i) {
      frame.components[i].component_id = i;
      frame.components[i].h_sampling = kCodeSampling[code][i].h;
      frame.components[i].v_sampling = kCodeSampling[code][i].v;
    }
  }
  frame.sample_precision = 8;
  frame.frame_width = width;
  frame.frame_height = height;
  // Starting at 1 keeps the MCU at 8 x 8 or more even if the factors are 0.
  int32_t maxH = 1;
  int32_t maxV = 1;
  bool subsampled = false;
  for (int32_t i = 0; i < n; ++i) {
    const FRAME_COMPONENT& c = frame.components[i];
    if (c.h_sampling > maxH) maxH = c.h_sampling;
    if (c.v_sampling > maxV) maxV = c.v_sampling;
    subsampled = subsampled || c.h_sampling != 1 || c.v_sampling != 1;
  }
  jp->resampling = subsampled ? 1 : 0;
  frame.max_h_sampling = maxH;
  frame.max_v_sampling = maxV;
  const bool eightByEight = jp->non_interleaved_scan == 1;
  frame.mcu_width = eightByEight ? 8 : 8 * maxH;
  frame.mcu_height = eightByEight ? 8 : 8 * maxV;
  // The grid takes the MCU size in blocks: 16 x 16 pixels go in as 2 and 2.
  const FRAME_GRID grid = mcuGrid(jp->jpeg_width, jp->jpeg_height, frame.mcu_width / 8, frame.mcu_height / 8);
  jp->mcus_per_row = grid.mcus_per_row;
  jp->mcu_rows = grid.mcu_rows;
  frame.mcus_per_row = grid.mcus_per_row;
  frame.mcu_count = grid.mcus_per_row * grid.mcu_rows;
}
