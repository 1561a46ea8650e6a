// The scan plan: what one sequential scan decodes, checked and laid out once,
// when the scan header has been read and before its first MCU.
//
// Every check of the scan's components and tables lives here, so the MCU walk
// and its sources meet only a scan that can be decoded into the MCU buffer
// with tables that exist: each scan component with its frame component, its
// Huffman slots (whose fast lookups were made with the tables) and its
// dequantiser; each block of the MCU, in MCU order, with its component, its
// place among the component's blocks and its entropy-decoding plan; the MCU
// grid the scan walks (T.81 A.2: a one-component scan walks its component's
// own blocks, A.2.2) and its restart interval.
#pragma once

#include <cstdint>

#include "codec/mcu_raster.h"
#include "codec/scan_record.h"
#include "primitives/huffman_block_decoder.h"
#include "rmx.h"

struct MCU_SINK;

struct SCAN_PLAN_COMPONENT {
  int32_t frame_index;
  int32_t h;        // blocks across one MCU of this scan (1 in a one-component scan)
  int32_t v;        // blocks down
  int32_t frame_h;  // the frame component's factors: the raw plane layout, the sample grid
  int32_t frame_v;
  const DEQUANT_TABLE* dequant;
};

// One block of the MCU.
struct SCAN_PLAN_BLOCK {
  int32_t component;  // scan component
  int32_t hx;         // its place among the component's h x v blocks
  int32_t vy;
  bool one_block;     // its component has one block per frame MCU (1x1 sampled)
};

struct SCAN_PLAN {
  int32_t component_count;
  bool single;       // one component: one block per MCU, on the component's own grid
  bool frame_order;  // every frame component, in frame order: MCUs as the frame's
  SCAN_PLAN_COMPONENT components[kMaxScanComponents];
  int32_t blocks_per_mcu;
  SCAN_PLAN_BLOCK blocks[kMaxBlocksPerMcu];
  HUFF_BLOCK_PLAN huffman[kMaxBlocksPerMcu];
  const DEQUANT_TABLE* dequant[kMaxBlocksPerMcu];
  MCU_RASTER raster;           // the grid the scan walks, with its restart interval
  int32_t frame_mcus_per_row;  // the frame's grid, for the raw plane layout
  int32_t max_h;               // the frame's largest factors
  int32_t max_v;
  // The sample grid of the scan's MCUs: a one-component scan's blocks are those
  // of a component of factors factor_h x factor_v (blockStartPixel), an
  // interleaved scan's MCUs 8 * max_h x 8 * max_v pixels (factors 1).
  int32_t factor_h;
  int32_t factor_v;
  // One-block components come out one size larger at reduced scales (an image
  // mixing 1x1 and 2x2 components).
  int32_t one_block_larger;
};

// Makes the plan of the sequential scan `scan` of the frame `properties` holds.
// 0, or the status that refuses the scan: -21 for a component count outside
// 1..4 or a component the frame does not have, -17 for a missing Huffman table,
// -18 for a missing quantisation table, -15 for sampling the MCU buffer cannot
// hold.
int32_t buildSequentialScanPlan(const JPEG_PROPERTIES* properties, const SCAN_RECORD* scan, SCAN_PLAN* plan);

// The scan's plan, made on its first use and kept with the scan record until it
// is released; null when the heap refuses (*status -5) or the scan cannot be
// decoded (*status as buildSequentialScanPlan gives it).
const SCAN_PLAN* sequentialScanPlan(const JPEG_PROPERTIES* properties, SCAN_RECORD* scan, int32_t* status);

// The read's sink (mcu_sink.h) for the MCUs of the scan `plan` lays out: its
// blocks in MCU order, each with its dequantiser and its place in the raw planes.
int32_t selectScanSink(JPEG_PROPERTIES* properties, SCAN_RECORD* scan, const SCAN_PLAN& plan, int32_t scale,
                       MCU_SINK* sink);
