#include "decoder/coefficient_buffer.h"

#include <cstring>

int32_t prepareCoefficientBuffer(JPEG_PROPERTIES* p) {
  const int32_t status = layoutCoefficientBuffer(p);
  if (status != RMX_STATUS_SUCCESS) return status;
  IMAGE_COEF_BUFFER* buffer = p->coefficient_buffer;
  buffer->output_done = 0;
  buffer->image_decoded = 0;
  std::memset(buffer->coefficient_bits, kCoefficientUncoded, sizeof(buffer->coefficient_bits));
  std::memset(buffer->blocks, 0, static_cast<size_t>(buffer->image_blocks) * sizeof(COEF_BLOCK));
  return 0;
}
