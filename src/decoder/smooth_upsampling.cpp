#include "decoder/smooth_upsampling.h"

#include <cstring>

#include "codec/io_mode.h"
#include "decoder/scaled_output.h"
#include "decoder/smoothed_ycc_output.h"
#include "platform/platform_heap.h"

namespace {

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

// Writes the MCU kept in ring slot `slot`. The output routines read the MCU
// buffer; the slot stands in for it during the call rather than being copied
// back (slots lie at multiples of 128 bytes in a 32-byte-aligned block, so the
// routines' aligned paths hold).
int32_t writeDelayed(JPEG_PROPERTIES* p, BYTE_STREAM* stream, SCAN_RECORD* scan, int16_t* slot,
                     int32_t column, int32_t row, int32_t scale, int32_t oneBlockLarger) {
  int16_t* const buffer = p->mcu_blocks;
  p->mcu_blocks = slot;
  int32_t status = RMX_STATUS_INVALID_JPEG_PROPERTIES;
  if (scale != 1) {
    status = writeScaledMcu(p, stream, scan, column, row, 8 / scale, oneBlockLarger);
  } else if (stream->workspace != nullptr && stream->workspace->decoder_mcu_routine != nullptr) {
    status = stream->workspace->decoder_mcu_routine(p, column, row);
  }
  p->mcu_blocks = buffer;
  return status;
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
    if (blocks->v != row1 + (c + 1) * slot) std::memcpy(row1 + (c + 1) * slot, blocks, static_cast<size_t>(slot) * 2);
    for (int32_t b = 0; b < n && (c == 0 || last); ++b) {
      const int16_t* s = blocks[b].v;
      for (int32_t y = 0; y < 8; ++y) {
        if (c == 0) row1[b * 64 + 8 * y + e - 1] = s[8 * y];
        if (last) row1[(perRow + 1) * slot + b * 64 + 8 * y] = s[8 * y + e - 1];
      }
    }
  }
  int32_t column = 0;
  int32_t row = 0;
  if (smoothRingWrites(p, SMOOTHING_MODE::kHorizontal, c, r, r + 1, scale, &column, &row)) {
    return writeDelayed(p, stream, scan, row1 + c * slot, column, row, scale, oneBlockLarger);
  }
  return 0;
}

