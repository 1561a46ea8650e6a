/*
 * The C snippets of README.md, compiled as the README shows them (the install
 * project extracts each into a file of its own), called as a user would:
 *
 *   readme_snippets out.jpg grey.jpg
 *
 * writes a colour gradient into out.jpg with writeJpeg and reads it back with
 * readJpeg (the same size, each sample near the one written), then reads the
 * grey file grey.jpg into R,G,B pixels (every pixel's three bytes equal).
 * Exit status 0 when all of that holds.
 */
#include <stdio.h>
#include <stdlib.h>

#include <rmx.h>

/* From README.md. */
int32_t readJpeg(char* name, uint8_t** pixels, int32_t* width, int32_t* height);
int32_t writeJpeg(char* name, uint8_t* pixels, int32_t width, int32_t height);

static int failed(const char* what, int32_t status) {
  fprintf(stderr, "%s: %d %s\n", what, status, rmxErrorStr(status));
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s out.jpg grey.jpg\n", argv[0]);
    return 2;
  }
  enum { kWidth = 45, kHeight = 29 };
  static uint8_t written[kWidth * kHeight * 3];
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      uint8_t* px = written + 3 * (y * kWidth + x);
      px[0] = (uint8_t)(40 + 4 * x);
      px[1] = (uint8_t)(30 + 5 * y);
      px[2] = (uint8_t)(200 - 2 * x - y);
    }
  }
  int32_t status = writeJpeg(argv[1], written, kWidth, kHeight);
  if (status != RMX_STATUS_SUCCESS) return failed("writeJpeg", status);

  uint8_t* read = NULL;
  int32_t width = 0, height = 0;
  status = readJpeg(argv[1], &read, &width, &height);
  if (status != RMX_STATUS_SUCCESS) return failed("readJpeg of the written file", status);
  int result = 0;
  if (width != kWidth || height != kHeight) {
    fprintf(stderr, "read %d x %d, wrote %d x %d\n", (int)width, (int)height, kWidth, kHeight);
    result = 1;
  } else {
    /* A smooth gradient at quality 85: every sample within a few levels. */
    int worst = 0;
    for (int i = 0; i < kWidth * kHeight * 3; ++i) {
      const int difference = abs((int)read[i] - (int)written[i]);
      if (difference > worst) worst = difference;
    }
    if (worst > 12) {
      fprintf(stderr, "a sample read back is %d levels from the one written\n", worst);
      result = 1;
    }
  }
  free(read);

  read = NULL;
  status = readJpeg(argv[2], &read, &width, &height);
  if (status != RMX_STATUS_SUCCESS) return failed("readJpeg of the grey file", status);
  for (int32_t i = 0; i < width * height && result == 0; ++i) {
    const uint8_t* px = read + 3 * i;
    if (px[0] != px[1] || px[1] != px[2]) {
      fprintf(stderr, "grey pixel %d reads as %d,%d,%d\n", (int)i, px[0], px[1], px[2]);
      result = 1;
    }
  }
  free(read);
  if (result == 0) printf("README snippets: wrote and read %s, read %s\n", argv[1], argv[2]);
  return result;
}
