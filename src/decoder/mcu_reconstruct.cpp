#include "decoder/mcu_reconstruct.h"

#include <cstring>

#include "codec/frame_grid.h"
#include "codec/mcu_buffer.h"
#include "codec/scan_record.h"
#include "decoder/scaled_output.h"
#include "decoder/smooth_upsampling.h"
#include "primitives/idct.h"

namespace {

// The inverse transform for one block at a read scale; one-block components of
// an image mixing 1x1 and 2x2 sampling come out one size larger, as many
// samples as the 2 x 2 blocks of a 2x2 component give together.
void inverseTransform(COEF_BLOCK* block, int32_t scale, bool larger) {
  switch (scale) {
    case 1:
      idct8x8Checked(block);
      break;
    case 2:
      larger ? idct8x8Checked(block) : idct8x8To4x4Checked(block);
      break;
    case 4:
      larger ? idct8x8To4x4Checked(block) : idct8x8To2x2Checked(block);
      break;
    default:
      larger ? idct8x8To2x2Checked(block) : idct8x8To1x1Checked(block);
      break;
  }
}

}  // namespace

void storeRawBlock(JPEG_PROPERTIES* p, int32_t frameComponent, int32_t bx, int32_t by,
                   int32_t planeBlocksPerRow, const COEF_BLOCK& block) {
  RAW_PLANES* raw = p->raw_planes;
  if (raw == nullptr || frameComponent < 0 || frameComponent >= kMaxRawPlanes) return;
  int16_t* plane = raw->planes[frameComponent];
  if (plane == nullptr || bx < 0 || by < 0 || bx >= planeBlocksPerRow) return;
  const ptrdiff_t pitch = static_cast<ptrdiff_t>(planeBlocksPerRow) * 8;
  int16_t* dst = plane + static_cast<ptrdiff_t>(by) * 8 * pitch + static_cast<ptrdiff_t>(bx) * 8;
  for (int32_t y = 0; y < 8; ++y) std::memcpy(dst + y * pitch, block.v + 8 * y, 16);
}

int32_t reconstructMcu(JPEG_PROPERTIES* p, SCAN_RECORD* scan, int32_t column, int32_t row,
                       int32_t blockCount, COEF_BLOCK* blocks,
                       int32_t mcusPerRow, int32_t mcuRows, int32_t scale, int32_t oneBlockLarger) {
  const bool flush = column >= mcusPerRow || row >= mcuRows;
  const FRAME_HEADER& frame = p->frame;
  const bool progressive = p->progressive_scan_count != 0;
  if (blockCount > kMcuBufferBlocks) blockCount = kMcuBufferBlocks;
  if (!flush) {
    // Blocks come component by component: frame components for progressive
    // images (whole MCUs out of the coefficient buffer), else the scan's.
    const int32_t components = progressive ? frame.component_count : scan->scan_component_count;
    const bool single = !progressive && components == 1;
    int32_t b = 0;
    for (int32_t k = 0; k < components && b < blockCount; ++k) {
      const int32_t h = progressive ? frameComponentH(frame, k) : scanComponentH(frame, scan->scan_components[k]);
      const int32_t v = progressive ? frameComponentV(frame, k) : scanComponentV(frame, scan->scan_components[k]);
      // A one-block component is one sampled 1x1; a one-component scan carries
      // one block per MCU whatever its factors.
      const bool larger = oneBlockLarger != 0 && h * v == 1;
      const int32_t count = single ? 1 : h * v;
      for (int32_t i = 0; i < count && b < blockCount; ++i) inverseTransform(&blocks[b++], scale, larger);
    }

    if (p->raw_planes != nullptr) {
      // Samples without the +128 shift into the caller's planes; no pixels. A
      // one-component scan walks its component's own block grid.
      const int32_t framePerRow = frameGrid(frame).mcus_per_row;
      b = 0;
      for (int32_t k = 0; k < components && b < blockCount; ++k) {
        const int32_t index = progressive ? k : scan->scan_components[k].frame_component_index;
        const int32_t fh = frameComponentH(frame, index);
        const int32_t fv = frameComponentV(frame, index);
        const int32_t blocksPerRow = framePerRow * fh;
        if (single) {
          storeRawBlock(p, index, column, row, blocksPerRow, blocks[b++]);
          break;
        }
        for (int32_t vy = 0; vy < fv; ++vy) {
          for (int32_t hx = 0; hx < fh && b < blockCount; ++hx) {
            storeRawBlock(p, index, column * fh + hx, row * fv + vy, blocksPerRow, blocks[b++]);
          }
        }
      }
      return 0;
    }
  }
  if (p->raw_planes != nullptr) return 0;
  const SmoothingMode smoothing = smoothingMode(p, scale);
  if (smoothing != SmoothingMode::kNone) {
    return smoothRingStep(p, &p->stream, scan, smoothing, column, row, blockCount, blocks, mcusPerRow,
                          mcuRows, scale, oneBlockLarger);
  }
  if (scale != 1) return writeScaledMcu(p, &p->stream, scan, column, row, 8 / scale, oneBlockLarger);
  MCU_ROUTINE routine = p->stream.workspace != nullptr ? p->stream.workspace->decoder_mcu_routine : nullptr;
  if (routine == nullptr) return RMX_STATUS_INVALID_JPEG_PROPERTIES;
  return routine(p, column, row);
}
