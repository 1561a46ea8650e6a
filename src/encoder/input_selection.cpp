#include "encoder/input_selection.h"

#include "encoder/downsampled_input.h"
#include "encoder/generic_input.h"

namespace {

// What one selection decided: a routine (possibly none) and its code.
struct Choice {
  MCU_ROUTINE routine;
  MCU_ROUTINE_CODE code;
};
constexpr Choice kNone{nullptr, MCU_ROUTINE_CODE_GENERIC};

// The frame as the table below reads it (factors of components 0..3).
struct FrameShape {
  bool sane;       // 1..4 components of factors 1 or 2, largest factors as recorded
  bool allOne;     // every component 1x1
  bool s420;       // 2x2, 1x1, 1x1
  bool s422;       // 2x1, 1x1, 1x1
  bool s4204;      // 2x2, 1x1, 1x1, 2x2
  bool s4224;      // 2x1, 1x1, 1x1, 2x1
};

FrameShape classifyFrame(const FRAME_HEADER& f) {
  FrameShape s{false, true, false, false, false, false};
  const int32_t n = f.component_count;
  if (f.components == nullptr || n < 1 || n > kMaxScanComponents) return s;
  int32_t maxH = 0;
  int32_t maxV = 0;
  int32_t blocks = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t h = f.components[i].h_sampling;
    const int32_t v = f.components[i].v_sampling;
    if (h < 1 || h > 2 || v < 1 || v > 2) return s;
    if (h != 1 || v != 1) s.allOne = false;
    if (h > maxH) maxH = h;
    if (v > maxV) maxV = v;
    blocks += h * v;
  }
  s.sane = maxH == f.max_h_sampling && maxV == f.max_v_sampling && blocks <= kMaxBlocksPerMcu;
  const auto is = [&](int32_t i, int32_t h, int32_t v) {
    return f.components[i].h_sampling == h && f.components[i].v_sampling == v;
  };
  if (n >= 3) {
    const bool chromaOne = is(1, 1, 1) && is(2, 1, 1);
    s.s420 = chromaOne && is(0, 2, 2);
    s.s422 = chromaOne && is(0, 2, 1);
    if (n == 4) {
      s.s4204 = s.s420 && is(3, 2, 2);
      s.s4224 = s.s422 && is(3, 2, 1);
    }
  }
  return s;
}

// Whether every byte a generic routine takes lies inside the pixel.
bool genericBytesInsidePixel(const JPEG_PROPERTIES* p) {
  const int32_t read = inputChromaIsNeutral(p) ? 1 : p->frame.component_count;
  for (int32_t c = 0; c < read; ++c) {
    if (inputByteOfComponent(p, c) >= p->pixel_channels) return false;
  }
  return true;
}

// The specialised routine of a code. While it is missing, readMcuGeneric stands
// in where it takes exactly the samples the specialised routine would (the
// 1x1 layouts that only split bytes and subtract 128: grey, three and four
// plain channels); the other codes convert or average with the colour kernels'
// own arithmetic, so their layouts are refused until those routines exist.
Choice specialised(const JPEG_PROPERTIES* p, MCU_ROUTINE_CODE code) {
  if (MCU_ROUTINE r = fastInputRoutine(code)) return {r, code};
  const bool plainBytes = inputByteOfComponent(p, 0) == 0 && inputByteOfComponent(p, 2) == 2 &&
                          !inputChromaIsNeutral(p);
  switch (code) {
    case MCU_ROUTINE_CODE_GRAY_IN:
    case MCU_ROUTINE_CODE_PLAIN3_444:
    case MCU_ROUTINE_CODE_PLAIN4_444:
      return {plainBytes ? readMcuGeneric : nullptr, code};
    default:
      return {nullptr, code};
  }
}

