/*
 * Readies the whole-image coefficient buffer and zeroes its blocks as late as possible, component
 * by component. Preparing marks the image's components stale; a scan that claims them either has
 * them zeroed at once or leaves them in the clearing state, with cleared_mcus telling how far
 * zeroing has come. Whatever is still stale or half cleared is finished by clearStaleBlocks or by
 * the next claim.
 */
#include "decoder/coefficient_buffer.h"

#include <cstring>

int32_t prepareCoefficientBuffer(JPEG_PROPERTIES* p) {
  const int32_t status = layoutCoefficientBuffer(p);
  if (status != RMX_STATUS_SUCCESS) return status;
  IMAGE_COEF_BUFFER* buffer = p->coefficient_buffer;
  buffer->output_done = 0;
  buffer->image_decoded = 0;
  // A byte fill works here because the entries are int8_t.
  std::memset(buffer->coefficient_bits, kCoefficientUncoded, sizeof(buffer->coefficient_bits));
  for (int32_t k = 0; k < kMaxProgressiveComponents; ++k) {
    buffer->component_clear[k] = k < buffer->component_count ? kBlocksStale : kBlocksClear;
  }
  buffer->cleared_mcus = 0;
  return 0;
}

namespace {

// Zeroes the blocks of the components whose state is `state`, MCUs [first, end).
void zeroComponents(IMAGE_COEF_BUFFER* buffer, int8_t state, int64_t first) {
  const int64_t end = static_cast<int64_t>(buffer->mcus_per_row) * buffer->mcu_rows;
  if (first >= end) return;
  const int32_t perMcu = buffer->blocks_per_mcu;
  bool all = true;
  for (int32_t k = 0; k < buffer->component_count; ++k) all = all && buffer->component_clear[k] == state;
  // With all components in the same state the blocks form one contiguous run, so a single memset
  // covers them.
  if (all) {
    std::memset(buffer->blocks + first * perMcu, 0, static_cast<size_t>((end - first) * perMcu) * sizeof(COEF_BLOCK));
    return;
  }
  for (int32_t k = 0; k < buffer->component_count; ++k) {
    if (buffer->component_clear[k] != state) continue;
    const size_t bytes = static_cast<size_t>(buffer->component_h[k] * buffer->component_v[k]) * sizeof(COEF_BLOCK);
    COEF_BLOCK* block = buffer->blocks + first * perMcu + buffer->component_offset[k];
    // Steps over the other components' blocks: with six blocks per MCU, a one-block component at
    // offset 4 clears blocks 4, 10, 16 and so on.
    for (int64_t m = first; m < end; ++m, block += perMcu) std::memset(block, 0, bytes);
  }
}

void markComponents(IMAGE_COEF_BUFFER* buffer, int8_t from, int8_t to) {
  for (int32_t k = 0; k < buffer->component_count; ++k) {
    if (buffer->component_clear[k] == from) buffer->component_clear[k] = to;
  }
}

}  // namespace

void clearStaleBlocks(IMAGE_COEF_BUFFER* buffer, bool including_clearing) {
  if (including_clearing) {
    // Starts at cleared_mcus, leaving the blocks of earlier MCUs untouched.
    zeroComponents(buffer, kBlocksClearing, buffer->cleared_mcus);
    markComponents(buffer, kBlocksClearing, kBlocksClear);
  }
  zeroComponents(buffer, kBlocksStale, 0);
  markComponents(buffer, kBlocksStale, kBlocksClear);
}

void claimScanComponents(IMAGE_COEF_BUFFER* buffer, const SCAN_RECORD* scan, bool clears_as_it_goes) {
  // Finishes the previous claim first, while cleared_mcus still belongs to it; the reset below
  // would lose that position.
  zeroComponents(buffer, kBlocksClearing, buffer->cleared_mcus);
  markComponents(buffer, kBlocksClearing, kBlocksClear);
  for (int32_t j = 0; j < scan->scan_component_count; ++j) {
    const int32_t k = scan->scan_components[j].frame_component_index;
    // Only stale components change state, so one that is already clear keeps the coefficients of
    // earlier scans.
    if (buffer->component_clear[k] == kBlocksStale) buffer->component_clear[k] = kBlocksClearing;
  }
  if (clears_as_it_goes) {
    buffer->cleared_mcus = 0;
    return;
  }
  zeroComponents(buffer, kBlocksClearing, 0);
  markComponents(buffer, kBlocksClearing, kBlocksClear);
}
