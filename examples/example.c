/* Smallest use of the library.
 *
 *   rmx_example                      initialise a record, show the version and
 *                                    the defaults it was given, release it
 *   rmx_example in.jpg out.ppm       decode a JPEG file into a binary PPM (or a
 *                                    PGM for a grey image)
 */
#include <stdio.h>
#include <stdlib.h>

#include "rmx.h"

static int showDefaults(CODEC_PROPERTIES* properties) {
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
  return 0;
}

/* A parameters read first: it reports the size and colour model and leaves the
 * file open at the first scan, where the image read continues. */
static int decodeToPnm(CODEC_PROPERTIES* properties, char* input, const char* output) {
  properties->jpeg_file_name = input;
  int32_t status = rmxRead(properties, RMX_MODE_READ_PARAMS_FILE);
  if (status != RMX_STATUS_SUCCESS) {
    printf("reading the parameters of %s: %s\n", input, rmxErrorStr(status));
    return 1;
  }
  const int32_t width = properties->jpeg_width;
  const int32_t height = properties->jpeg_height;
  const int grey = properties->jpeg_channels == 1;
  printf("%s: %d x %d, %d components, colour %d, subsampling %d\n", input, (int)width, (int)height,
         (int)properties->jpeg_channels, (int)properties->jpeg_color, (int)properties->jpeg_subsampling);
  if (!grey && properties->jpeg_channels != 3) {
    printf("only grey and three-component images are written as PNM\n");
    return 1;
  }
  const int32_t channels = grey ? 1 : 3;
  uint8_t* pixels = (uint8_t*)malloc((size_t)width * (size_t)height * (size_t)channels);
  if (pixels == NULL) return 1;
  properties->pixel_buffer = pixels;
  properties->pixel_width = width;
  properties->pixel_height = height;
  properties->pixel_row_pad = 0;
  properties->pixel_channels = channels;
  properties->pixel_color = grey ? RMX_COLOR_GRAY : RMX_COLOR_RGB;
  status = rmxRead(properties, RMX_MODE_READ_IMAGE_FILE);
  if (status != RMX_STATUS_SUCCESS) {
    printf("decoding %s: %s\n", input, rmxErrorStr(status));
    free(pixels);
    return 1;
  }
  FILE* file = fopen(output, "wb");
  int failed = file == NULL;
  if (!failed) {
    fprintf(file, "P%c\n%d %d\n255\n", grey ? '5' : '6', (int)width, (int)height);
    const size_t bytes = (size_t)width * (size_t)height * (size_t)channels;
    failed = fwrite(pixels, 1, bytes, file) != bytes;
    failed |= fclose(file) != 0;
  }
  printf(failed ? "cannot write %s\n" : "wrote %s\n", output);
  free(pixels);
  return failed;
}

int main(int argc, char** argv) {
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

  int failed = argc >= 3 ? decodeToPnm(properties, argv[1], argv[2]) : showDefaults(properties);

  status = rmxFree(properties);
  printf("rmxFree: %s\n", rmxErrorStr(status));
  free(properties);
  return failed || status != RMX_STATUS_SUCCESS ? 1 : 0;
}
