// The choice of what turns each MCU into the caller's pixels, from one table.
//
// The key (outputKey) says what the output depends on: the frame's components
// and their sampling, the pixels asked for and whether they are converted, how
// the image's scans deliver MCUs and the smoothing setting. The table maps it
// to the routine set: the per-MCU routine of full-size reads with its code,
// and the fast routines of 1/2, 1/4 and 1/8 reads where they exist.
// selectMcuOutputRoutine installs the full-size routine once per frame and at
// each scan header; selectSink (mcu_sink.h) takes the fast routines once per
// scan, with the read's scale, smoothing and raw planes settling the sink.
#pragma once

#include <cstdint>

#include "codec/mcu_routine_code.h"
#include "decoder/eighth_output.h"
#include "decoder/reduced_output.h"

enum class OUTPUT_SCANS : int32_t {
  kInterleaved,     // a sequential image's scans carry every component
  kComponentScans,  // a sequential image of one-component scans: component by component
  kProgressive,     // whole MCUs out of the coefficient buffer
};
// The frame's components; kGrey: the one component of a grey image.
enum class OUTPUT_COMPONENTS : int32_t { kGrey, kOne, kTwo, kThree, kFour, kOther };
// Components 0..2 (and 3) as the specialised routines know them: every one
// 1x1, or luma (and a fourth component) 2x2 or 2x1 with chroma 1x1.
enum class OUTPUT_SAMPLING : int32_t { k444, k420, k422, kOther };
enum class OUTPUT_CHANNELS : int32_t { kOne, kTwo, kThree, kFour, kOther };
// The pixel colour: converted from YCbCr or YCCK (kTo...), or the samples as
// they are, named as the caller names them.
enum class OUTPUT_COLOUR : int32_t { kToRgb, kToBgr, kToCmyk, kToOther, kGrey, kRgb, kBgr, kCmyk, kYcc, kOther };
enum class OUTPUT_SMOOTHING : int32_t { kOff, kOn, kOther };

struct OUTPUT_KEY {
  OUTPUT_SCANS scans;
  OUTPUT_COMPONENTS components;
  OUTPUT_SAMPLING sampling;
  OUTPUT_CHANNELS channels;
  OUTPUT_COLOUR colour;
  OUTPUT_SMOOTHING smoothing;
  bool ycc_frame;  // the frame's colour model is YCbCr (for the fast routines)
};

// The fast routines of reduced reads: 1/2 and 1/4 (and 1/8 of 4:2:0 into
// colour) from the quantised blocks (reducedRoutines for `pixels`), the other
// 1/8 reads from the DC coefficients (`eighth`, with what its chroma blocks
// need). kOther / null where the generic stores serve.
struct FAST_OUTPUT {
  OUTPUT_PIXELS pixels;
  MCU_ROUTINE eighth;
  EighthChroma chroma;
};

// The routine set of one key.
struct OUTPUT_ROUTINES {
  MCU_ROUTINE routine;   // full size; null: no output serves the key (refused)
  MCU_ROUTINE_CODE code;
  FAST_OUTPUT fast;      // for MCUs of the frame's blocks in frame order, without smoothing
};

// The key of the record's frame, pixels and scans (reads `color_conversion`;
// the frame's components must be set).
OUTPUT_KEY outputKey(const JPEG_PROPERTIES* properties);
// The table's routine set for `key`.
const OUTPUT_ROUTINES& outputRoutines(const OUTPUT_KEY& key);
// The fast routines convert from grey (one component) or YCbCr (three).
bool takesFastOutput(const OUTPUT_KEY& key);

// Recomputes the colour-conversion and resampling flags, the largest sampling
// factors, the MCU size and counts, then installs the routine for the frame,
// scan and pixel description as `decoder_mcu_routine` with its number in
// `mcu_routine_code`. Returns 0, -14 for a component count outside 1..255, or
// -8 when no routine delivers this layout correctly (then the routine slot is
// cleared, so nothing from an earlier image can run). With raw planes set no
// routine is needed and none is installed.
int32_t selectMcuOutputRoutine(JPEG_PROPERTIES* properties);
