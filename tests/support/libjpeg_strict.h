// A libjpeg-turbo decode that turns its errors into a result and counts its
// warnings (Linux oracle tests only; header-only so that the unit test
// executables never link libjpeg).
#pragma once

#include <jpeglib.h>

#include <csetjmp>
#include <cstdint>
#include <vector>

#include "support/sizes.h"

namespace libjpeg {

struct STRICT_ERRORS {
  jpeg_error_mgr mgr;
  jmp_buf jump;
  int warnings = 0;
  bool failed = false;
};

inline void onError(j_common_ptr cinfo) {
  STRICT_ERRORS *s = reinterpret_cast<STRICT_ERRORS *>(cinfo->err);
  s->failed = true;
  std::longjmp(s->jump, 1);
}
inline void onMessage(j_common_ptr cinfo, int level) {
  if (level < 0) ++reinterpret_cast<STRICT_ERRORS *>(cinfo->err)->warnings;
}

// Runs `body` on a decompressor with the header of `jpeg` read. False when
// libjpeg-turbo failed on the way; `warnings` counts what it warned about.
template <typename Body>
bool decompressStrict(const std::vector<uint8_t>& jpeg, int *warnings, Body body) {
  jpeg_decompress_struct cinfo;
  STRICT_ERRORS err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = onError;
  err.mgr.emit_message = onMessage;
  jpeg_create_decompress(&cinfo);
  if (setjmp(err.jump) != 0) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&cinfo, TRUE);
  body(cinfo);
  jpeg_destroy_decompress(&cinfo);
  *warnings = err.warnings;
  return true;
}

struct LIBJPEG_VIEW {
  bool ok = false;
  int warnings = 0;
  int width = 0;
  int height = 0;
  int components = 0;
  std::vector<uint8_t> pixels;
};

// Decodes with libjpeg-turbo, counting its warnings; `space` JCS_UNKNOWN keeps
// the library's default output colour space.
inline LIBJPEG_VIEW decodeStrict(const std::vector<uint8_t>& jpeg, J_COLOR_SPACE space) {
  LIBJPEG_VIEW view;
  view.ok = decompressStrict(jpeg, &view.warnings, [&](jpeg_decompress_struct& cinfo) {
    if (space != JCS_UNKNOWN) cinfo.out_color_space = space;
    cinfo.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&cinfo);
    view.width = static_cast<int>(cinfo.output_width);
    view.height = static_cast<int>(cinfo.output_height);
    view.components = cinfo.num_components;
    const size_t stride = rmxtest::sizeProduct(view.width, cinfo.output_components);
    view.pixels.resize(stride * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW row = view.pixels.data() + stride * cinfo.output_scanline;
      jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
  });
  return view;
}

// The quantised coefficients of every component as libjpeg-turbo's
// jpeg_read_coefficients holds them: each component's block grid rounded up to
// whole MCUs (the blocks an interleaved scan codes past the image's edges
// included), with the warnings the read gave.
struct COEFFICIENT_PLANES {
  bool ok = false;
  int warnings = 0;
  int width = 0;
  int height = 0;
  int max_h = 1;
  int max_v = 1;
  struct COMPONENT {
    int h = 1;
    int v = 1;
    int blocks_across = 0;  // inside the image (T.81 A.2.2)
    int blocks_down = 0;
    int padded_across = 0;  // rounded up to whole MCUs
    int padded_down = 0;
    std::vector<int16_t> blocks;  // block (bx, by) at (by * padded_across + bx)
                                  // * 64, natural order
    const int16_t* block(int bx, int by) const {
      return blocks.data() + rmxtest::sizeProduct(by * padded_across + bx, 64);
    }
  };
  std::vector<COMPONENT> components;
};

inline COEFFICIENT_PLANES readCoefficientsStrict(const std::vector<uint8_t>& jpeg) {
  COEFFICIENT_PLANES out;
  out.ok = decompressStrict(jpeg, &out.warnings, [&](jpeg_decompress_struct& cinfo) {
    jvirt_barray_ptr *arrays = jpeg_read_coefficients(&cinfo);
    out.width = static_cast<int>(cinfo.image_width);
    out.height = static_cast<int>(cinfo.image_height);
    out.max_h = cinfo.max_h_samp_factor;
    out.max_v = cinfo.max_v_samp_factor;
    out.components.resize(static_cast<size_t>(cinfo.num_components));
    for (int c = 0; c < cinfo.num_components; ++c) {
      const jpeg_component_info& info = cinfo.comp_info[c];
      COEFFICIENT_PLANES::COMPONENT& k = out.components[static_cast<size_t>(c)];
      k.h = info.h_samp_factor;
      k.v = info.v_samp_factor;
      k.blocks_across = static_cast<int>(info.width_in_blocks);
      k.blocks_down = static_cast<int>(info.height_in_blocks);
      k.padded_across = (k.blocks_across + k.h - 1) / k.h * k.h;
      k.padded_down = (k.blocks_down + k.v - 1) / k.v * k.v;
      k.blocks.resize(rmxtest::sizeProduct(k.padded_across, k.padded_down, 64));
      for (int by = 0; by < k.padded_down; ++by) {
        JBLOCKARRAY row = (*cinfo.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&cinfo), arrays[c],
                                                           static_cast<JDIMENSION>(by), 1, FALSE);
        for (int bx = 0; bx < k.padded_across; ++bx) {
          for (size_t i = 0; i < 64; ++i) {
            k.blocks[rmxtest::sizeProduct(by * k.padded_across + bx, 64) + i] = static_cast<int16_t>(row[0][bx][i]);
          }
        }
      }
    }
    jpeg_finish_decompress(&cinfo);
  });
  return out;
}

}  // namespace libjpeg
