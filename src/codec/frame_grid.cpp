/*
 * Turns image size and sampling factors into MCU counts, and sorts frames by sampling layout.
 * frameGrid finds the largest factors and passes them to mcuGrid; scanGrid starts from that result
 * and replaces the counts for a one-component scan. Factors are read through the header's
 * accessors, so a one-component frame counts as 1x1 throughout. Nothing is stored between calls.
 */
#include "codec/frame_grid.h"

FRAME_GRID mcuGrid(int32_t width, int32_t height, int32_t maxH, int32_t maxV) {
  FRAME_GRID g{maxH, maxV, 0, 0};
  // Rounds up, so a partly covered MCU at the edge counts: width 17 with maxH 2 gives (17 + 15) /
  // 16 = 2.
  g.mcus_per_row = (width + 8 * maxH - 1) / (8 * maxH);
  g.mcu_rows = (height + 8 * maxV - 1) / (8 * maxV);
  return g;
}

FRAME_GRID frameGrid(const FRAME_HEADER& frame) {
  int32_t maxH = 1;
  int32_t maxV = 1;
  for (int32_t i = 0; i < frame.component_count; ++i) {
    if (frameComponentH(frame, i) > maxH) maxH = frameComponentH(frame, i);
    if (frameComponentV(frame, i) > maxV) maxV = frameComponentV(frame, i);
  }
  return mcuGrid(frame.frame_width, frame.frame_height, maxH, maxV);
}

FRAME_GRID scanGrid(const FRAME_HEADER& frame, const SCAN_RECORD& scan) {
  const FRAME_GRID grid = frameGrid(frame);
  if (scan.scan_component_count != 1) return grid;
  // The component's blocks: it has ceil(X * h / Hmax) x ceil(Y * v / Vmax)
  // samples (T.81 A.1.1), whether or not h and v divide the largest factors.
  const int32_t h = scanComponentH(frame, scan.scan_components[0]);
  const int32_t v = scanComponentV(frame, scan.scan_components[0]);
  // Width 17 with h = max_h = 2 gives 17 samples, hence 3 blocks, where the interleaved grid's 2
  // MCUs would hold 4.
  const int32_t across = (frame.frame_width * h + grid.max_h - 1) / grid.max_h;
  const int32_t down = (frame.frame_height * v + grid.max_v - 1) / grid.max_v;
  return {grid.max_h, grid.max_v, (across + 7) / 8, (down + 7) / 8};
}

SAMPLING_SHAPE classifySampling(const FRAME_HEADER& f) {
  SAMPLING_SHAPE s{true, false, false, false, false};
  const int32_t n = f.component_count;
  for (int32_t i = 0; i < n; ++i) {
    if (frameComponentH(f, i) != 1 || frameComponentV(f, i) != 1) s.all_one = false;
  }
  if (n >= 3) {
    const bool chromaOne = frameComponentH(f, 1) == 1 && frameComponentV(f, 1) == 1 &&
                           frameComponentH(f, 2) == 1 && frameComponentV(f, 2) == 1;
    const int32_t h0 = frameComponentH(f, 0);
    const int32_t v0 = frameComponentV(f, 0);
    s.s420 = chromaOne && h0 == 2 && v0 == 2;
    s.s422 = chromaOne && h0 == 2 && v0 == 1;
    // s420 and s422 look at components 0 to 2 only, so they stay set beside s4204 and s4224.
    if (n >= 4) {
      s.s4204 = s.s420 && frameComponentH(f, 3) == 2 && frameComponentV(f, 3) == 2;
      s.s4224 = s.s422 && frameComponentH(f, 3) == 2 && frameComponentV(f, 3) == 1;
    }
  }
  return s;
}

int32_t oneBlockComponentsLarger(const FRAME_HEADER& frame) {
  bool anyTwo = false;
  bool onlyOneOrTwo = true;
  for (int32_t i = 0; i < frame.component_count; ++i) {
    const int32_t h = frameComponentH(frame, i);
    const int32_t v = frameComponentV(frame, i);
    // A single 2x1 component makes the result 0, as does a frame with no 2x2 component.
    if (h == 2 && v == 2) anyTwo = true;
    else if (h != 1 || v != 1) onlyOneOrTwo = false;
  }
  return anyTwo && onlyOneOrTwo ? 1 : 0;
}
