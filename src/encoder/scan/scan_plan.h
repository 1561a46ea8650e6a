// The write plan: what one scan codes, checked and laid out once, when its scan
// header has been written and before its first MCU; and the same for the
// progressive body's pass that quantises every MCU into the coefficient buffer.
//
// Every check of the scan's components and tables lives here, so the MCU walk
// and its sinks meet only a scan that can be coded: the MCU source (the input
// routine or the raw planes, with each component's blocks, mcu_source.h); each
// component's quantiser (with its scaled form for samples) and, in a sequential
// scan, its Huffman slots with the entries the fused block coder derives from
// them; each block of the MCU, in MCU order, with its component; the MCU grid
// and its restart interval.
#pragma once

#include <cstdint>

#include "codec/coefficient_buffer.h"
#include "codec/mcu_raster.h"
#include "codec/scan_record.h"
#include "encoder/mcu_source.h"
#include "primitives/huffman_encoder_state.h"
#include "primitives/quantise.h"
#include "rmx.h"

struct WRITE_PLAN_COMPONENT {
  int32_t frame_index;
  const QUANT_RECIP_TABLE* quantiser;
  // For samples: the quantiser as scaleQuantRecipTable makes it, where the
  // table allows; else null.
  const QUANT_SCALED_RECIP_TABLE* scaled_quantiser;
  // A sequential scan's code tables, named by the component's selectors, and
  // the entries derived from them for the fused block coder (where every
  // table is built and the blocks are samples); null in the progressive pass.
  const HUFFMAN_TABLE_SLOT* dc_slot;
  const HUFFMAN_TABLE_SLOT* ac_slot;
  const HUFF_COEF_CODES* codes;
};

struct WRITE_PLAN {
  MCU_SOURCE source;  // the components' blocks, and the blocks of one MCU
  int32_t component_count;
  WRITE_PLAN_COMPONENT components[kMaxScanComponents];
  int32_t block_component[kMaxBlocksPerMcu];  // each block of the MCU: its component
  MCU_RASTER raster;                          // the grid walked, with its restart interval
  bool tables_built;                          // a sequential scan: every code table is built
  // What the pointers above name.
  alignas(16) QUANT_SCALED_RECIP_TABLE scaled[kMaxScanComponents];
  HUFF_COEF_CODES codes[kMaxScanComponents];
};

// The plan of the sequential scan `scan`, its blocks from the pixels through
// `routine` or from the raw planes (`routine` null). 0, or the status that
// refuses the scan: -8 for pixels without a routine, a component count outside
// 1..4, raw input without a component's plane or more than 10 blocks an MCU;
// -24 for a component without its code tables or quantiser.
int32_t buildSequentialWritePlan(const JPEG_PROPERTIES* properties, const SCAN_RECORD* scan, MCU_INPUT_ROUTINE routine,
                                 WRITE_PLAN* plan);

// The same plan made and kept with the scan record until it is released, for
// every call that codes part of the scan: 0, -5 when the heap refuses, or as
// buildSequentialWritePlan.
int32_t planSequentialScan(const JPEG_PROPERTIES* properties, SCAN_RECORD* scan, MCU_INPUT_ROUTINE routine);

// The plan of the progressive body's pass over every MCU of `buffer`: the
// frame's components as the buffer lays them out, no code tables, no restart
// interval. 0, -8 or -24 as buildSequentialWritePlan.
int32_t buildCoefficientPlan(const JPEG_PROPERTIES* properties, const IMAGE_COEF_BUFFER* buffer,
                             MCU_INPUT_ROUTINE routine, WRITE_PLAN* plan);
