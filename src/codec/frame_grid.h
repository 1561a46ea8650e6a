// Sampling factors as both directions use them, and the MCU grid they give.
//
// The grid is computed here and nowhere else: the frame-header reader, the
// routine selections and the scan loops all ask these functions, so no stale
// copy of a factor or a count is ever used.
#pragma once

#include <cstdint>

#include "codec/scan_record.h"
#include "rmx.h"

// A one-component frame has one 8x8 block per MCU in raster order whatever
// factors it declares (T.81 A.2.2), so its component counts as 1x1.
inline int32_t frameComponentH(const FRAME_HEADER& frame, int32_t index) {
  return frame.component_count == 1 ? 1 : frame.components[index].h_sampling;
}
inline int32_t frameComponentV(const FRAME_HEADER& frame, int32_t index) {
  return frame.component_count == 1 ? 1 : frame.components[index].v_sampling;
}
inline int32_t scanComponentH(const FRAME_HEADER& frame, const SCAN_COMPONENT& component) {
  return frame.component_count == 1 ? 1 : component.h_sampling;
}
inline int32_t scanComponentV(const FRAME_HEADER& frame, const SCAN_COMPONENT& component) {
  return frame.component_count == 1 ? 1 : component.v_sampling;
}

// The largest factors and the MCU grid (T.81 A.2.4).
struct FRAME_GRID {
  int32_t max_h;
  int32_t max_v;
  int32_t mcus_per_row;
  int32_t mcu_rows;
};

// The grid of an image of width x height samples whose MCU is 8 * maxH by
// 8 * maxV samples (factors 1..4, sizes up to 65535).
FRAME_GRID mcuGrid(int32_t width, int32_t height, int32_t maxH, int32_t maxV);
// The frame's grid, from its components.
FRAME_GRID frameGrid(const FRAME_HEADER& frame);
// The MCUs a scan walks: the frame's grid for an interleaved scan; for a
// one-component scan its component's own blocks (T.81 A.2.2), one per MCU
// (factors 1..4, sizes up to 65535).
FRAME_GRID scanGrid(const FRAME_HEADER& frame, const SCAN_RECORD& scan);

// The sampling layouts the specialised per-MCU routines know (factors of
// components 0..3, as frameComponentH / V give them).
struct SAMPLING_SHAPE {
  bool all_one;  // every component 1x1
  bool s420;     // 2x2, 1x1, 1x1
  bool s422;     // 2x1, 1x1, 1x1
  bool s4204;    // 2x2, 1x1, 1x1, 2x2
  bool s4224;    // 2x1, 1x1, 1x1, 2x1
};
SAMPLING_SHAPE classifySampling(const FRAME_HEADER& frame);

// 1 when one-block components come out one size larger at reduced scales: the
// image mixes 1x1 and 2x2 components (and no others), so a 1x1 component's block
// covers as many pixels as the 2x2 blocks of a 2x2 one together. Else 0.
int32_t oneBlockComponentsLarger(const FRAME_HEADER& frame);
