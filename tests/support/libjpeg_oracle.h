// libjpeg-turbo as an oracle for decoded pixels and coefficients (Linux oracle
// tests only; header-only so that the other test executables never link it).
//
// Pixels come from the accurate integer inverse DCT without fancy upsampling;
// coefficients from jpeg_read_coefficients, in natural order per component.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include "support/libjpeg_session.h"
#include "support/sizes.h"

namespace oracle {

struct IMAGE {
  int32_t width = 0;
  int32_t height = 0;
  int32_t components = 0;
  std::vector<uint8_t> pixels;  // top-down, `components` bytes per pixel
};

// Decodes `jpeg` into `colorSpace` (JCS_GRAYSCALE, JCS_RGB, JCS_YCbCr for the
// samples as they are, JCS_CMYK).
inline IMAGE decode(const std::vector<uint8_t>& jpeg, J_COLOR_SPACE colorSpace) {
  libjpeg::DECOMPRESSOR d(jpeg);
  jpeg_decompress_struct& cinfo = d.cinfo;
  cinfo.out_color_space = colorSpace;
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.do_fancy_upsampling = FALSE;
  cinfo.do_block_smoothing = FALSE;
  jpeg_start_decompress(&cinfo);
  IMAGE image;
  image.width = static_cast<int32_t>(cinfo.output_width);
  image.height = static_cast<int32_t>(cinfo.output_height);
  image.components = cinfo.output_components;
  const size_t stride = rmxtest::sizeProduct(image.width, image.components);
  image.pixels.resize(stride * cinfo.output_height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = image.pixels.data() + stride * cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  return image;
}

// How far two pixel buffers of one layout lie apart, byte by byte.
struct PIXEL_DIFFERENCE {
  int32_t max = 0;
  double mean = 0;
};

// The largest and mean byte difference; max 1000 when the sizes differ or both are empty.
inline PIXEL_DIFFERENCE compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  PIXEL_DIFFERENCE d;
  if (a.size() != b.size() || a.empty()) {
    d.max = 1000;
    return d;
  }
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const int32_t e = a[i] > b[i] ? a[i] - b[i] : b[i] - a[i];
    if (e > d.max) d.max = e;
    sum += e;
  }
  d.mean = sum / static_cast<double>(a.size());
  return d;
}

struct COMPONENT_COEFFICIENTS {
  int32_t width_in_blocks = 0;
  int32_t height_in_blocks = 0;
  int32_t h_sampling = 0;
  int32_t v_sampling = 0;
  std::vector<int16_t> blocks;  // block (bx, by) at (by * width_in_blocks + bx) * 64, natural order
};

// The quantised coefficients of every component.
inline std::vector<COMPONENT_COEFFICIENTS> readCoefficients(const std::vector<uint8_t>& jpeg) {
  libjpeg::DECOMPRESSOR d(jpeg);
  jpeg_decompress_struct& cinfo = d.cinfo;
  jvirt_barray_ptr* arrays = jpeg_read_coefficients(&cinfo);
  std::vector<COMPONENT_COEFFICIENTS> result(static_cast<size_t>(cinfo.num_components));
  for (size_t c = 0; c < result.size(); ++c) {
    const jpeg_component_info& info = cinfo.comp_info[c];
    COMPONENT_COEFFICIENTS& out = result[c];
    out.width_in_blocks = static_cast<int32_t>(info.width_in_blocks);
    out.height_in_blocks = static_cast<int32_t>(info.height_in_blocks);
    out.h_sampling = info.h_samp_factor;
    out.v_sampling = info.v_samp_factor;
    out.blocks.resize(rmxtest::sizeProduct(info.width_in_blocks, info.height_in_blocks, 64));
    for (JDIMENSION by = 0; by < info.height_in_blocks; ++by) {
      JBLOCKARRAY row = (*cinfo.mem->access_virt_barray)(
          reinterpret_cast<j_common_ptr>(&cinfo), arrays[c], by, 1, FALSE);
      for (JDIMENSION bx = 0; bx < info.width_in_blocks; ++bx) {
        for (size_t k = 0; k < 64; ++k) {
          out.blocks[rmxtest::sizeProduct(by * info.width_in_blocks + bx, 64) + k] =
              static_cast<int16_t>(row[0][bx][k]);
        }
      }
    }
  }
  jpeg_finish_decompress(&cinfo);
  return result;
}

}  // namespace oracle
