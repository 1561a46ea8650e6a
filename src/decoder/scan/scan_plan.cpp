/*
 * Checks one sequential scan against its frame and tables, lays it out block by block in MCU
 * order, and passes that layout on to choose the read's output sink. The first request allocates
 * and fills the plan, and later ones return the pointer kept in the scan record. A build that
 * fails leaves nothing behind, so the next request tries again. Sink selection checks nothing
 * itself and relies on a plan that was built with status 0.
 */
#include "decoder/scan/scan_plan.h"

#include <cstring>

#include "codec/frame_grid.h"
#include "codec/huffman_table_slot.h"
#include "decoder/mcu_sink.h"
#include "platform/platform_heap.h"

int32_t buildSequentialScanPlan(const JPEG_PROPERTIES* p, const SCAN_RECORD* scan, SCAN_PLAN* plan) {
  const FRAME_HEADER& frame = p->frame;
  const int32_t count = scan->scan_component_count;
  if (count < 1 || count > kMaxScanComponents || scan->scan_components == nullptr ||
      frame.components == nullptr || frame.component_count < 1) {
    return RMX_STATUS_DATA_ERROR;
  }
  *plan = SCAN_PLAN{};
  plan->component_count = count;
  plan->single = count == 1;
  plan->frame_order = count == frame.component_count;
  // Tables and block counts, checked so that only data the buffers can hold is
  // ever decoded and only tables that exist are ever read.
  int32_t blocks = 0;
  // This first pass only validates and sums; the per-block arrays are filled in a second pass,
  // once the total is known to fit.
  for (int32_t k = 0; k < count; ++k) {
    const SCAN_COMPONENT& c = scan->scan_components[k];
    SCAN_PLAN_COMPONENT& w = plan->components[k];
    if (c.frame_component_index < 0 || c.frame_component_index >= frame.component_count) {
      return RMX_STATUS_DATA_ERROR;
    }
    if (c.frame_component_index != k) plan->frame_order = false;
    if (c.dc_table_slot == nullptr || c.ac_table_slot == nullptr || c.dc_table_slot->table == nullptr ||
        c.ac_table_slot->table == nullptr) {
      return RMX_STATUS_NO_HUFFMAN_TABLE;
    }
    if (c.quant_table == nullptr || c.quant_table->values == nullptr) return RMX_STATUS_NO_QUANTIZATION_TABLE;
    w.frame_index = c.frame_component_index;
    // Borrowed, not copied: the quantisation table's values must outlive the plan.
    w.dequant = reinterpret_cast<const DEQUANT_TABLE*>(c.quant_table->values);
    w.frame_h = frameComponentH(frame, w.frame_index);
    w.frame_v = frameComponentV(frame, w.frame_index);
    // A 2x2 component scanned alone gets h = v = 1 here, while frame_h and frame_v stay 2 for the
    // raw plane layout.
    w.h = plan->single ? 1 : scanComponentH(frame, c);
    w.v = plan->single ? 1 : scanComponentV(frame, c);
    if (w.h < 1 || w.v < 1 || w.frame_h < 1 || w.frame_v < 1) return RMX_STATUS_ERROR_SOF;
    blocks += w.h * w.v;
  }
  // Must precede the next loop, which writes one entry per block without a bound of its own. 4:2:0
  // needs 4 + 1 + 1 = 6 entries; four 2x2 components would need 16 and are refused.
  if (blocks > kMaxBlocksPerMcu) return RMX_STATUS_ERROR_SOF;
  plan->blocks_per_mcu = blocks;
  // Each block of the MCU in order: its component, place, tables (with the
  // lookups made with them, huffman_table_slot.h), predictor and dequantiser.
  for (int32_t k = 0, i = 0; k < count; ++k) {
    const SCAN_COMPONENT& c = scan->scan_components[k];
    const SCAN_PLAN_COMPONENT& w = plan->components[k];
    // Taken from the component's real factors, not w.h and w.v, so a 2x2 component scanned alone
    // is not flagged although its MCU holds one block.
    const bool oneBlock = scanComponentH(frame, c) * scanComponentV(frame, c) == 1;
    for (int32_t vy = 0; vy < w.v; ++vy) {
      // i runs on across components: in 4:2:0 the first component fills entries 0 to 3, row by
      // row, and the others 4 and 5.
      for (int32_t hx = 0; hx < w.h; ++hx, ++i) {
        plan->blocks[i] = {k, hx, vy, oneBlock};
        plan->huffman[i] = {slotDecodeTable(c.dc_table_slot), slotDecodeTable(c.ac_table_slot),
                            slotAcFast(c.ac_table_slot), k, slotDcFast(c.dc_table_slot)};
        plan->dequant[i] = w.dequant;
      }
    }
  }
  // The grid: a one-component scan walks its component's own blocks (T.81 A.2.2).
  const FRAME_GRID grid = scanGrid(frame, *scan);
  const FRAME_GRID frameFactors = frameGrid(frame);
  plan->raster = {grid.mcus_per_row, grid.mcu_rows, scan->restart_state};
  plan->frame_mcus_per_row = frameFactors.mcus_per_row;
  plan->max_h = frameFactors.max_h;
  plan->max_v = frameFactors.max_v;
  plan->factor_h = plan->single ? scanComponentH(frame, scan->scan_components[0]) : 1;
  plan->factor_v = plan->single ? scanComponentV(frame, scan->scan_components[0]) : 1;
  plan->one_block_larger = oneBlockComponentsLarger(frame);
  return 0;
}

