#include "interface/write_driver.h"

#include "codec/file_access.h"
#include "interface/validate_properties.h"

namespace {

// Every negative result closes a file left open on the record and drops its handle.
int32_t fail(JPEG_PROPERTIES* jp, int32_t status) {
  closeStreamFile(&jp->stream);
  return status;
}

}  // namespace

int32_t writeImage(CODEC_PROPERTIES* properties, int32_t mode) {
  JPEG_PROPERTIES* jp = &properties->jpeg_properties;
  jp->io_mode = mode;
  jp->stream.coder_state = jp->stream.workspace->coder_state;
  if (properties->use_jpeg_properties == 0) {
    const int32_t status = validateProperties(properties);
    if (status != RMX_STATUS_SUCCESS) return fail(jp, status);
  }
  return fail(jp, RMX_STATUS_INVALID_JPEG_PROPERTIES);  // no encoder yet
}
