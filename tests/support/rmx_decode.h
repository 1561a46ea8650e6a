// Whole-image decodes through rmxRead the way an application does it: a
// parameters read first (which reports the size, channels and colour model),
// then the image read into pixels of the chosen layout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rmx.h"

namespace rmxtest {

struct DECODED {
  int32_t status = 0;       // of the image read (or of the parameters read when it failed)
  int32_t width = 0;
  int32_t height = 0;
  int32_t jpeg_channels = 0;
  int32_t jpeg_color = 0;
  int32_t jpeg_subsampling = 0;
  int32_t calls = 0;        // rmxRead image calls made (more than 1 with interrupts)
  std::vector<uint8_t> pixels;
};

struct DECODE_OPTIONS {
  int32_t pixel_channels = 0;  // 0: 1 for a grey JPEG, else 3
  int32_t pixel_color = 0;     // 0: grey for a grey JPEG, else BGR
  bool bottom_up = false;
  bool interrupt_every_mcu = false;
  int32_t scale = 1;           // 2, 4, 8: the reduced-size read modes
  int32_t smooth_upsampling = 0;
  // A region in output pixels (left, top, right, bottom); all zero: the whole image.
  int32_t region[4] = {0, 0, 0, 0};
  std::string file;            // non-empty: read this file (modes 0 and 2) instead of memory
};

DECODED decode(std::vector<uint8_t> jpeg, const DECODE_OPTIONS& options = {});

struct RECORD;
// The same on a record the caller keeps (a later read reuses what it holds);
// `jpeg` must outlive the record's reads.
DECODED decodeOn(RECORD& record, std::vector<uint8_t>& jpeg, const DECODE_OPTIONS& options);

}  // namespace rmxtest
