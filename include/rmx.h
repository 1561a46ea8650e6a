/* Public interface of the rmx JPEG codec (placeholder: the records land with the foundation). */
#ifndef RMX_H
#define RMX_H

#include <stdint.h>

#if defined(_WIN32)
#  if defined(RMX_BUILDING_LIBRARY)
#    define RMX_API __declspec(dllexport)
#  else
#    define RMX_API __declspec(dllimport)
#  endif
#else
#  define RMX_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CODEC_PROPERTIES CODEC_PROPERTIES;

RMX_API int32_t rmxInit(CODEC_PROPERTIES* properties);
RMX_API int32_t rmxRead(CODEC_PROPERTIES* properties, int32_t mode);
RMX_API int32_t rmxWrite(CODEC_PROPERTIES* properties, int32_t mode);
RMX_API int32_t rmxFree(CODEC_PROPERTIES* properties);
RMX_API const char* rmxErrorStr(int32_t status);
RMX_API const void* rmxGetLibVersion(void);

#ifdef __cplusplus
}
#endif
#endif
