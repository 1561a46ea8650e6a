#include "encoder/input_selection.h"

#include "codec/frame_grid.h"
#include "codec/scan_record.h"
#include "encoder/downsampled_input.h"
#include "encoder/generic_input.h"
#include "encoder/specialised_input.h"

namespace {

// What one selection decided: a routine (possibly none) and its code.
struct CHOICE {
  MCU_INPUT_ROUTINE routine;
  MCU_ROUTINE_CODE code;
};
constexpr CHOICE kNone{nullptr, MCU_ROUTINE_CODE_GENERIC};

// Whether the frame is one the MCU buffer and the gather can hold: 1..4
// components of factors 1 or 2 (as the grid counts them), the largest factors
// as recorded, at most 10 blocks.
bool frameFitsMcuBuffer(const FRAME_HEADER& f) {
  const int32_t n = f.component_count;
  if (f.components == nullptr || n < 1 || n > kMaxScanComponents) return false;
  int32_t blocks = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t h = frameComponentH(f, i);
    const int32_t v = frameComponentV(f, i);
    if (h < 1 || h > 2 || v < 1 || v > 2) return false;
    blocks += h * v;
  }
  const FRAME_GRID grid = frameGrid(f);
  return grid.max_h == f.max_h_sampling && grid.max_v == f.max_v_sampling &&
         blocks <= kMaxBlocksPerMcu;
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
CHOICE specialised(const JPEG_PROPERTIES* p, MCU_ROUTINE_CODE code) {
  if (MCU_INPUT_ROUTINE r = fastInputRoutine(code)) return {r, code};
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

// 3-byte colour pixels into one grey component: R,G,B and B,G,R pixels have a
// kernel that gives readMcuColorToGray's samples eight at a time; the routine
// keeps the other colours (the complement of R,G,B).
MCU_INPUT_ROUTINE grayFromColour(int32_t pixelColor) {
  if (pixelColor == RMX_COLOR_RGB) return readMcuRgbToGray;
  if (pixelColor == RMX_COLOR_BGR) return readMcuBgrToGray;
  return readMcuColorToGray;
}

// The decision table, by (conversion, resampling), first matching row.
CHOICE chooseInputRoutine(const JPEG_PROPERTIES* p, const SAMPLING_SHAPE& shape) {
  const int32_t n = p->frame.component_count;
  const int32_t channels = p->pixel_channels;
  const int32_t pc = p->pixel_color;
  const int32_t jc = p->jpeg_color;
  const bool conversion = p->color_conversion != 0;
  const bool resampling = p->resampling != 0;
  const CHOICE generic{readMcuGeneric, MCU_ROUTINE_CODE_GENERIC};
  const CHOICE resampled{readMcuGenericResampled, MCU_ROUTINE_CODE_GENERIC};
  const CHOICE fourByte{readMcuFourByteToYcc, MCU_ROUTINE_CODE_GENERIC};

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
    if (n == 1 && channels == 3) return {grayFromColour(pc), MCU_ROUTINE_CODE_GENERIC};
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
bool gathersSafely(const JPEG_PROPERTIES* p, const SAMPLING_SHAPE& shape, const CHOICE& choice) {
  // Packed Y Cb Y Cr pixels are two bytes wide whatever `pixel_channels` says:
  // only their own routine, on their own 4:2:2 frame, reads them.
  if (p->pixel_subsampling == 2) return choice.code == MCU_ROUTINE_CODE_YCBYCR_422_IN;
  if (choice.routine == readMcuGeneric) return shape.all_one && genericBytesInsidePixel(p);
  if (choice.routine == readMcuGenericResampled) return genericBytesInsidePixel(p);
  if (choice.routine == readMcuColorToGray) {
    return shape.all_one && p->frame.component_count == 1 && p->pixel_channels >= 3;
  }
  if (choice.routine == readMcuFourByteToYcc) {
    const FRAME_HEADER& f = p->frame;
    return f.component_count == 3 && p->pixel_channels >= 3 &&
           frameComponentH(f, 0) == f.max_h_sampling && frameComponentV(f, 0) == f.max_v_sampling;
  }
  return true;  // a specialised routine serves exactly the layout of its code
}

}  // namespace

int32_t selectMcuInputRoutine(JPEG_PROPERTIES* p, MCU_INPUT_ROUTINE* routine) {
  p->mcu_routine_code = MCU_ROUTINE_CODE_GENERIC;
  *routine = nullptr;
  const int32_t n = p->frame.component_count;
  if (p->color_conversion != 0 && p->resampling != 0 && (n < 1 || n > 255)) {
    return RMX_STATUS_ERROR_COMP;
  }
  // Raw planes replace the pixels: no input routine runs.
  if (p->raw_planes != nullptr) return RMX_STATUS_SUCCESS;
  // Decoder state: a record still marked for component-by-component scans gets
  // no routine rather than one for a layout it does not describe.
  if (p->non_interleaved_scan != 0) return RMX_STATUS_INVALID_JPEG_PROPERTIES;

  if (!frameFitsMcuBuffer(p->frame)) return RMX_STATUS_INVALID_JPEG_PROPERTIES;
  const SAMPLING_SHAPE shape = classifySampling(p->frame);
  // The flags must describe the frame: without resampling every MCU is 8x8.
  if ((p->resampling == 0 && !shape.all_one) || p->pixel_buffer == nullptr || p->pixel_channels < 1) {
    return RMX_STATUS_INVALID_JPEG_PROPERTIES;
  }
  const CHOICE choice = chooseInputRoutine(p, shape);
  p->mcu_routine_code = choice.code;
  if (choice.routine == nullptr || !gathersSafely(p, shape, choice)) {
    return RMX_STATUS_INVALID_JPEG_PROPERTIES;
  }
  *routine = choice.routine;
  return RMX_STATUS_SUCCESS;
}
