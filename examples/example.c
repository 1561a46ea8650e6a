/* Smallest use of the library.
 *
 *   rmx_example                      initialise a record, show the version and
 *                                    the defaults it was given, release it
 *   rmx_example in.jpg out.ppm       decode a JPEG file into a binary PPM (or a
 *                                    PGM for a grey image)
 *   rmx_example in.ppm out.jpg [-q quality] [-s subsampling] [-r restart]
 *                                    encode a binary PPM (or PGM) into a JPEG
 *                                    file: quality 1..100 (75), subsampling code
 *                                    0 (4:4:4), 1 (4:2:0, the default for colour)
 *                                    or 2 (4:2:2), restart interval in MCUs (0)
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "rmx.h"

/* The colour model and subsampling of a JPEG description by name, as
 * "YCbCr 4:2:0" or "grey" (one component has no subsampling). */
static const char* colorName(int32_t color) {
  switch (color) {
    case RMX_COLOR_RGB: return "RGB";
    case RMX_COLOR_BGR: return "BGR";
    case RMX_COLOR_YCBCR: return "YCbCr";
    case RMX_COLOR_GRAY: return "grey";
    case RMX_COLOR_CMYK: return "CMYK";
    case RMX_COLOR_YCCK: return "YCCK";
    default: return "other colour";
  }
}

static const char* subsamplingName(int32_t subsampling) {
  switch (subsampling) {
    case RMX_SUBSAMPLING_NONE: return "4:4:4";
    case RMX_SUBSAMPLING_420: return "4:2:0";
    case RMX_SUBSAMPLING_422: return "4:2:2";
    case RMX_SUBSAMPLING_4204: return "4:2:0:4";
    case RMX_SUBSAMPLING_4224: return "4:2:2:4";
    default: return "other sampling";
  }
}

static void printModel(int32_t color, int32_t subsampling) {
  if (color == RMX_COLOR_GRAY) {
    printf("grey");
  } else {
    printf("%s %s", colorName(color), subsamplingName(subsampling));
  }
}

