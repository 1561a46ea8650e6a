// What turns each MCU into the caller's pixels: the frame described for the
// read, and the choice of routines from one table.
//
// describeFrame describes the frame at its header (and again at each read of
// a scan, whose scan layout and pixels it follows): the colour-conversion and
// resampling flags, the largest factors, the MCU size and counts, and whether
// any output serves the frame for the pixels asked for. The key (outputKey)
// says what the output depends on: the frame's components and their sampling,
// the pixels asked for and whether they are converted, how the image's scans
// deliver MCUs and the smoothing setting. The table maps it to the routine
// set: the per-MCU routine of full-size reads with its code, and the fast
// routines of 1/2, 1/4 and 1/8 reads where they exist. selectMcuOutputRoutine
// takes a read's routines from the key's row; the sink (mcu_sink.h) calls it
// once per read of a scan, with the read's scale.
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
  EIGHTH_CHROMA chroma;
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

// Describes the record's frame for the read: the colour-conversion and
// resampling flags for the pixels asked for, the largest sampling factors, the
// MCU size (8 x 8 in the one-component scans of a sequential image) and the
// MCU counts. Chooses no routine. Returns 0, -14 for a component count outside
// 1..255, or -8 when no output serves the frame, its scans and the pixels
// (raw planes, which replace the pixels, are always served).
int32_t describeFrame(JPEG_PROPERTIES* properties);

// The routines a read outputs through.
struct READ_OUTPUT {
  MCU_ROUTINE routine;     // full size; null: no output serves the read (refused)
  MCU_ROUTINE_CODE code;
  FAST_OUTPUT fast;        // the fast routines where they convert the frame, else none
  REDUCED_OUTPUT reduced;  // those of them at the read's scale from the quantised blocks
};

// The routines of a read at `scale` of the record's frame (as describeFrame
// left it), scan layout and pixels, from the table's row for its key; installs
// the per-MCU routine as `decoder_mcu_routine` with its number in
// `mcu_routine_code`. Raw planes need no routine: none, with the generic code.
// When no routine serves, the slot is cleared too, so nothing chosen for an
// earlier image can run.
READ_OUTPUT selectMcuOutputRoutine(JPEG_PROPERTIES* properties, int32_t scale);