// The decision table, by (conversion, resampling), first matching row.
Choice chooseInputRoutine(const JPEG_PROPERTIES* p, const FrameShape& shape) {
  const int32_t n = p->frame.component_count;
  const int32_t channels = p->pixel_channels;
  const int32_t pc = p->pixel_color;
  const int32_t jc = p->jpeg_color;
  const bool conversion = p->color_conversion != 0;
  const bool resampling = p->resampling != 0;
  const Choice generic{readMcuGeneric, MCU_ROUTINE_CODE_GENERIC};
  const Choice resampled{readMcuGenericResampled, MCU_ROUTINE_CODE_GENERIC};
  const Choice fourByte{readMcuFourByteToYcc, MCU_ROUTINE_CODE_GENERIC};

  if (!conversion && !resampling) {
    if (n == 1 && pc == RMX_COLOR_GRAY) {
      return jc == RMX_COLOR_GRAY ? specialised(p, MCU_ROUTINE_CODE_GRAY_IN) : kNone;
    }
    if (n == 3 && channels == 3) {
      return pc == RMX_COLOR_BGR ? generic : specialised(p, MCU_ROUTINE_CODE_PLAIN3_444);
    }
    if (n == 3 && channels == 1 && jc == RMX_COLOR_YCBCR) return generic;
    if (n == 3 && channels == 4) return generic;
    if (n == 4 && channels == 4) return specialised(p, MCU_ROUTINE_CODE_PLAIN4_444);
    return pc == RMX_COLOR_OTHER && jc == RMX_COLOR_OTHER ? generic : kNone;
  }
  if (conversion && !resampling) {
    if (n == 1 && channels == 3) return {readMcuColorToGray, MCU_ROUTINE_CODE_GENERIC};
    if (n == 3 && channels == 3 && pc == RMX_COLOR_RGB) {
      return specialised(p, MCU_ROUTINE_CODE_RGB_444);
    }
    if (n == 3 && channels == 3 && pc == RMX_COLOR_BGR) {
      return specialised(p, MCU_ROUTINE_CODE_BGR_444);
    }
    if (n == 3 && channels == 4) return fourByte;
    if (n == 4 && channels == 4 && pc == RMX_COLOR_CMYK) {
      return specialised(p, MCU_ROUTINE_CODE_CMYK_444);
    }
    return kNone;
  }
  if (!conversion) {
    if (n == 3 && channels == 3 && pc != RMX_COLOR_BGR) {
      if (shape.s420) return specialised(p, MCU_ROUTINE_CODE_PLAIN3_420);
      if (shape.s422) {
        return specialised(p, p->pixel_subsampling == 2 ? MCU_ROUTINE_CODE_YCBYCR_422_IN
                                                        : MCU_ROUTINE_CODE_PLAIN3_422);
      }
      return kNone;
    }
    return resampled;
  }
  if (n == 3 && pc == RMX_COLOR_RGB && channels == 3) {
    if (shape.s420) return specialised(p, MCU_ROUTINE_CODE_RGB_420);
    if (shape.s422) return specialised(p, MCU_ROUTINE_CODE_RGB_422);
  }
  if (n == 3 && pc == RMX_COLOR_RGB && channels == 4 && (shape.s420 || shape.s422)) {
    return fourByte;
  }
  if (n == 3 && pc == RMX_COLOR_BGR && channels == 3) {
    if (shape.s420) return specialised(p, MCU_ROUTINE_CODE_BGR_420);
    if (shape.s422) return specialised(p, MCU_ROUTINE_CODE_BGR_422);
  }
  if (n == 4 && pc == RMX_COLOR_CMYK && channels == 4) {
    if (shape.s4204) return specialised(p, MCU_ROUTINE_CODE_CMYK_420);
    if (shape.s4224) return specialised(p, MCU_ROUTINE_CODE_CMYK_422);
  }
  return kNone;
}

// Whether the chosen routine can gather this record without reading outside a
// pixel or writing past the MCU buffer.
bool gathersSafely(const JPEG_PROPERTIES* p, const FrameShape& shape, const Choice& choice) {
  // Packed Y Cb Y Cr pixels are two bytes wide whatever `pixel_channels` says:
  // only their own routine, on their own 4:2:2 frame, reads them.
  if (p->pixel_subsampling == 2) return choice.code == MCU_ROUTINE_CODE_YCBYCR_422_IN;
  if (choice.routine == readMcuGeneric) return shape.allOne && genericBytesInsidePixel(p);
  if (choice.routine == readMcuGenericResampled) return genericBytesInsidePixel(p);
  if (choice.routine == readMcuColorToGray) {
    return shape.allOne && p->frame.component_count == 1 && p->pixel_channels >= 3;
  }
  if (choice.routine == readMcuFourByteToYcc) {
    const FRAME_COMPONENT* c = p->frame.components;
    return p->frame.component_count == 3 && p->pixel_channels >= 3 &&
           c[0].h_sampling == p->frame.max_h_sampling &&
           c[0].v_sampling == p->frame.max_v_sampling;
  }
  return true;  // a specialised routine serves exactly the layout of its code
}

}  // namespace

int32_t selectMcuInputRoutine(JPEG_PROPERTIES* p) {
  CODER_WORKSPACE* workspace = p->stream.workspace;
  p->mcu_routine_code = MCU_ROUTINE_CODE_GENERIC;
  const auto refuse = [&](int32_t status) {
    if (workspace != nullptr) workspace->encoder_mcu_routine = nullptr;
    return status;
  };
  const int32_t n = p->frame.component_count;
  if (p->color_conversion != 0 && p->resampling != 0 && (n < 1 || n > 255)) {
    return refuse(RMX_STATUS_ERROR_COMP);
  }
  if (workspace == nullptr) return RMX_STATUS_INVALID_JPEG_PROPERTIES;
  // Raw planes replace the pixels: no input routine runs.
  if (p->raw_planes != nullptr) return refuse(RMX_STATUS_SUCCESS);
  // Decoder state: a record still marked for component-by-component scans gets
  // no routine rather than one for a layout it does not describe.
  if (p->non_interleaved_scan != 0) return refuse(RMX_STATUS_INVALID_JPEG_PROPERTIES);

  const FrameShape shape = classifyFrame(p->frame);
  // The flags must describe the frame: without resampling every MCU is 8x8.
  if (!shape.sane || (p->resampling == 0 && !shape.allOne) || p->pixel_buffer == nullptr ||
      p->pixel_channels < 1) {
    return refuse(RMX_STATUS_INVALID_JPEG_PROPERTIES);
  }
  const Choice choice = chooseInputRoutine(p, shape);
  p->mcu_routine_code = choice.code;
  if (choice.routine == nullptr || !gathersSafely(p, shape, choice)) {
    return refuse(RMX_STATUS_INVALID_JPEG_PROPERTIES);
  }
  workspace->encoder_mcu_routine = choice.routine;
  return RMX_STATUS_SUCCESS;
}