static int showDefaults(CODEC_PROPERTIES* properties) {
  printf("defaults:\n");
  printf("  pixel_channels    %d\n", (int)properties->pixel_channels);
  printf("  pixel_color       %d (%s)\n", (int)properties->pixel_color, colorName(properties->pixel_color));
  printf("  pixel_subsampling %d\n", (int)properties->pixel_subsampling);
  printf("  jpeg_channels     %d\n", (int)properties->jpeg_channels);
  printf("  jpeg_color        %d (%s)\n", (int)properties->jpeg_color, colorName(properties->jpeg_color));
  printf("  jpeg_subsampling  %d (%s)\n", (int)properties->jpeg_subsampling,
         subsamplingName(properties->jpeg_subsampling));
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
  printf("%s: %d x %d, %d components, colour %d, subsampling %d (", input, (int)width, (int)height,
         (int)properties->jpeg_channels, (int)properties->jpeg_color, (int)properties->jpeg_subsampling);
  printModel(properties->jpeg_color, properties->jpeg_subsampling);
  printf(")\n");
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

/* One header number of a binary PNM, skipping white space and comments. */
static int readPnmNumber(FILE* file, long* value) {
  int c = fgetc(file);
  for (;;) {
    while (c == ' ' || c == '\t' || c == '\n' || c == '\r') c = fgetc(file);
    if (c != '#') break;
    while (c != '\n' && c != EOF) c = fgetc(file);
  }
  if (c < '0' || c > '9') return 0;
  *value = 0;
  while (c >= '0' && c <= '9') {
    *value = *value * 10 + (c - '0');
    if (*value > 65535) return 0;
    c = fgetc(file);
  }
  return 1; /* the single white-space byte after the number is consumed */
}

/* P6 (R,G,B) or P5 (grey) with 8-bit samples; the pixels are malloc'ed. */
static uint8_t* readPnm(const char* path, int32_t* width, int32_t* height, int32_t* channels) {
  FILE* file = fopen(path, "rb");
  if (file == NULL) return NULL;
  uint8_t* pixels = NULL;
  long w = 0, h = 0, maxval = 0;
  const int kind = fgetc(file) == 'P' ? fgetc(file) : 0;
  if ((kind == '5' || kind == '6') && readPnmNumber(file, &w) && readPnmNumber(file, &h) &&
      readPnmNumber(file, &maxval) && w > 0 && h > 0 && maxval == 255) {
    *width = (int32_t)w;
    *height = (int32_t)h;
    *channels = kind == '6' ? 3 : 1;
    const size_t bytes = (size_t)w * (size_t)h * (size_t)*channels;
    pixels = (uint8_t*)malloc(bytes);
    if (pixels != NULL && fread(pixels, 1, bytes, file) != bytes) {
      free(pixels);
      pixels = NULL;
    }
  }
  fclose(file);
  return pixels;
}

/* A whole-image write into a named file: RGB pixels become a YCbCr JPEG, grey
 * pixels a grey one. */
static int encodePnm(CODEC_PROPERTIES* properties, const char* input, char* output, int argc, char** argv) {
  int32_t quality = 75, subsampling = -1, restart = 0;
  for (int i = 0; i + 1 < argc; i += 2) {
    const int32_t value = (int32_t)atoi(argv[i + 1]);
    if (strcmp(argv[i], "-q") == 0) {
      quality = value;
    } else if (strcmp(argv[i], "-s") == 0) {
      subsampling = value;
    } else if (strcmp(argv[i], "-r") == 0) {
      restart = value;
    } else {
      printf("unknown option %s\n", argv[i]);
      return 1;
    }
  }
  int32_t width = 0, height = 0, channels = 0;
  uint8_t* pixels = readPnm(input, &width, &height, &channels);
  if (pixels == NULL) {
    printf("%s is not a binary PPM or PGM with 8-bit samples\n", input);
    return 1;
  }
  const int grey = channels == 1;
  properties->pixel_buffer = pixels;
  properties->pixel_width = width;
  properties->pixel_height = height;
  properties->pixel_row_pad = 0;
  properties->pixel_channels = channels;
  properties->pixel_color = grey ? RMX_COLOR_GRAY : RMX_COLOR_RGB;
  properties->pixel_subsampling = RMX_SUBSAMPLING_NONE;
  properties->jpeg_file_name = output;
  properties->jpeg_width = width;
  properties->jpeg_height = height;
  properties->jpeg_channels = channels;
  properties->jpeg_color = grey ? RMX_COLOR_GRAY : RMX_COLOR_YCBCR;
  properties->jpeg_subsampling = grey ? RMX_SUBSAMPLING_NONE : (subsampling < 0 ? RMX_SUBSAMPLING_420 : subsampling);
  properties->jpeg_quality = quality;
  properties->jpeg_properties.restart_interval = restart;
  const int32_t status = rmxWrite(properties, RMX_MODE_WRITE_IMAGE_FILE);
  free(pixels);
  if (status != RMX_STATUS_SUCCESS) {
    printf("encoding %s: %s\n", input, rmxErrorStr(status));
    return 1;
  }
  printf("wrote %s: %d x %d, ", output, (int)width, (int)height);
  printModel(properties->jpeg_color, properties->jpeg_subsampling);
  printf(", %d bytes\n", (int)properties->jpeg_buffer_size);
  return 0;
}

/* A PNM input is encoded, anything else decoded. */
static int isPnm(const char* path) {
  FILE* file = fopen(path, "rb");
  if (file == NULL) return 0;
  const int p = fgetc(file);
  const int kind = fgetc(file);
  fclose(file);
  return p == 'P' && (kind == '5' || kind == '6');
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

  int failed = 0;
  if (argc >= 3 && isPnm(argv[1])) {
    failed = encodePnm(properties, argv[1], argv[2], argc - 3, argv + 3);
  } else if (argc >= 3) {
    failed = decodeToPnm(properties, argv[1], argv[2]);
  } else {
    failed = showDefaults(properties);
  }

  status = rmxFree(properties);
  printf("rmxFree: %s\n", rmxErrorStr(status));
  free(properties);
  return failed || status != RMX_STATUS_SUCCESS ? 1 : 0;
}