const SCAN_PLAN* sequentialScanPlan(const JPEG_PROPERTIES* p, SCAN_RECORD* scan, int32_t* status) {
  *status = 0;
  if (scan->plan == nullptr) {
    auto* plan = static_cast<SCAN_PLAN*>(platformAlignedAlloc(sizeof(SCAN_PLAN), 16));
    if (plan == nullptr) {
      *status = RMX_STATUS_MEMORY_ERROR;
      return nullptr;
    }
    *status = buildSequentialScanPlan(p, scan, plan);
    // scan->plan is set only after success, so it never points to the block freed here.
    if (*status != 0) {
      platformAlignedFree(plan);
      return nullptr;
    }
    scan->plan = plan;
  }
  return static_cast<const SCAN_PLAN*>(scan->plan);
}

int32_t selectScanSink(JPEG_PROPERTIES* p, SCAN_RECORD* scan, const SCAN_PLAN& plan, int32_t scale,
                       MCU_SINK* sink) {
  MCU_BLOCK_LAYOUT layout{};
  layout.blocks = plan.blocks_per_mcu;
  layout.single = plan.single;
  // The fast routines read MCUs whose blocks lie as the frame's do.
  layout.frame_order = plan.frame_order && p->non_interleaved_scan == 0 && p->progressive_scan_count == 0;
  layout.one_block_larger = plan.one_block_larger;
  layout.mcus_per_row = plan.raster.mcus_per_row;
  layout.mcu_rows = plan.raster.mcu_rows;
  for (int32_t b = 0; b < plan.blocks_per_mcu; ++b) {
    const SCAN_PLAN_BLOCK& block = plan.blocks[b];
    const SCAN_PLAN_COMPONENT& c = plan.components[block.component];
    layout.component[b] = block.component;
    layout.one_block[b] = block.one_block;
    layout.dequant[b] = plan.dequant[b];
    // The last value is the component's blocks per row over the whole frame: 40 MCUs of a
    // component with frame_h 2 give 80, also when it is scanned alone.
    layout.place[b] = {c.frame_index, block.hx, block.vy, c.h, c.v, plan.frame_mcus_per_row * c.frame_h};
  }
  return selectSink(p, scan, layout, scale, sink);
}
