#include "decoder/output_selection.h"

#include "codec/frame_grid.h"
#include "codec/mcu_routine_code.h"
#include "decoder/generic_output.h"
#include "decoder/smoothed_ycc_output.h"
#include "decoder/upsampled_output.h"

namespace {

// What one selection decided: a routine (possibly none) and its code.
struct Choice {
  MCU_ROUTINE routine;
  MCU_ROUTINE_CODE code;
};
constexpr Choice kNone{nullptr, MCU_ROUTINE_CODE_GENERIC};

// The specialised routine of a code, or, where the generic routines produce the
// very same bytes, a generic stand-in while the specialised one is missing.
// Codes whose conversion arithmetic only the colour kernels define get no
// stand-in: their layouts are refused until the kernels exist.
Choice specialised(MCU_ROUTINE_CODE code) {
  if (MCU_ROUTINE r = fastOutputRoutine(code)) return {r, code};
  switch (code) {
    case MCU_ROUTINE_CODE_PLAIN3_ALPHA_444:
    case MCU_ROUTINE_CODE_PLAIN4_444:
    case MCU_ROUTINE_CODE_PLAIN3_444:
      return {writeMcuGeneric, code};
    case MCU_ROUTINE_CODE_PLAIN3_420:
    case MCU_ROUTINE_CODE_PLAIN3_422:
      return {writeMcuUpsampled, code};
    default:
      return {nullptr, code};
  }
}

}  // namespace

