// Records shared by the decoder's scan loops, reconstruction and output routines.
//
// The decoder works one MCU (T.81 A.2) at a time: a scan decoder fills the
// MCU_BUFFER with one MCU's blocks, reconstruction turns them into samples in
// place, and the per-MCU output routine chosen once per frame or scan puts them
// into the caller's pixels. The encoder shares MCU_BUFFER, MCU_ROUTINE,
// MCU_ROUTINE_CODE and SCAN_RECORD.
#pragma once

#include <cstddef>
#include <cstdint>

#include "primitives/primitive_types.h"
#include "rmx.h"

struct HUFF_DECODER_STATE;

// ---------------------------------------------------------------------------
// Scans

// Per-scan limits the header readers enforce so that the scan loops' fixed
// arrays can never overflow: T.81 B.2.3 allows at most 4 components per scan and
// A.2.3 at most 10 blocks per MCU; the MCU buffer has room for 11.
constexpr int32_t kMaxScanComponents = 4;
constexpr int32_t kMaxBlocksPerMcu = 10;

// One component of a scan (T.81 B.2.3), filled by the scan-header reader.
struct SCAN_COMPONENT {
  int32_t frame_component_index;      // index into the frame's component array
  int32_t h_sampling;                 // copied from that frame component
  int32_t v_sampling;
  HUFFMAN_TABLE_SLOT* dc_table_slot;  // chosen by Td; null in the encoder's records
  HUFFMAN_TABLE_SLOT* ac_table_slot;  // chosen by Ta; null in the encoder's records
  QUANT_TABLE* quant_table;           // the frame component's Tq; null in the encoder's records
};

// One scan in progress. Allocated 16-byte aligned at each scan header with the
// resume position and predictors zero; kept in `current_scan` while the scan
// must be resumed by a later call.
struct SCAN_RECORD {
  int32_t scan_component_count;  // Ns
  int32_t spectral_start;        // Ss
  int32_t spectral_end;          // Se
  int32_t approx_high;           // Ah
  int32_t approx_low;            // Al
  // Decoder: restart interval in MCUs for this scan, 0 = none. The encoder keeps
  // its count of MCUs in the current restart cycle here.
  int32_t restart_state;
  int32_t next_mcu_column;       // where an interrupted or region-limited scan continues
  int32_t next_mcu_row;
  int32_t dc_predictors[kMaxScanComponents];  // per scan component, 16-bit values
  SCAN_COMPONENT* scan_components;            // Ns entries, 16-byte aligned, owned by the record
  // Which side built the record: a read never resumes a scan a write left behind.
  int32_t owner;
};

// Values of `owner`; 0 (a record nobody marked) is never resumed by a read.
constexpr int32_t SCAN_OWNER_DECODER = 1;
constexpr int32_t SCAN_OWNER_ENCODER = 2;

// Caller planes of raw coefficients or samples that replace pixel output (and
// pixel input when writing). Plane c belongs to frame component c and holds
// mcus_per_row * h_sampling * 8 values per row; block (bx, by) occupies the 8x8
// values from row 8 * by, column 8 * bx.
constexpr int32_t RAW_PLANES_COEFFICIENTS = 0;  // any other kind: samples without the +128 shift

struct RAW_PLANES {
  int32_t plane_kind;
  int16_t* planes[kMaxScanComponents];
};

// One entry per MCU row of the region-read resume table: where the row's
// entropy-coded data starts and the decoder state there.
constexpr uint64_t kRoiPositionUnknown = 0xFFFFFFFFu;
constexpr int32_t kRoiResumeEntries = 8192;

struct ROI_RESUME_ENTRY {
  // File image reads: the stream's byte count (a file offset); other reads: the
  // cursor address in the caller's JPEG buffer. kRoiPositionUnknown until recorded.
  uint64_t stream_position;
  int32_t dc_predictors[kMaxScanComponents];
  int32_t pending_marker;
  HUFF_DECODER_STATE* bit_state;  // the entry's own copy of the bit state
};

// IMAGE_COEF_BUFFER, the quantised coefficients of a whole image, lives with
// its life cycle in decoder/coefficient_buffer.h.

// ---------------------------------------------------------------------------
// MCU buffer and per-MCU routines

// The samples of the MCU being coded: COEF_BLOCK entries, component after
// component (frame order, or scan order for a one-component scan), each
// component's h x v blocks in raster order. `mcu_blocks` points at the first
// 32-byte-aligned address of `mcu_block_area`, which leaves room for 11 blocks.
using MCU_BUFFER = COEF_BLOCK*;
inline MCU_BUFFER mcuBuffer(JPEG_PROPERTIES* properties) {
  return reinterpret_cast<MCU_BUFFER>(properties->mcu_blocks);
}
constexpr int32_t kMcuBufferBlocks = 11;
constexpr size_t kMcuBlockAreaSize = 1440;

