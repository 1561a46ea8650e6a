// Placeholder exports; replaced as the foundation lands.
#include "rmx.h"

extern "C" {
RMX_API int32_t rmxInit(CODEC_PROPERTIES*) { return -8; }
RMX_API int32_t rmxRead(CODEC_PROPERTIES*, int32_t) { return -8; }
RMX_API int32_t rmxWrite(CODEC_PROPERTIES*, int32_t) { return -8; }
RMX_API int32_t rmxFree(CODEC_PROPERTIES*) { return -8; }
RMX_API const char* rmxErrorStr(int32_t) { return "Unknown error code"; }
RMX_API const void* rmxGetLibVersion(void) { return nullptr; }
}
