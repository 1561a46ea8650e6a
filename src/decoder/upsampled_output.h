// Generic output that brings every component to the MCU's size, channel by
// channel: by replicating its samples (box upsampling) or, with smoothing, by
// interpolating chroma from the neighbouring samples across MCU boundaries.
//
// Serves the layouts without a specialised routine, the scans of a multi-scan
// sequential image (each of which carries only some components and writes only
// their channels), every read with smoothing and every reduced-size read.
#pragma once

#include <cstdint>

#include "codec/mcu_routine_code.h"
#include "decoder/smooth_filter.h"

// What one upsampled MCU is made of and how it is stored.
struct UPSAMPLE_REQUEST {
  // Components whose blocks follow one another in the MCU buffer, with their
  // sampling factors (the scan's components, or the frame's for whole MCUs).
  int32_t component_count;
  int32_t h[kMaxScanComponents];
  int32_t v[kMaxScanComponents];
  int32_t index[kMaxScanComponents];  // each component's position in the frame
  bool single;          // a one-component scan: one block per MCU
  bool partial;         // the scan carries part of the frame's components
  int32_t components_before;  // components of the scans before this one (scan_component_index)
  int32_t edge;         // samples across a block: 8, or 4, 2, 1 at reduced scale
  bool one_block_larger;  // one-block components were transformed at twice the edge
  int32_t component_limit;  // components past this write nothing
  bool packed_chroma;   // chroma goes into Y Cb Y Cr pixel pairs
  SMOOTHING_MODE smoothing;
  int32_t slot_samples;  // samples per ring slot (the MCU's blocks x 64)
  // Y, Cb, Cr converted to the caller's R,G,B or B,G,R on the way out (see
  // canConvertDirectly), rather than stored and converted in place.
  bool direct_rgb;
};

// Whether the request's Y, Cb, Cr can be converted as they are stored: three
// components of a YCbCr image, all in this MCU, into 3-byte R,G,B or B,G,R
// pixels with conversion on. The bytes are those of the in-place conversion.
bool canConvertDirectly(const JPEG_PROPERTIES* properties, const UPSAMPLE_REQUEST& request);

// The request for the current scan's components at block edge `edge`.
UPSAMPLE_REQUEST scanUpsampleRequest(const JPEG_PROPERTIES* properties, int32_t edge,
                                     bool oneBlockLarger);

// The request for the frame's components (whole MCUs, as progressive images give them).
UPSAMPLE_REQUEST frameUpsampleRequest(const JPEG_PROPERTIES* properties, int32_t edge,
                                      bool oneBlockLarger);

// Stores one MCU as the request describes: 0, or -8 when it misses the region.
int32_t writeUpsampledMcu(JPEG_PROPERTIES* properties, const UPSAMPLE_REQUEST& request,
                          int32_t mcuColumn, int32_t mcuRow);
#include "codec/scan_record.h"

// MCU_ROUTINEs; callers ignore the status (MCU_ROUTINE_OUTSIDE_REGION when the
// MCU misses the region).
int32_t writeMcuUpsampled(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow);
// The scans of a multi-scan sequential YCbCr image read into packed Y Cb Y Cr
// pixels: each scan's components, one or more, into their bytes of the pixel
// pairs (luma byte 0 of every pixel, Cb byte 1 of the even and Cr byte 1 of the
// odd pixel of a pair), the bytes one interleaved scan of the same blocks gives.
int32_t writeComponentToYcbycr(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow);
// The same over every frame component, for MCUs that come whole out of the
// coefficient buffer of a progressive image.
int32_t writeMcuUpsampledFromFrame(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow);
// writeMcuUpsampled (writeMcuUpsampledFromFrame for a progressive image), then
// the in-place conversion of the same MCU for R,G,B, B,G,R and CMYK-coded pixels.
int32_t writeMcuUpsampledConverted(JPEG_PROPERTIES* properties, int32_t mcuColumn, int32_t mcuRow);
