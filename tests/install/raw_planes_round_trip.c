/*
 * A user's program on the installed header alone: reads the quantised DCT
 * coefficients of a JPEG file into raw planes, writes a new JPEG (in memory) from
 * those planes, reads the new JPEG's coefficients the same way and compares.
 *
 *   raw_planes_round_trip in.jpg
 *
 * Exit status 0 when both files hold the same coefficients.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <rmx.h>

/* A frame's coefficients: one plane per component as the library lays them out. */
typedef struct COEFFICIENTS {
  RAW_PLANES raw;
  int32_t components;
  size_t values[4]; /* 16-bit values in each plane */
  /* The description a read reports, which a write of the same frame takes. */
  int32_t width, height, channels, color, subsampling, pixel_color, pixel_channels;
} COEFFICIENTS;

static void releaseCoefficients(COEFFICIENTS* c) {
  for (int i = 0; i < 4; ++i) free(c->raw.planes[i]);
  memset(c, 0, sizeof(*c));
}

static int failed(const char* what, int32_t status) {
  fprintf(stderr, "%s: %d %s\n", what, status, rmxErrorStr(status));
  return 1;
}

/* Reads the coefficients of the file `name`, or of `size` bytes at `bytes` when
 * `name` is null: a parameters read for the frame's layout, then the image read
 * into planes sized from it. 0, or 1 after a message. */
static int readCoefficients(char* name, uint8_t* bytes, int32_t size, COEFFICIENTS* out) {
  CODEC_PROPERTIES p;
  memset(out, 0, sizeof(*out));
  int32_t status = rmxInit(&p);
  if (status != RMX_STATUS_SUCCESS) return failed("rmxInit", status);
  p.jpeg_file_name = name;
  p.jpeg_buffer = bytes;
  p.jpeg_buffer_size = size;
  status = rmxRead(&p, name != NULL ? RMX_MODE_READ_PARAMS_FILE : RMX_MODE_READ_PARAMS_BUFFER);
  if (status != RMX_STATUS_SUCCESS) {
    rmxFree(&p);
    return failed("parameters read", status);
  }

  /* Plane c: mcus_per_row x H x 8 values a row, mcu_rows x V x 8 rows. */
  const JPEG_PROPERTIES* jp = &p.jpeg_properties;
  out->components = jp->frame.component_count;
  if (out->components < 1 || out->components > 4) {
    rmxFree(&p);
    fprintf(stderr, "%d components: raw planes hold at most 4\n", out->components);
    return 1;
  }
  out->raw.plane_kind = RMX_PLANE_KIND_COEFFICIENTS;
  for (int32_t c = 0; c < out->components; ++c) {
    const FRAME_COMPONENT* fc = &jp->frame.components[c];
    out->values[c] = (size_t)jp->mcus_per_row * (size_t)fc->h_sampling * 8 * (size_t)jp->mcu_rows *
                     (size_t)fc->v_sampling * 8;
    out->raw.planes[c] = calloc(out->values[c], sizeof(int16_t));
    if (out->raw.planes[c] == NULL) {
      rmxFree(&p);
      releaseCoefficients(out);
      return failed("planes", RMX_STATUS_MEMORY_ERROR);
    }
  }

  p.jpeg_properties.raw_planes = &out->raw;
  status = rmxRead(&p, name != NULL ? RMX_MODE_READ_IMAGE_FILE : RMX_MODE_READ_IMAGE_BUFFER);
  out->width = p.jpeg_width;
  out->height = p.jpeg_height;
  out->channels = p.jpeg_channels;
  out->color = p.jpeg_color;
  out->subsampling = p.jpeg_subsampling;
  out->pixel_color = p.pixel_color;
  out->pixel_channels = p.pixel_channels;
  const int32_t freed = rmxFree(&p);
  if (status == RMX_STATUS_SUCCESS) status = freed;
  if (status != RMX_STATUS_SUCCESS) {
    releaseCoefficients(out);
    return failed("image read into raw planes", status);
  }
  return 0;
}

/* Writes a JPEG from the coefficients into `*jpeg` (malloc'ed), its size into `*size`. */
static int writeCoefficients(COEFFICIENTS* in, uint8_t** jpeg, int32_t* size) {
  /* Room for every coefficient at its longest code, byte stuffing and the headers. */
  size_t total = 0;
  for (int32_t c = 0; c < in->components; ++c) total += in->values[c];
  const size_t capacity = 8 * total + 65536;
  if (capacity > INT32_MAX) return failed("output buffer", RMX_STATUS_MEMORY_ERROR);
  *jpeg = malloc(capacity);
  if (*jpeg == NULL) return failed("output buffer", RMX_STATUS_MEMORY_ERROR);

  CODEC_PROPERTIES p;
  int32_t status = rmxInit(&p);
  if (status != RMX_STATUS_SUCCESS) return failed("rmxInit", status);
  p.jpeg_width = in->width;
  p.jpeg_height = in->height;
  p.jpeg_channels = in->channels;
  p.jpeg_color = in->color;
  p.jpeg_subsampling = in->subsampling;
  p.pixel_color = in->pixel_color;
  p.pixel_channels = in->pixel_channels;
  p.jpeg_buffer = *jpeg;
  p.jpeg_buffer_size = (int32_t)capacity;
  p.jpeg_properties.raw_planes = &in->raw;
  status = rmxWrite(&p, RMX_MODE_WRITE_IMAGE_BUFFER);
  *size = p.jpeg_buffer_size;
  const int32_t freed = rmxFree(&p);
  if (status == RMX_STATUS_SUCCESS) status = freed;
  if (status != RMX_STATUS_SUCCESS) return failed("write from raw planes", status);
  return 0;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s in.jpg\n", argv[0]);
    return 2;
  }
  COEFFICIENTS first;
  if (readCoefficients(argv[1], NULL, 0, &first) != 0) return 1;
  uint8_t* jpeg = NULL;
  int32_t size = 0;
  int result = writeCoefficients(&first, &jpeg, &size);
  COEFFICIENTS second;
  if (result == 0) result = readCoefficients(NULL, jpeg, size, &second);
  if (result == 0) {
    for (int32_t c = 0; c < first.components && result == 0; ++c) {
      if (second.components != first.components || second.values[c] != first.values[c] ||
          memcmp(first.raw.planes[c], second.raw.planes[c], first.values[c] * sizeof(int16_t)) != 0) {
        fprintf(stderr, "component %d: the coefficients differ\n", c);
        result = 1;
      }
    }
    if (result == 0) {
      size_t total = 0;
      for (int32_t c = 0; c < first.components; ++c) total += first.values[c];
      printf("%s: %d components, %zu coefficients, the same after writing %d bytes\n", argv[1],
             first.components, total, size);
    }
    releaseCoefficients(&second);
  }
  releaseCoefficients(&first);
  free(jpeg);
  return result;
}
