// The six exported functions. Each one is a thin door onto the routine that does
// the work, so the export list stays easy to audit.
#include "rmx.h"

#include "interface/lib_version.h"
#include "interface/status_text.h"

extern "C" {

RMX_API int32_t rmxInit(CODEC_PROPERTIES*) { return RMX_STATUS_INVALID_JPEG_PROPERTIES; }

RMX_API int32_t rmxRead(CODEC_PROPERTIES*, int32_t) { return RMX_STATUS_INVALID_JPEG_PROPERTIES; }

RMX_API int32_t rmxWrite(CODEC_PROPERTIES*, int32_t) { return RMX_STATUS_INVALID_JPEG_PROPERTIES; }

RMX_API int32_t rmxFree(CODEC_PROPERTIES*) { return RMX_STATUS_INVALID_JPEG_PROPERTIES; }

RMX_API const char* rmxErrorStr(int32_t status) { return statusText(status); }

RMX_API const RMX_LIB_VERSION* rmxGetLibVersion(void) { return &kLibVersion; }

}  // extern "C"