// Two-way smoothing: the ring rows move up by one when MCU row r begins (the
// flush row r == rows brings the bottom margin in as row 2).
void moveRingToRow(SMOOTH_RING* ring, int32_t r, int32_t rows) {
  if (r == ring->ring_mcu_row) return;
  int16_t** rr = ring->ring_rows;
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

int32_t twoWayStep(JPEG_PROPERTIES* p, BYTE_STREAM* stream, SCAN_RECORD* scan, int32_t c,
                   int32_t r, int32_t n, COEF_BLOCK* blocks, int32_t perRow, int32_t rows,
                   int32_t oneBlockLarger) {
  SMOOTH_RING* ring = p->smooth_ring;
  int16_t** rr = ring->ring_rows;
  const ptrdiff_t slot = static_cast<ptrdiff_t>(n) * 64;
  moveRingToRow(ring, r, rows);
  if (c < perRow && r < rows) {
    const bool lastColumn = c == perRow - 1;
    const bool lastRow = r == rows - 1;
    if (lastColumn && p->jpeg_width % 16 != 0) {
      replicateRightEdge(p, scan, blocks, n, ((p->jpeg_width % 16) + 1) >> 1);
    }
    if (lastRow && p->jpeg_height % 16 != 0) {
      replicateBottomEdge(p, scan, blocks, n, ((p->jpeg_height % 16) + 1) >> 1);
    }
    if (blocks->v != rr[2] + (c + 1) * slot) std::memcpy(rr[2] + (c + 1) * slot, blocks, static_cast<size_t>(slot) * 2);
    const ptrdiff_t right = (perRow + 1) * slot;
    // The margins: only MCUs at an edge of the grid fill them.
    const bool edge = c == 0 || lastColumn || r == 0 || lastRow;
    for (int32_t b = 0; b < n && edge; ++b) {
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
  int32_t column = 0;
  int32_t row = 0;
  if (smoothRingWrites(p, SMOOTHING_MODE::kTwoWay, c, r, rows, 1, &column, &row)) {
    return writeDelayed(p, stream, scan, rr[1] + c * slot, column, row, 1, oneBlockLarger);
  }
  return 0;
}

// The compact layout's slots: MCU column s - 1 (slot 0 and slot
// mcus_per_row + 1 the margins) in slot s % 3. Writing MCU c needs slots c,
// c + 1 and c + 2; the step that stores MCU c + 2 (slot c + 3) comes after.
constexpr int32_t kCompactSlots = 3;
// Four luma blocks, Cb and Cr: the one MCU layout the compact ring serves.
constexpr int32_t kCompactBlocks = 6;

// Column `to` of every block row of every block of slot `margin` repeats
// column `from` of slot `source`: the samples past the image's left or right
// edge are the edge's own.
void fillMargin(int16_t* margin, const int16_t* source, int32_t to, int32_t from) {
  for (int32_t i = 0; i < kCompactBlocks * 8; ++i) margin[8 * i + to] = source[8 * i + from];
}

// Whether the ring is laid out for a grid of mcusPerRow MCUs of blockCount
// blocks: the scan decoders size it before the first MCU; one that does not
// fit the grid is never written past.
bool ringFits(const SMOOTH_RING* ring, int32_t blockCount, int32_t mcusPerRow) {
  if (ring == nullptr || ring->storage == nullptr) return false;
  if (ring->compact == 1) return blockCount == kCompactBlocks && mcusPerRow <= ring->carry_columns;
  return static_cast<int64_t>(mcusPerRow + 2) * blockCount <= ring->row_blocks;
}

// The compact layout's step (smoothRingStep): stores MCU (c, r), then hands
// MCU (c - 1, r) with its neighbours to the fused output, which writes its rows
// but the last and the last row of the MCU above it; the flush row writes the
// last MCU row's last rows. What is written is what the rows layout writes, as
// soon as the MCUs it is made from have arrived.
int32_t compactStep(JPEG_PROPERTIES* p, SCAN_RECORD* scan, int32_t c, int32_t r, COEF_BLOCK* blocks,
                    int32_t perRow, int32_t rows) {
  SMOOTH_RING* ring = p->smooth_ring;
  // Slot c + 1 (MCU c), slot c (MCU c - 1) and slot c - 1 (MCU c - 2).
  const int32_t k = (c + 1) % kCompactSlots;
  int16_t* const* slots = ring->ring_rows;
  int16_t* const here = slots[k];
  int16_t* const before = slots[k == 0 ? 2 : k - 1];
  int16_t* const twoBefore = slots[k == 2 ? 0 : k + 1];
  if (c < perRow && r < rows) {
    if (c == perRow - 1 && p->jpeg_width % 16 != 0) {
      replicateRightEdge(p, scan, blocks, kCompactBlocks, ((p->jpeg_width % 16) + 1) >> 1);
    }
    if (r == rows - 1 && p->jpeg_height % 16 != 0) {
      replicateBottomEdge(p, scan, blocks, kCompactBlocks, ((p->jpeg_height % 16) + 1) >> 1);
    }
    if (blocks->v != here) std::memcpy(here, blocks, sizeof(COEF_BLOCK) * kCompactBlocks);
    if (c == 0) fillMargin(before, here, 7, 0);
  }
  // MCU m = c - 1 goes out when a region shows its column (whole-image reads
  // have no region: every column).
  const int32_t m = c - 1;
  if (m < 0 || m < (p->roi_left >> 4)) return 0;
  auto* carry = reinterpret_cast<SMOOTHED_CARRY*>(ring->carry) + m;
  const int32_t firstShownRow = p->roi_top >> 4;
  if (r >= rows) {
    if (rows - 1 >= firstShownRow) writeSmoothedTwoWayLastRow(p, carry, m, rows - 1);
    return 0;
  }
  if (c == perRow) fillMargin(here, before, 0, 7);
  writeSmoothedTwoWayMcu(p, twoBefore, before, here, carry, m, r, r == 0, r >= firstShownRow, r > firstShownRow);
  return 0;
}

}  // namespace

int32_t ensureSmoothRing(JPEG_PROPERTIES* p, int32_t slotsPerRow, int32_t blocksPerSlot) {
  const int64_t rowBlocks = static_cast<int64_t>(slotsPerRow) * blocksPerSlot;
  if (rowBlocks <= 0 || rowBlocks > INT32_MAX / 64) return RMX_STATUS_MEMORY_ERROR;
  SMOOTH_RING* ring = p->smooth_ring;
  if (ring == nullptr) {
    ring = static_cast<SMOOTH_RING*>(platformAlignedAlloc(sizeof(SMOOTH_RING), 16));
    if (ring == nullptr) return RMX_STATUS_MEMORY_ERROR;
    std::memset(ring, 0, sizeof(SMOOTH_RING));
    p->smooth_ring = ring;
  }
  ring->fused_output = 0;  // the output's settings may have changed since
  const bool compact = blocksPerSlot == kCompactBlocks &&
                       smoothingMode(p, readScale(p->io_mode)) == SMOOTHING_MODE::kTwoWay && fusedTwoWayOutput(p);
  const int64_t slotBytes = int64_t{blocksPerSlot} * static_cast<int64_t>(sizeof(COEF_BLOCK));
  const int64_t bytes = compact ? kCompactSlots * slotBytes + (slotsPerRow - 2) * static_cast<int64_t>(sizeof(SMOOTHED_CARRY))
                                : 4 * rowBlocks * static_cast<int64_t>(sizeof(COEF_BLOCK));
  if (ring->storage != nullptr && ring->storage_bytes >= bytes) {
    // The layout as the last call left it serves a continued read, whose kept
    // MCUs it holds.
    if (compact && ring->compact == 1 && ring->carry_columns >= slotsPerRow - 2) return 0;
    if (!compact && ring->compact == 0 && ring->row_blocks >= rowBlocks) return 0;
  } else {
    // A later image needs more room than the ring was made for: make it anew.
    platformAlignedFree(ring->storage);
    ring->storage = nullptr;
    ring->storage_bytes = 0;
    ring->row_blocks = 0;
    ring->carry = nullptr;
    ring->carry_columns = 0;
    for (int16_t*& r : ring->ring_rows) r = nullptr;
    auto* storage = static_cast<int16_t*>(platformAlignedAlloc(static_cast<size_t>(bytes), 32));
    if (storage == nullptr) return RMX_STATUS_MEMORY_ERROR;
    ring->storage = storage;
    ring->storage_bytes = bytes;
  }
  int16_t* const storage = ring->storage;
  ring->compact = compact ? 1 : 0;
  ring->ring_mcu_row = 0;
  if (compact) {
    for (int32_t i = 0; i < kCompactSlots; ++i) ring->ring_rows[i] = storage + i * blocksPerSlot * 64;
    ring->ring_rows[3] = nullptr;
    ring->carry = reinterpret_cast<uint8_t*>(storage) + kCompactSlots * slotBytes;
    ring->carry_columns = slotsPerRow - 2;
    ring->row_blocks = 0;
    return 0;
  }
  const size_t rowSamples = static_cast<size_t>(rowBlocks) * 64;
  for (int32_t i = 0; i < 4; ++i) ring->ring_rows[i] = storage + static_cast<size_t>(i) * rowSamples;
  ring->row_blocks = static_cast<int32_t>(rowBlocks);
  ring->carry = nullptr;
  ring->carry_columns = 0;
  return 0;
}

int32_t smoothRingStep(JPEG_PROPERTIES* p, BYTE_STREAM* stream, SCAN_RECORD* scan,
                       SMOOTHING_MODE mode, int32_t column, int32_t row, int32_t blockCount,
                       COEF_BLOCK* blocks, int32_t mcusPerRow, int32_t mcuRows, int32_t scale,
                       int32_t oneBlockLarger) {
  const SMOOTH_RING* ring = p->smooth_ring;
  if (!ringFits(ring, blockCount, mcusPerRow)) return RMX_STATUS_INVALID_JPEG_PROPERTIES;
  if (ring->compact == 1) {
    if (mode != SMOOTHING_MODE::kTwoWay || scale != 1) return RMX_STATUS_INVALID_JPEG_PROPERTIES;
    return compactStep(p, scan, column, row, blocks, mcusPerRow, mcuRows);
  }
  if (mode == SMOOTHING_MODE::kTwoWay) {
    return twoWayStep(p, stream, scan, column, row, blockCount, blocks, mcusPerRow, mcuRows,
                      oneBlockLarger);
  }
  if (row >= mcuRows) return 0;  // no row lag: nothing waits for a flush row
  return horizontalStep(p, stream, scan, column, row, blockCount, blocks, mcusPerRow, scale,
                        oneBlockLarger);
}

COEF_BLOCK* smoothRingSlot(JPEG_PROPERTIES* p, SMOOTHING_MODE mode, int32_t column, int32_t row,
                           int32_t blockCount, int32_t mcusPerRow, int32_t mcuRows, COEF_BLOCK* blocks) {
  SMOOTH_RING* ring = p->smooth_ring;
  if (mode == SMOOTHING_MODE::kNone || !ringFits(ring, blockCount, mcusPerRow) || column < 0 || row < 0 ||
      column >= mcusPerRow || row >= mcuRows) {
    return blocks;
  }
  if (ring->compact == 1) return reinterpret_cast<COEF_BLOCK*>(ring->ring_rows[(column + 1) % kCompactSlots]);
  if (mode == SMOOTHING_MODE::kTwoWay) moveRingToRow(ring, row, mcuRows);
  int16_t* rowStart = ring->ring_rows[mode == SMOOTHING_MODE::kTwoWay ? 2 : 1];
  return reinterpret_cast<COEF_BLOCK*>(rowStart + static_cast<ptrdiff_t>(column + 1) * blockCount * 64);
}

bool smoothRingWrites(const JPEG_PROPERTIES* p, SMOOTHING_MODE mode, int32_t column, int32_t row, int32_t mcuRows,
                      int32_t scale, int32_t* writtenColumn, int32_t* writtenRow) {
  if (mode == SMOOTHING_MODE::kTwoWay) {
    // One MCU and one MCU row late; nothing left of or above a region's first
    // MCU (16 x 16 pixels at full scale).
    if (column <= (p->roi_left >> 4) || row <= (p->roi_top >> 4)) return false;
    *writtenColumn = column - 1;
    *writtenRow = row - 1;
    return true;
  }
  if (mode != SMOOTHING_MODE::kHorizontal || row >= mcuRows) return false;
  // One MCU late; nothing left of the first MCU column a region shows (no
  // division for a whole-image read).
  const int32_t firstShown = p->roi_left == 0 ? 0 : p->roi_left / (16 / scale);
  if (column <= firstShown) return false;
  *writtenColumn = column - 1;
  *writtenRow = row;
  return true;
}

bool flushSmoothedMcus(JPEG_PROPERTIES* p, SCAN_RECORD* scan, SMOOTHING_MODE mode,
                       const MCU_RANGE& window, int32_t column, int32_t row, int32_t blockCount,
                       COEF_BLOCK* blocks, int32_t perRow, int32_t rows, int32_t scale,
                       int32_t oneBlockLarger, MCU_POSITION* written) {
  if (column != window.end_column - 1) return false;
  bool any = false;
  const auto step = [&](int32_t c, int32_t r) {
    smoothRingStep(p, &p->stream, scan, mode, c, r, blockCount, blocks, perRow, rows, scale, oneBlockLarger);
    if (smoothRingWrites(p, mode, c, r, rows, scale, &written->column, &written->row)) any = true;
  };
  const bool rightEdge = window.end_column == perRow;
  if (rightEdge) step(perRow, row);
  if (mode != SMOOTHING_MODE::kTwoWay || row != window.end_row - 1 || window.end_row != rows) return any;
  // The flush row writes the last row's MCUs, each from its slot (column c
  // writes MCU c - 1); an MCU fed only as a right neighbour is not written.
  const int32_t last = rightEdge ? perRow : window.end_column - 1;
  for (int32_t c = window.first_column; c <= last; ++c) step(c, rows);
  return any;
}

// The ring's rows are carved from one allocation the record keeps (the rows
// rotate, so no row pointer names it); both go.
void releaseSmoothRing(SMOOTH_RING* ring) {
  platformAlignedFree(ring->storage);
  platformAlignedFree(ring);
}
