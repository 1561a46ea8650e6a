#include "decoder/scan/progressive_buffer.h"

#include <cstring>

#include "codec/scan_record.h"

int32_t prepareCoefficientBuffer(JPEG_PROPERTIES* p) {
  const int32_t status = layoutCoefficientBuffer(p);
  if (status != RMX_STATUS_SUCCESS) return status;
  IMAGE_COEF_BUFFER* buffer = p->coefficient_buffer;
  buffer->output_done = 0;
  buffer->image_decoded = 0;
  std::memset(buffer->coefficient_bits, kCoefficientUncoded, sizeof(buffer->coefficient_bits));
  buffer->written_mcus = 0;
  return 0;
}

void extendWrittenMcus(IMAGE_COEF_BUFFER* buffer, int64_t end) {
  const int64_t total = static_cast<int64_t>(buffer->mcus_per_row) * buffer->mcu_rows;
  if (end > total) end = total;
  const int64_t first = buffer->written_mcus;
  if (end <= first) return;
  const int64_t perMcu = buffer->blocks_per_mcu;
  const size_t blocks = static_cast<size_t>((end - first) * perMcu);
  std::memset(buffer->blocks + first * perMcu, 0, blocks * sizeof(COEF_BLOCK));
  std::memset(buffer->ac_masks + first * perMcu, 0, blocks * sizeof(uint64_t));
  buffer->written_mcus = end;
}

const COEF_BLOCK* readMcuBlocks(const IMAGE_COEF_BUFFER* buffer, int32_t column, int32_t row) {
  alignas(16) static const COEF_BLOCK kZeroMcu[kMaxBlocksPerMcu] = {};
  const int64_t index = static_cast<int64_t>(row) * buffer->mcus_per_row + column;
  return index < buffer->written_mcus ? mcuBlocks(buffer, column, row) : kZeroMcu;
}