int32_t selectMcuOutputRoutine(JPEG_PROPERTIES* p) {
  FRAME_HEADER& f = p->frame;
  const int32_t n = f.component_count;
  const int32_t channels = p->pixel_channels;
  const int32_t pc = p->pixel_color;
  const int32_t jc = p->jpeg_color;
  const int32_t sm = p->smooth_upsampling;
  CODER_WORKSPACE* workspace = p->stream.workspace;

  // Whether colour conversion is needed for these pixels.
  const bool noConversion = jc == RMX_COLOR_RGB || jc == RMX_COLOR_GRAY || jc == RMX_COLOR_CMYK ||
                            jc == RMX_COLOR_OTHER || pc == RMX_COLOR_YCBCR || pc == RMX_COLOR_GRAY;
  p->color_conversion = noConversion ? 0 : 1;
  if (n < 1 || n > 255 || f.components == nullptr) {
    if (workspace != nullptr) workspace->decoder_mcu_routine = nullptr;
    return RMX_STATUS_ERROR_COMP;
  }

  // Largest factors and whether some component needs resampling.
  const FRAME_GRID grid = frameGrid(f);
  const int32_t maxH = grid.max_h;
  const int32_t maxV = grid.max_v;
  const SAMPLING_SHAPE shape = classifySampling(f);
  f.max_h_sampling = maxH;
  f.max_v_sampling = maxV;
  p->resampling = (!shape.all_one && pc != RMX_COLOR_YCBCR) ? 1 : 0;

  // MCU size and counts; the counts always follow the largest factors.
  p->mcu_routine_code = MCU_ROUTINE_CODE_GENERIC;
  const bool nonInterleaved = p->non_interleaved_scan == 1;
  f.mcu_width = nonInterleaved ? 8 : 8 * maxH;
  f.mcu_height = nonInterleaved ? 8 : 8 * maxV;
  f.mcus_per_row = grid.mcus_per_row;
  p->mcus_per_row = grid.mcus_per_row;
  p->mcu_rows = grid.mcu_rows;
  f.mcu_count = grid.mcus_per_row * grid.mcu_rows;
  if (workspace == nullptr) return RMX_STATUS_INVALID_JPEG_PROPERTIES;

  // Raw planes replace the pixels: no output routine runs.
  if (p->raw_planes != nullptr) {
    workspace->decoder_mcu_routine = nullptr;
    return 0;
  }

  const auto refuse = [&]() {
    workspace->decoder_mcu_routine = nullptr;
    return RMX_STATUS_INVALID_JPEG_PROPERTIES;
  };

  // YCbCr pixels take the samples as they are, so they are delivered only
  // where every component is 1x1 (one sample per pixel), or as packed
  // Y Cb Y Cr pixel pairs from a 4:2:2 image.
  const bool packed422 = n == 3 && shape.s422 && channels == 2;
  if (pc == RMX_COLOR_YCBCR && !shape.all_one && !packed422) return refuse();

  const bool progressive = p->progressive_scan_count != 0;

  // The scans of a multi-scan sequential image write component by component.
  if (nonInterleaved && !progressive) {
    if (pc == RMX_COLOR_YCBCR && channels == 2) {
      if (!packed422) return refuse();
      workspace->decoder_mcu_routine = writeComponentToYcbycr;
    } else {
      workspace->decoder_mcu_routine = writeMcuUpsampled;
    }
    return 0;
  }

  // The rest by the pair (resampling, conversion). The MCUs of a progressive
  // image come out of the whole-image coefficient buffer with every frame component.
  const Choice generic =
      progressive ? Choice{writeMcuUpsampledFromFrame, 0} : Choice{writeMcuUpsampled, 0};
  const Choice converted = Choice{writeMcuUpsampledConverted, 0};
  Choice choice = kNone;
  if (p->resampling == 1 && p->color_conversion == 1) {
    // A specialised routine serves smoothing 0; smoothing 1 the generic one, or
    // for 3-byte pixels of 4:2:0 and 4:2:2 its fused form (same bytes, code 0).
    const auto bySmoothing = [&](MCU_ROUTINE_CODE code) {
      if (sm == 0) return specialised(code);
      if (sm != 1) return kNone;
      switch (code) {
        case MCU_ROUTINE_CODE_RGB_420:
          return Choice{writeMcuSmoothedYccToRgb420, MCU_ROUTINE_CODE_GENERIC};
        case MCU_ROUTINE_CODE_BGR_420:
          return Choice{writeMcuSmoothedYccToBgr420, MCU_ROUTINE_CODE_GENERIC};
        case MCU_ROUTINE_CODE_RGB_422:
          return Choice{writeMcuSmoothedYccToRgb422, MCU_ROUTINE_CODE_GENERIC};
        case MCU_ROUTINE_CODE_BGR_422:
          return Choice{writeMcuSmoothedYccToBgr422, MCU_ROUTINE_CODE_GENERIC};
        default:
          return converted;
      }
    };
    if (n == 3 && channels == 3 && pc == RMX_COLOR_RGB) {
      choice = shape.s420 ? bySmoothing(MCU_ROUTINE_CODE_RGB_420)
               : shape.s422 ? bySmoothing(MCU_ROUTINE_CODE_RGB_422) : converted;
    } else if (n == 3 && channels == 3 && pc == RMX_COLOR_BGR) {
      choice = shape.s420 ? bySmoothing(MCU_ROUTINE_CODE_BGR_420)
               : shape.s422 ? bySmoothing(MCU_ROUTINE_CODE_BGR_422) : converted;
    } else if (n == 3 && channels == 4 && pc == RMX_COLOR_CMYK) {
      choice = shape.s420 ? bySmoothing(MCU_ROUTINE_CODE_RGBA_420)
               : shape.s422 ? bySmoothing(MCU_ROUTINE_CODE_RGBA_422) : converted;
    } else if (n == 4 && channels == 4 && pc == RMX_COLOR_CMYK) {
      choice = shape.s4204 ? bySmoothing(MCU_ROUTINE_CODE_CMYK_420)
               : shape.s4224 ? bySmoothing(MCU_ROUTINE_CODE_CMYK_422) : converted;
    }
  } else if (p->resampling == 1) {
    if (n == 3 && channels == 3 && pc != RMX_COLOR_BGR && (shape.s420 || shape.s422)) {
      // The code names the plain layout even where a generic routine serves it.
      const MCU_ROUTINE_CODE code =
          shape.s420 ? MCU_ROUTINE_CODE_PLAIN3_420 : MCU_ROUTINE_CODE_PLAIN3_422;
      p->mcu_routine_code = code;
      if (sm == 0) {
        choice = specialised(code);
        if (progressive && fastOutputRoutine(code) == nullptr) choice = {generic.routine, code};
      } else if (sm == 1) {
        choice = {generic.routine, code};
      }
    } else if ((n == 3 && (channels == 1 || channels == 3 || channels == 4)) ||
               (n == 4 && (channels == 3 || channels == 4))) {
      choice = generic;
    }
  } else if (p->color_conversion == 1) {
    if (n == 3 && channels == 3 && pc == RMX_COLOR_RGB) {
      choice = specialised(MCU_ROUTINE_CODE_RGB_444);
    } else if (n == 3 && channels == 3 && pc == RMX_COLOR_BGR) {
      choice = specialised(MCU_ROUTINE_CODE_BGR_444);
    } else if (n == 3 && channels == 4 && pc == RMX_COLOR_CMYK) {
      choice = specialised(MCU_ROUTINE_CODE_RGBA_444);
    } else if (n == 4 && channels == 4 && pc == RMX_COLOR_CMYK) {
      choice = specialised(MCU_ROUTINE_CODE_CMYK_444);
    }
  } else {
    if (n == 1) {
      MCU_ROUTINE grey = greyOutputRoutine();
      if (channels == 1 && grey != nullptr) {
        choice = {grey, 0};
      } else if (channels == 3 && jc == RMX_COLOR_GRAY && (pc == RMX_COLOR_RGB || pc == RMX_COLOR_BGR)) {
        choice = {greyToThreeOutputRoutine(), 0};
      } else {
        choice = {writeMcuGeneric, 0};
      }
    } else if (n == 2 || (n == 3 && channels == 1)) {
      choice = {writeMcuGeneric, 0};
    } else if (n == 3 && channels == 2) {
      choice = shape.s422 ? specialised(MCU_ROUTINE_CODE_YCBYCR_422_OUT) : kNone;
    } else if (n == 3 && channels == 3) {
      choice = pc == RMX_COLOR_BGR ? Choice{writeMcuGeneric, 0}
                                   : specialised(MCU_ROUTINE_CODE_PLAIN3_444);
    } else if (n == 3 && channels == 4) {
      choice = pc == RMX_COLOR_CMYK ? specialised(MCU_ROUTINE_CODE_PLAIN3_ALPHA_444)
                                    : Choice{writeMcuGeneric, 0};
    } else if (n == 4 && channels == 3) {
      choice = {writeMcuGeneric, 0};
    } else if (n == 4 && channels == 4) {
      choice = specialised(MCU_ROUTINE_CODE_PLAIN4_444);
    }
  }

  if (choice.code != MCU_ROUTINE_CODE_GENERIC) p->mcu_routine_code = choice.code;
  // No routine for this layout: refuse rather than keep one chosen for another image.
  if (choice.routine == nullptr) return refuse();
  workspace->decoder_mcu_routine = choice.routine;
  return 0;
}
