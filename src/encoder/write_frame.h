// The frame a write codes, set up once before its header from the caller's
// description: the components' sampling factors for a subsampling code, whether
// the pixels are converted between colour models and resampled, and the MCU
// size and grid.
#pragma once

#include <cstdint>

#include "rmx.h"

// A write codes one to four components.
constexpr int32_t kMaxWriteComponents = 4;

// Sets `color_conversion` from the pixel and JPEG colours (none for R,G,B or
// C,M,Y,K JPEG data, nor from YCbCr, grey or other pixels), then the frame:
// `components` components numbered from 0 with the factors of `code` (0..4;
// the factors stay as they are for another code), precision 8, `width` x
// `height`, the largest factors, `resampling` (set when a factor is not 1),
// the MCU size (8 x 8 for a non-interleaved scan) and the MCU grid of the
// record's JPEG size. The frame's component array holds at most four entries;
// only those are set.
void setUpWriteFrame(JPEG_PROPERTIES* properties, int32_t components, int32_t width, int32_t height,
                     int32_t code);
