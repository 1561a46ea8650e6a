#include "decoder/smooth_upsampling.h"

#include <cstring>
#include <initializer_list>

#include "decoder/scaled_output.h"
#include "platform/platform_heap.h"

namespace {

inline uint8_t clampToByte(int32_t v) {
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// The blocks of an MCU come component by component: the frame's components for
// progressive images (whole MCUs out of the coefficient buffer), else the scan's.
// Calls visit(first block index, h, v) for each component.
template <typename Visit>
void forEachMcuComponent(const JPEG_PROPERTIES* p, const SCAN_RECORD* scan, Visit visit) {
  const FRAME_HEADER& frame = p->frame;
  const bool progressive = p->progressive_scan_count != 0;
  const int32_t count = progressive ? frame.component_count : scan->scan_component_count;
  int32_t first = 0;
  for (int32_t k = 0; k < count && k < kMaxScanComponents; ++k) {
    const int32_t h = progressive ? frameComponentH(frame, k) : scanComponentH(frame, scan->scan_components[k]);
    const int32_t v = progressive ? frameComponentV(frame, k) : scanComponentV(frame, scan->scan_components[k]);
    visit(first, h, v);
    first += h * v;
  }
}

// Columns k..7 of every row of the first block of each component sampled once
// across repeat column k - 1: the chroma samples past the image's right edge
// become the edge sample, so the filter never mixes in MCU padding.
void replicateRightEdge(const JPEG_PROPERTIES* p, const SCAN_RECORD* scan, COEF_BLOCK* blocks,
                        int32_t blockCount, int32_t k) {
  if (k < 1 || k > 7) return;
  forEachMcuComponent(p, scan, [&](int32_t first, int32_t h, int32_t) {
    if (h != 1 || first >= blockCount) return;
    int16_t* s = blocks[first].v;
    for (int32_t y = 0; y < 8; ++y) {
      for (int32_t x = k; x < 8; ++x) s[8 * y + x] = s[8 * y + k - 1];
    }
  });
}

// Rows k..7 repeat row k - 1 in the first block of each component sampled once down.
void replicateBottomEdge(const JPEG_PROPERTIES* p, const SCAN_RECORD* scan, COEF_BLOCK* blocks,
                         int32_t blockCount, int32_t k) {
  if (k < 1 || k > 7) return;
  forEachMcuComponent(p, scan, [&](int32_t first, int32_t, int32_t v) {
    if (v != 1 || first >= blockCount) return;
    int16_t* s = blocks[first].v;
    for (int32_t y = k; y < 8; ++y) std::memcpy(s + 8 * y, s + 8 * (k - 1), 16);
  });
}

int32_t writeDelayed(JPEG_PROPERTIES* p, BYTE_STREAM* stream, SCAN_RECORD* scan, int32_t column,
                     int32_t row, int32_t scale, int32_t oneBlockLarger) {
  if (scale != 1) return writeScaledMcu(p, stream, scan, column, row, 8 / scale, oneBlockLarger);
  MCU_ROUTINE routine = stream->workspace != nullptr ? stream->workspace->decoder_mcu_routine : nullptr;
  return routine != nullptr ? routine(p, column, row) : -8;
}

int32_t horizontalStep(JPEG_PROPERTIES* p, BYTE_STREAM* stream, SCAN_RECORD* scan, int32_t c,
                       int32_t r, int32_t n, COEF_BLOCK* blocks, int32_t perRow, int32_t scale,
                       int32_t oneBlockLarger) {
  SMOOTH_RING* ring = p->smooth_ring;
  const int32_t e = 8 / scale;
  const ptrdiff_t slot = static_cast<ptrdiff_t>(n) * 64;
  int16_t* row1 = ring->ring_rows[1];
  if (c < perRow) {
    const bool last = c == perRow - 1;
    const int32_t rest = p->jpeg_width % 16;
    if (last && rest != 0) {
      replicateRightEdge(p, scan, blocks, n, (rest - 1 + 2 * scale) / (2 * scale));
    }
    std::memcpy(row1 + (c + 1) * slot, blocks, static_cast<size_t>(slot) * 2);
    for (int32_t b = 0; b < n; ++b) {
      const int16_t* s = blocks[b].v;
      for (int32_t y = 0; y < 8; ++y) {
        if (c == 0) row1[b * 64 + 8 * y + e - 1] = s[8 * y];
        if (last) row1[(perRow + 1) * slot + b * 64 + 8 * y] = s[8 * y + e - 1];
      }
    }
  }
  if (c > p->roi_left / (16 / scale)) {
    std::memcpy(blocks, row1 + c * slot, static_cast<size_t>(slot) * 2);
    return writeDelayed(p, stream, scan, c - 1, r, scale, oneBlockLarger);
  }
  return 0;
}

int32_t twoWayStep(JPEG_PROPERTIES* p, BYTE_STREAM* stream, SCAN_RECORD* scan, int32_t c,
                   int32_t r, int32_t n, COEF_BLOCK* blocks, int32_t perRow, int32_t rows,
                   int32_t oneBlockLarger) {
  SMOOTH_RING* ring = p->smooth_ring;
  int16_t** rr = ring->ring_rows;
  const ptrdiff_t slot = static_cast<ptrdiff_t>(n) * 64;
  if (r != ring->ring_mcu_row) {
    int16_t* oldFirst = rr[0];
    rr[0] = rr[1];
    rr[1] = rr[2];
    if (r == rows) {
      rr[2] = rr[3];
      rr[3] = oldFirst;
    } else {
      rr[2] = oldFirst;
    }
    ring->ring_mcu_row = r;
  }
  if (c < perRow && r < rows) {
    const bool lastColumn = c == perRow - 1;
    const bool lastRow = r == rows - 1;
    if (lastColumn && p->jpeg_width % 16 != 0) {
      replicateRightEdge(p, scan, blocks, n, ((p->jpeg_width % 16) + 1) >> 1);
    }
    if (lastRow && p->jpeg_height % 16 != 0) {
      replicateBottomEdge(p, scan, blocks, n, ((p->jpeg_height % 16) + 1) >> 1);
    }
    std::memcpy(rr[2] + (c + 1) * slot, blocks, static_cast<size_t>(slot) * 2);
    const ptrdiff_t right = (perRow + 1) * slot;
    for (int32_t b = 0; b < n; ++b) {
      const int16_t* s = blocks[b].v;
      const ptrdiff_t at = b * 64;
      for (int32_t y = 0; y < 8; ++y) {
        if (c == 0) rr[2][at + 8 * y + 7] = s[8 * y];
        if (lastColumn) rr[2][right + at + 8 * y] = s[8 * y + 7];
      }
      if (r == 0) {
        // Top margin: the row above the first MCU row is its own first row.
        std::memcpy(rr[1] + (c + 1) * slot + at + 56, s, 16);
        if (c == 0) rr[1][at + 63] = s[0];
        if (lastColumn) rr[1][right + at + 56] = s[7];
      }
      if (lastRow) {
        std::memcpy(rr[3] + (c + 1) * slot + at, s + 56, 16);
        if (c == 0) rr[3][at + 7] = s[56];
        if (lastColumn) rr[3][right + at] = s[63];
      }
    }
  }
  if (c > (p->roi_left >> 4) && r > (p->roi_top >> 4)) {
    std::memcpy(blocks, rr[1] + c * slot, static_cast<size_t>(slot) * 2);
    return writeDelayed(p, stream, scan, c - 1, r - 1, 1, oneBlockLarger);
  }
  return 0;
}

}  // namespace

SmoothingMode smoothingMode(const JPEG_PROPERTIES* p, int32_t scale) {
  if (p->smooth_upsampling != 1 || p->frame.max_h_sampling != 2) return SmoothingMode::kNone;
  if (p->frame.max_v_sampling == 1) return SmoothingMode::kHorizontal;
  if (p->frame.max_v_sampling == 2 && scale == 1) return SmoothingMode::kTwoWay;
  return SmoothingMode::kNone;
}

int32_t ensureSmoothRing(JPEG_PROPERTIES* p, int32_t slotsPerRow, int32_t blocksPerSlot) {
  const int64_t rowBlocks = static_cast<int64_t>(slotsPerRow) * blocksPerSlot;
  if (rowBlocks <= 0 || rowBlocks > INT32_MAX / 64) return RMX_STATUS_MEMORY_ERROR;
  SMOOTH_RING* ring = p->smooth_ring;
  if (ring != nullptr && ring->row_blocks >= rowBlocks) return 0;
  // A later image needs more room than the ring was made for: make it anew.
  if (ring == nullptr) {
    ring = static_cast<SMOOTH_RING*>(platformAlignedAlloc(sizeof(SMOOTH_RING), 16));
    if (ring == nullptr) return RMX_STATUS_MEMORY_ERROR;
    std::memset(ring, 0, sizeof(SMOOTH_RING));
    p->smooth_ring = ring;
  } else {
    platformAlignedFree(ring->storage);
    ring->storage = nullptr;
    ring->row_blocks = 0;
    for (int16_t*& r : ring->ring_rows) r = nullptr;
  }
  const size_t rowSamples = static_cast<size_t>(rowBlocks) * 64;
  auto* storage = static_cast<int16_t*>(platformAlignedAlloc(4 * rowSamples * sizeof(int16_t), 16));
  if (storage == nullptr) return RMX_STATUS_MEMORY_ERROR;
  ring->storage = storage;
  for (int32_t i = 0; i < 4; ++i) ring->ring_rows[i] = storage + i * rowSamples;
  ring->row_blocks = static_cast<int32_t>(rowBlocks);
  ring->ring_mcu_row = 0;
  return 0;
}

void freeSmoothRing(SMOOTH_RING* ring) {
  if (ring == nullptr) return;
  platformAlignedFree(ring->storage);
  platformAlignedFree(ring);
}

int32_t smoothRingStep(JPEG_PROPERTIES* p, BYTE_STREAM* stream, SCAN_RECORD* scan,
                       SmoothingMode mode, int32_t column, int32_t row, int32_t blockCount,
                       COEF_BLOCK* blocks, int32_t mcusPerRow, int32_t mcuRows, int32_t scale,
                       int32_t oneBlockLarger) {
  SMOOTH_RING* ring = p->smooth_ring;
  // The scan decoders size the ring before the first MCU; one that does not fit
  // this grid is never written past.
  if (ring == nullptr || ring->storage == nullptr ||
      static_cast<int64_t>(mcusPerRow + 2) * blockCount > ring->row_blocks) {
    return -8;
  }
  if (mode == SmoothingMode::kTwoWay) {
    return twoWayStep(p, stream, scan, column, row, blockCount, blocks, mcusPerRow, mcuRows,
                      oneBlockLarger);
  }
  if (row >= mcuRows) return 0;  // no row lag: nothing waits for a flush row
  return horizontalStep(p, stream, scan, column, row, blockCount, blocks, mcusPerRow, scale,
                        oneBlockLarger);
}

SMOOTH_NEIGHBOURS ringNeighbours(const SMOOTH_RING* ring, SmoothingMode mode, int32_t column,
                                 int32_t slotSamples) {
  SMOOTH_NEIGHBOURS n{};
  if (ring == nullptr || mode == SmoothingMode::kNone) return n;
  const ptrdiff_t slot = slotSamples;
  const int16_t* const* rr = ring->ring_rows;
  n.left = rr[1] + column * slot;
  n.right = rr[1] + (column + 2) * slot;
  if (mode == SmoothingMode::kTwoWay) {
    n.above_left = rr[0] + column * slot;
    n.above = rr[0] + (column + 1) * slot;
    n.above_right = rr[0] + (column + 2) * slot;
    n.below_left = rr[2] + column * slot;
    n.below = rr[2] + (column + 1) * slot;
    n.below_right = rr[2] + (column + 2) * slot;
  }
  return n;
}

void advanceNeighbours(SMOOTH_NEIGHBOURS* n, int32_t samples) {
  for (const int16_t** q : {&n->above_left, &n->above, &n->above_right, &n->left, &n->right,
                            &n->below_left, &n->below, &n->below_right}) {
    if (*q != nullptr) *q += samples;
  }
}

void smoothBlockTwoWay(const int16_t* s, const SMOOTH_NEIGHBOURS& n, uint8_t* out, int32_t pitch) {
  // The block with a one-sample border from its eight neighbours.
  int32_t pad[10][10];
  pad[0][0] = n.above_left[63];
  pad[0][9] = n.above_right[56];
  pad[9][0] = n.below_left[7];
  pad[9][9] = n.below_right[0];
  for (int32_t i = 0; i < 8; ++i) {
    pad[0][i + 1] = n.above[56 + i];
    pad[9][i + 1] = n.below[i];
    pad[i + 1][0] = n.left[8 * i + 7];
    pad[i + 1][9] = n.right[8 * i];
    for (int32_t x = 0; x < 8; ++x) pad[i + 1][x + 1] = s[8 * i + x];
  }
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t dy = 0; dy < 2; ++dy) {
      // Vertical 3:1 sums first; the horizontal 3:1 of those gives 9, 3, 3, 1.
      const int32_t* near = pad[y + 1];
      const int32_t* far = pad[dy == 0 ? y : y + 2];
      int32_t colsum[10];
      for (int32_t j = 0; j < 10; ++j) colsum[j] = 3 * near[j] + far[j];
      uint8_t* o = out + (2 * y + dy) * pitch;
      for (int32_t x = 0; x < 8; ++x) {
        o[2 * x] = clampToByte((3 * colsum[x + 1] + colsum[x] + 2048 + 8) >> 4);
        o[2 * x + 1] = clampToByte((3 * colsum[x + 1] + colsum[x + 2] + 2048 + 7) >> 4);
      }
    }
  }
}

void smoothBlockHorizontal(const int16_t* s, const int16_t* left, const int16_t* right,
                           int32_t edge, uint8_t* out, int32_t pitch) {
  for (int32_t y = 0; y < edge; ++y) {
    const int16_t* row = s + 8 * y;
    uint8_t* o = out + y * pitch;
    for (int32_t x = 0; x < edge; ++x) {
      const int32_t a = 3 * row[x];
      const int32_t l = x > 0 ? row[x - 1] : left[8 * y + edge - 1];
      const int32_t r = x < edge - 1 ? row[x + 1] : right[8 * y];
      o[2 * x] = clampToByte((a + l + 513) >> 2);
      o[2 * x + 1] = clampToByte((a + r + 514) >> 2);
    }
  }
}
