#include "codec/coefficient_buffer.h"

#include <cstring>

#include "codec/frame_grid.h"
#include "platform/platform_heap.h"

namespace {

// The record's size rounded up so that the blocks after it stay 16-byte aligned.
constexpr size_t kHeaderBytes = (sizeof(IMAGE_COEF_BUFFER) + 15) & ~size_t{15};

}  // namespace

size_t coefficientBufferBytes(int64_t blocks) {
  // Each block with its mask of non-zero coefficients (8 bytes) after all blocks.
  return kHeaderBytes + static_cast<size_t>(blocks) * (sizeof(COEF_BLOCK) + sizeof(uint64_t));
}

void releaseCoefficientBuffer(IMAGE_COEF_BUFFER* buffer) {
  if (buffer != nullptr) platformLargeFree(buffer, coefficientBufferBytes(buffer->capacity_blocks));
}

int32_t layoutCoefficientBuffer(JPEG_PROPERTIES* p) {
  const FRAME_HEADER& frame = p->frame;
  const int32_t n = frame.component_count;
  if (n < 1 || frame.components == nullptr) return RMX_STATUS_ERROR_COMP;
  if (n > kMaxProgressiveComponents) return RMX_STATUS_UNSUPPORTED_FRAME;
  const FRAME_GRID grid = frameGrid(frame);
  int32_t blocksPerMcu = 0;
  for (int32_t k = 0; k < n; ++k) blocksPerMcu += frameComponentH(frame, k) * frameComponentV(frame, k);
  if (blocksPerMcu > kMaxBlocksPerMcu) return RMX_STATUS_UNSUPPORTED_FRAME;
  if (grid.mcus_per_row < 1 || grid.mcu_rows < 1) return RMX_STATUS_ERROR_DNL;

  // Sizes in 64 bits: a 65535 x 65535 frame of 4:4:4:4 needs far more than 2^32 bytes.
  const int64_t blocks = static_cast<int64_t>(grid.mcus_per_row) * grid.mcu_rows * blocksPerMcu;
  IMAGE_COEF_BUFFER* buffer = p->coefficient_buffer;
  if (blocks > kMaxCoefficientBufferBytes / static_cast<int64_t>(sizeof(COEF_BLOCK))) {
    // Refused before anything is allocated; an earlier buffer is no use to this image.
    releaseCoefficientBuffer(buffer);
    p->coefficient_buffer = nullptr;
    return RMX_STATUS_MEMORY_ERROR;
  }
  if (buffer == nullptr || buffer->capacity_blocks < blocks) {
    // Nothing of the old buffer's content is wanted: release before allocating.
    releaseCoefficientBuffer(buffer);
    p->coefficient_buffer = nullptr;
    void* block = platformLargeAlloc(coefficientBufferBytes(blocks));
    if (block == nullptr) return RMX_STATUS_MEMORY_ERROR;
    buffer = static_cast<IMAGE_COEF_BUFFER*>(block);
    std::memset(buffer, 0, sizeof(IMAGE_COEF_BUFFER));
    buffer->capacity_blocks = blocks;
    buffer->blocks = reinterpret_cast<COEF_BLOCK*>(static_cast<uint8_t*>(block) + kHeaderBytes);
    buffer->ac_masks = reinterpret_cast<uint64_t*>(buffer->blocks + blocks);
    p->coefficient_buffer = buffer;
  }
  buffer->image_blocks = blocks;
  buffer->blocks_per_mcu = blocksPerMcu;
  buffer->mcus_per_row = grid.mcus_per_row;
  buffer->mcu_rows = grid.mcu_rows;
  buffer->component_count = n;
  int32_t offset = 0;
  for (int32_t k = 0; k < kMaxProgressiveComponents; ++k) {
    const bool present = k < n;
    const int32_t h = present ? frameComponentH(frame, k) : 1;
    const int32_t v = present ? frameComponentV(frame, k) : 1;
    buffer->component_offset[k] = offset;
    buffer->component_h[k] = h;
    buffer->component_v[k] = v;
    // The component's samples cover ceil(X * h / Hmax) columns and
    // ceil(Y * v / Vmax) rows (T.81 A.1.1); its blocks cover those.
    const int64_t columns = (static_cast<int64_t>(frame.frame_width) * h + grid.max_h - 1) / grid.max_h;
    const int64_t rows = (static_cast<int64_t>(frame.frame_height) * v + grid.max_v - 1) / grid.max_v;
    buffer->component_blocks_across[k] = present ? static_cast<int32_t>((columns + 7) / 8) : 0;
    buffer->component_blocks_down[k] = present ? static_cast<int32_t>((rows + 7) / 8) : 0;
    if (present) offset += h * v;
  }
  return RMX_STATUS_SUCCESS;
}
