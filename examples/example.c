/* Smallest use of the library: initialise a record, show the version and the
 * defaults it was given, release it. */
#include <stdio.h>
#include <stdlib.h>

#include "rmx.h"

int main(void) {
  const RMX_LIB_VERSION* version = rmxGetLibVersion();
  printf("%s %s %s, built %s\n", version->library_name, version->version_text,
         version->internal_version_text, version->build_date);

  /* The record is large (7320 bytes); keep it off the stack. */
  CODEC_PROPERTIES* properties = (CODEC_PROPERTIES*)malloc(sizeof(CODEC_PROPERTIES));
  if (properties == NULL) return 1;
  int32_t status = rmxInit(properties);
  if (status != RMX_STATUS_SUCCESS) {
    printf("rmxInit: %s\n", rmxErrorStr(status));
    free(properties);
    return 1;
  }

  printf("defaults:\n");
  printf("  pixel_channels    %d\n", (int)properties->pixel_channels);
  printf("  pixel_color       %d\n", (int)properties->pixel_color);
  printf("  pixel_subsampling %d\n", (int)properties->pixel_subsampling);
  printf("  jpeg_channels     %d\n", (int)properties->jpeg_channels);
  printf("  jpeg_color        %d\n", (int)properties->jpeg_color);
  printf("  jpeg_subsampling  %d\n", (int)properties->jpeg_subsampling);
  printf("  color_conversion  %d\n", (int)properties->color_conversion);
  printf("  resampling        %d\n", (int)properties->resampling);
  printf("  jpeg_quality      %d\n", (int)properties->jpeg_quality);
  printf("  io_mode           %d\n", (int)properties->jpeg_properties.io_mode);

  status = rmxFree(properties);
  printf("rmxFree: %s\n", rmxErrorStr(status));
  free(properties);
  return status == RMX_STATUS_SUCCESS ? 0 : 1;
}
