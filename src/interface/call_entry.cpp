#include "interface/call_entry.h"

#include "interface/validate_properties.h"

int32_t checkCallEntry(const CODEC_PROPERTIES* properties, int32_t mode, CALL_DIRECTION direction) {
  if (properties == nullptr) return RMX_STATUS_INVALID_JPEG_PROPERTIES;
  const CODER_WORKSPACE* workspace = properties->jpeg_properties.stream.workspace;
  if (workspace == nullptr || workspace->coder_state == nullptr) return RMX_STATUS_INVALID_JPEG_PROPERTIES;
  const bool wrongDirection = direction == CALL_DIRECTION_READ ? isWriteMode(mode) : isReadMode(mode);
  if (wrongDirection) return RMX_STATUS_INVALID_JPEG_PROPERTIES;
  return RMX_STATUS_SUCCESS;
}

void copyPublicFieldsIn(const CODEC_PROPERTIES* cp, JPEG_PROPERTIES* jp, CALL_DIRECTION direction) {
  jp->pixel_buffer = cp->pixel_buffer;
  jp->pixel_width = cp->pixel_width;
  jp->pixel_height = cp->pixel_height;
  jp->pixel_row_pad = cp->pixel_row_pad;
  jp->pixel_channels = cp->pixel_channels;
  jp->pixel_color = cp->pixel_color;
  jp->pixel_subsampling = cp->pixel_subsampling;
  jp->jpeg_file_name = cp->jpeg_file_name;
  jp->jpeg_buffer = cp->jpeg_buffer;
  jp->jpeg_buffer_size = cp->jpeg_buffer_size;
  jp->jpeg_color = cp->jpeg_color;
  jp->color_conversion = cp->color_conversion;
  jp->resampling = cp->resampling;
  jp->jpeg_quality = cp->jpeg_quality;
  if (direction == CALL_DIRECTION_WRITE) {
    jp->jpeg_width = cp->jpeg_width;
    jp->jpeg_height = cp->jpeg_height;
    jp->jpeg_channels = cp->jpeg_channels;
    jp->jpeg_subsampling = cp->jpeg_subsampling;
  }
}
