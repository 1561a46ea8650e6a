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
