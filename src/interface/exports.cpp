// The six exported functions. Each one is a thin door onto the routine that does
// the work, so the export list stays easy to audit.
#include "rmx.h"

#include "interface/call_entry.h"
#include "interface/lib_version.h"
#include "interface/lifecycle.h"
#include "interface/read_driver.h"
#include "interface/status_text.h"
#include "interface/write_driver.h"

extern "C" {

RMX_API int32_t rmxInit(CODEC_PROPERTIES* properties) { return initProperties(properties); }

RMX_API int32_t rmxRead(CODEC_PROPERTIES* properties, int32_t mode) {
  const int32_t status = checkCallEntry(properties, mode, CALL_DIRECTION_READ);
  if (status != RMX_STATUS_SUCCESS) return status;
  return runReadDriver(properties, mode);
}

RMX_API int32_t rmxWrite(CODEC_PROPERTIES* properties, int32_t mode) {
  const int32_t status = checkCallEntry(properties, mode, CALL_DIRECTION_WRITE);
  if (status != RMX_STATUS_SUCCESS) return status;
  return writeImage(properties, mode);
}

RMX_API int32_t rmxFree(CODEC_PROPERTIES* properties) { return freeProperties(properties); }

RMX_API const char* rmxErrorStr(int32_t status) { return statusText(status); }

RMX_API const RMX_LIB_VERSION* rmxGetLibVersion(void) { return &kLibVersion; }

}  // extern "C"
