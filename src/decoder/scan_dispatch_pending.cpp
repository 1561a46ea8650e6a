// Provisional scan dispatch, for as long as no scan decoder is built: every scan
// is refused, so a read ends cleanly at its first scan. The scan decoders replace
// this file.
#include "decoder/scan_dispatch.h"

int32_t decodeScan(uint32_t* markerCode, BYTE_STREAM*, SCAN_RECORD*, JPEG_PROPERTIES*) {
  *markerCode = 0;
  return RMX_STATUS_INVALID_JPEG_PROPERTIES;
}