// MCU_PLANES, the 3 or 4 pointers to the first block of each component inside
// the MCU buffer that a colour kernel takes, lives with the kernels
// (decoder_color/mcu_planes.h). Sample offsets of the component planes inside the MCU buffer.
constexpr int32_t kMcuPlaneOffsets444[4] = {0, 64, 128, 192};
constexpr int32_t kMcuPlaneOffsets422[4] = {0, 128, 192, 256};
constexpr int32_t kMcuPlaneOffsets420[4] = {0, 256, 320, 384};

// MCU_ROUTINE, a per-MCU routine of either direction (properties, MCU column,
// MCU row) -> status, is declared with the coder workspace in rmx.h.

// Numbers of the specialised per-MCU routines; equal numbers mean the same pixel
// layout and MCU size in both directions.
using MCU_ROUTINE_CODE = int32_t;
constexpr MCU_ROUTINE_CODE MCU_ROUTINE_CODE_GENERIC = 0;
constexpr MCU_ROUTINE_CODE MCU_ROUTINE_CODE_RGB_444 = 1;
constexpr MCU_ROUTINE_CODE MCU_ROUTINE_CODE_BGR_444 = 2;
constexpr MCU_ROUTINE_CODE MCU_ROUTINE_CODE_RGB_420 = 3;
constexpr MCU_ROUTINE_CODE MCU_ROUTINE_CODE_BGR_420 = 4;
constexpr MCU_ROUTINE_CODE MCU_ROUTINE_CODE_RGB_422 = 5;
constexpr MCU_ROUTINE_CODE MCU_ROUTINE_CODE_BGR_422 = 6;
constexpr MCU_ROUTINE_CODE MCU_ROUTINE_CODE_RGBA_444 = 7;
constexpr MCU_ROUTINE_CODE MCU_ROUTINE_CODE_RGBA_420 = 8;
constexpr MCU_ROUTINE_CODE MCU_ROUTINE_CODE_RGBA_422 = 9;
constexpr MCU_ROUTINE_CODE MCU_ROUTINE_CODE_CMYK_444 = 10;
constexpr MCU_ROUTINE_CODE MCU_ROUTINE_CODE_CMYK_420 = 11;
constexpr MCU_ROUTINE_CODE MCU_ROUTINE_CODE_CMYK_422 = 12;
constexpr MCU_ROUTINE_CODE MCU_ROUTINE_CODE_PLAIN3_ALPHA_444 = 13;
constexpr MCU_ROUTINE_CODE MCU_ROUTINE_CODE_PLAIN4_444 = 14;
constexpr MCU_ROUTINE_CODE MCU_ROUTINE_CODE_PLAIN3_444 = 15;
constexpr MCU_ROUTINE_CODE MCU_ROUTINE_CODE_PLAIN3_420 = 16;
constexpr MCU_ROUTINE_CODE MCU_ROUTINE_CODE_PLAIN3_422 = 17;
constexpr MCU_ROUTINE_CODE MCU_ROUTINE_CODE_YCBYCR_422_IN = 18;
constexpr MCU_ROUTINE_CODE MCU_ROUTINE_CODE_YCBYCR_422_OUT = 19;
constexpr MCU_ROUTINE_CODE MCU_ROUTINE_CODE_GRAY_IN = 20;

// The visible part of one MCU in MCU-local pixels: columns x0..x1-1, rows
// y0..y1-1. Empty when x0 >= x1 or y0 >= y1.
struct MCU_CLIP_RECT {
  int32_t x0;
  int32_t y0;
  int32_t x1;
  int32_t y1;
};

// ---------------------------------------------------------------------------
// Sampling factors as the decoder uses them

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

// The frame's largest factors and its MCU grid (T.81 A.2.4), computed from the
// components themselves so that no stale copy is ever used.
struct FRAME_GRID {
  int32_t max_h;
  int32_t max_v;
  int32_t mcus_per_row;
  int32_t mcu_rows;
};
inline FRAME_GRID frameGrid(const FRAME_HEADER& frame) {
  FRAME_GRID g{1, 1, 0, 0};
  for (int32_t i = 0; i < frame.component_count; ++i) {
    if (frameComponentH(frame, i) > g.max_h) g.max_h = frameComponentH(frame, i);
    if (frameComponentV(frame, i) > g.max_v) g.max_v = frameComponentV(frame, i);
  }
  g.mcus_per_row = (frame.frame_width + 8 * g.max_h - 1) / (8 * g.max_h);
  g.mcu_rows = (frame.frame_height + 8 * g.max_v - 1) / (8 * g.max_v);
  return g;
}
