/*
 * Turns centred chroma samples into bytes at twice the width, and for two-way smoothing twice the
 * height, and settles when that applies and which MCUs it must read. The mode chosen from the
 * frame and scale decides how far the window widens and which neighbour slots are set. The block
 * routines then read across block edges through those slots, which must already hold decoded
 * samples.
 */
#include "decoder/smooth_filter.h"

#include <algorithm>
#include <initializer_list>

#include <emmintrin.h>

namespace {

inline uint8_t clampToByte(int32_t v) {
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

}  // namespace

SMOOTHING_MODE smoothingMode(const JPEG_PROPERTIES* p, int32_t scale) {
  if (p->smooth_upsampling != 1 || p->frame.max_h_sampling != 2) return SMOOTHING_MODE::kNone;
  if (p->frame.max_v_sampling == 1) return SMOOTHING_MODE::kHorizontal;
  // At a reduced scale a frame halved both ways gets no smoothing at all, not the horizontal
  // filter.
  if (p->frame.max_v_sampling == 2 && scale == 1) return SMOOTHING_MODE::kTwoWay;
  return SMOOTHING_MODE::kNone;
}

MCU_RANGE smoothingWindow(SMOOTHING_MODE mode, const MCU_RANGE& shown, int32_t perRow,
                          int32_t rows) {
  if (mode == SMOOTHING_MODE::kNone) return shown;
  MCU_RANGE w = shown;
  // Ends are exclusive: with perRow 10, columns 3 to 5 widen to 2 to 6, while 0 to 10 stays as it
  // is.
  w.first_column = std::max(shown.first_column - 1, 0);
  w.end_column = std::min(shown.end_column + 1, perRow);
  if (mode == SMOOTHING_MODE::kTwoWay) {
    w.first_row = std::max(shown.first_row - 1, 0);
    w.end_row = std::min(shown.end_row + 1, rows);
  }
  return w;
}

void advanceNeighbours(SMOOTH_NEIGHBOURS* n, int32_t samples) {
  for (const int16_t** q : {&n->above_left, &n->above, &n->above_right, &n->left, &n->right,
                            &n->below_left, &n->below, &n->below_right}) {
    // Horizontal mode leaves the rows above and below null, and they must stay null.
    if (*q != nullptr) *q += samples;
  }
}

void smoothBlockTwoWay(const int16_t* s, const SMOOTH_NEIGHBOURS& n, uint8_t* out, int32_t pitch) {
  TWO_WAY_ROWS rows;
  loadTwoWayRows(s, n, &rows);
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t dy = 0; dy < 2; ++dy) {
      __m128i even, odd;
      twoWayRow(rows, y, dy, &even, &odd);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (2 * y + dy) * pitch),
                       interleaveColumns(even, odd));
    }
  }
}

void smoothBlockHorizontal(const int16_t* s, const int16_t* left, const int16_t* right,
                           int32_t edge, uint8_t* out, int32_t pitch) {
  // The vector path stores 16 bytes a row, which only a full block fills.
  if (edge == 8) {
    for (int32_t y = 0; y < 8; ++y) {
      __m128i even, odd;
      horizontalRow(s, left, right, y, &even, &odd);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + y * pitch), interleaveColumns(even, odd));
    }
    return;
  }
  for (int32_t y = 0; y < edge; ++y) {
    const int16_t* row = s + 8 * y;
    uint8_t* o = out + y * pitch;
    for (int32_t x = 0; x < edge; ++x) {
      const int32_t a = 3 * row[x];
      const int32_t l = x > 0 ? row[x - 1] : left[8 * y + edge - 1];
      const int32_t r = x < edge - 1 ? row[x + 1] : right[8 * y];
      // 512 becomes the +128 level shift after >> 2; 1 and 2 alternate the rounding. Sample 10
      // with left 2 gives (30 + 2 + 513) >> 2 = 136.
      o[2 * x] = clampToByte((a + l + 513) >> 2);
      o[2 * x + 1] = clampToByte((a + r + 514) >> 2);
    }
  }
}
