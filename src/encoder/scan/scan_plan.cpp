/*
 * Checks the components and tables of a scan and lays them out as a WRITE_PLAN. Both builders keep
 * one order: selectMcuSource sets up the source, addComponent appends each component, the raster
 * is filled in, and layOutBlocks derives what needs the whole component list. The sequential
 * builder also attaches Huffman slots, while the coefficient builder leaves them null. A finished
 * plan points into its own arrays, so it has to stay at the address where it was built.
 */
#include "encoder/scan/scan_plan.h"

#include "platform/platform_heap.h"
#include "primitives/huffman_encode.h"

namespace {

// Matches the alignas(16) on the plan's scaled tables, which a less aligned heap block would
// break.
constexpr size_t kPlanAlignment = 16;

// The slot must not be null. layOutBlocks calls this only with tables_built set, which means every
// component has both slots with their tables.
const HUFF_ENCODE_TABLE* slotTable(const HUFFMAN_TABLE_SLOT* slot) {
  return static_cast<const HUFF_ENCODE_TABLE*>(slot->table);
}

// Component `frameIndex` with h x v blocks an MCU, into the plan and its
// source: -24 without its quantiser, -8 for raw input without its plane.
int32_t addComponent(const JPEG_PROPERTIES* p, int32_t frameIndex, int32_t h, int32_t v, WRITE_PLAN* plan) {
  // The count rises before the checks, so a failure leaves a half-filled component behind. Both
  // builders return the error at once, and such a plan must not be used.
  WRITE_PLAN_COMPONENT& c = plan->components[plan->component_count++];
  c = WRITE_PLAN_COMPONENT{};
  c.frame_index = frameIndex;
  const QUANT_TABLE* quant = p->quant_table_by_id[p->frame.components[frameIndex].quant_table_id & 3];
  // No copy is made: the plan points at the table's own values, read as a reciprocal table, so
  // they must outlive the plan.
  c.quantiser = quant != nullptr ? reinterpret_cast<const QUANT_RECIP_TABLE*>(quant->values) : nullptr;
  if (c.quantiser == nullptr) return RMX_STATUS_INTERNAL_ERROR;
  return addSourceComponent(p, frameIndex, h, v, &plan->source);
}

// What follows from the components: each block's component, and for samples
// the scaled quantisers (level-shifted 8-bit samples allow them where the
// table's entries do) and, where every code table is built, the derived
// entries, one set per pair of tables.
void layOutBlocks(WRITE_PLAN* plan) {
  const bool samples = !givesCoefficients(plan->source);
  for (int32_t i = 0, b = 0; i < plan->component_count; ++i) {
    const SOURCE_COMPONENT& s = plan->source.components[i];
    // Blocks follow component order: components of 4, 1 and 1 blocks fill the array with 0 0 0 0 1
    // 2.
    for (int32_t k = 0; k < s.blocks_wide * s.blocks_high; ++k) plan->block_component[b++] = i;
    WRITE_PLAN_COMPONENT& c = plan->components[i];
    if (samples && scaleQuantRecipTable(c.quantiser, &plan->scaled[i])) c.scaled_quantiser = &plan->scaled[i];
    if (!samples || !plan->tables_built) continue;
    // An earlier component with the same two slots already has its entries, so they are shared. If
    // components 1 and 2 use the same pair, 2 points at codes[1] and codes[2] stays unfilled.
    for (int32_t j = 0; j < i && c.codes == nullptr; ++j) {
      if (plan->components[j].dc_slot == c.dc_slot && plan->components[j].ac_slot == c.ac_slot) {
        c.codes = plan->components[j].codes;
      }
    }
    if (c.codes == nullptr) {
      buildHuffCoefCodes(slotTable(c.dc_slot), slotTable(c.ac_slot), &plan->codes[i]);
      c.codes = &plan->codes[i];
    }
  }
}

}  // namespace

int32_t buildSequentialWritePlan(const JPEG_PROPERTIES* p, const SCAN_RECORD* scan, MCU_INPUT_ROUTINE routine,
                                 WRITE_PLAN* plan) {
  // Set first because the plan may be fresh heap memory, and addComponent appends at
  // component_count.
  plan->component_count = 0;
  plan->tables_built = true;
  int32_t status = selectMcuSource(p, routine, &plan->source);
  if (status != RMX_STATUS_SUCCESS) return status;
  const int32_t ns = scan->scan_component_count;
  if (ns < 1 || ns > kMaxScanComponents) return RMX_STATUS_INVALID_JPEG_PROPERTIES;
  for (int32_t i = 0; i < ns; ++i) {
    const SCAN_COMPONENT& sc = scan->scan_components[i];
    const HUFFMAN_TABLE_SLOT* dc = p->dc_huffman_table_by_id[p->dc_table_selectors[i] & 3];
    const HUFFMAN_TABLE_SLOT* ac = p->ac_huffman_table_by_id[p->ac_table_selectors[i] & 3];
    if (dc == nullptr || ac == nullptr) return RMX_STATUS_INTERNAL_ERROR;
    status = addComponent(p, sc.frame_component_index, sc.h_sampling, sc.v_sampling, plan);
    if (status != RMX_STATUS_SUCCESS) return status;
    plan->components[i].dc_slot = dc;
    plan->components[i].ac_slot = ac;
    // A slot without a built table is not refused. It clears the flag for the whole scan, so no
    // component gets derived entries.
    plan->tables_built = plan->tables_built && dc->table != nullptr && ac->table != nullptr;
  }
  // Must come before layOutBlocks, which writes one entry per block into an array of
  // kMaxBlocksPerMcu.
  if (plan->source.blocks_per_mcu > kMaxBlocksPerMcu) return RMX_STATUS_INVALID_JPEG_PROPERTIES;
  plan->raster = {p->mcus_per_row, p->mcu_rows, p->restart_interval};
  layOutBlocks(plan);
  return RMX_STATUS_SUCCESS;
}

int32_t planSequentialScan(const JPEG_PROPERTIES* p, SCAN_RECORD* scan, MCU_INPUT_ROUTINE routine) {
  auto* plan = static_cast<WRITE_PLAN*>(platformAlignedAlloc(sizeof(WRITE_PLAN), kPlanAlignment));
  if (plan == nullptr) return RMX_STATUS_MEMORY_ERROR;
  const int32_t status = buildSequentialWritePlan(p, scan, routine, plan);
  if (status != RMX_STATUS_SUCCESS) {
    platformAlignedFree(plan);
    return status;
  }
  // The old plan is released only once the new one is complete, so a failure leaves the scan
  // record with the plan it had.
  platformAlignedFree(scan->plan);
  scan->plan = plan;
  return RMX_STATUS_SUCCESS;
}

int32_t buildCoefficientPlan(const JPEG_PROPERTIES* p, const IMAGE_COEF_BUFFER* buffer, MCU_INPUT_ROUTINE routine,
                             WRITE_PLAN* plan) {
  plan->component_count = 0;
  // Keeps layOutBlocks from reading the slots, which are null in this plan.
  plan->tables_built = false;
  int32_t status = selectMcuSource(p, routine, &plan->source);
  if (status != RMX_STATUS_SUCCESS) return status;
  for (int32_t k = 0; k < buffer->component_count; ++k) {
    status = addComponent(p, k, buffer->component_h[k], buffer->component_v[k], plan);
    if (status != RMX_STATUS_SUCCESS) return status;
  }
  plan->raster = {buffer->mcus_per_row, buffer->mcu_rows, 0};
  layOutBlocks(plan);
  return RMX_STATUS_SUCCESS;
}
