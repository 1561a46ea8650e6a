#include "encoder/scan/mcu_walk.h"

#include "codec/mcu_buffer.h"
#include "codec/mcu_raster.h"
#include "encoder/mcu_source.h"
#include "encoder/scan/progressive_buffer.h"
#include "encoder/scan/scan_plan.h"
#include "encoder/scan/sequential_sink.h"

namespace {

bool lastMcu(const MCU_RASTER& raster, const MCU_POSITION& m) {
  return m.column == raster.mcus_per_row - 1 && m.row == raster.mcu_rows - 1;
}

// The plan's MCUs from *at to the end of the grid into `sink`; *at is where
// the next call goes on. With `stops` the walk stops after the first MCU.
template <typename SINK, bool kPixels>
int32_t walkMcus(JPEG_PROPERTIES* p, const WRITE_PLAN& plan, SINK* sink, bool stops, MCU_POSITION* at) {
  // Copies, which the loop keeps in registers across the input routine's calls.
  const MCU_RASTER raster = plan.raster;
  const MCU_SOURCE source = plan.source;
  const int32_t perMcu = source.blocks_per_mcu;
  COEF_BLOCK* const blocks = mcuBuffer(p);
  const int32_t runMcus = !stops && perMcu > 0 ? kMaxBlocksPerMcu / perMcu : 1;
  bool more = at->row < raster.mcu_rows && at->column < raster.mcus_per_row;
  while (more) {
    // A run ends at its size, at the end of a restart interval or at the grid's
    // last MCU; *at is then its last MCU.
    const MCU_POSITION first = *at;
    int32_t taken = 0;
    for (int32_t gathered = 1;; ++gathered) {
      const int32_t given = takeMcu<kPixels>(p, source, at->column, at->row, blocks + taken);
      taken += given;
      if (!kPixels && given < perMcu) {
        // A raw sample outside 0..255: the blocks before its block are coded.
        const int32_t status = putMcus(sink, blocks, taken, first);
        return status != RMX_STATUS_SUCCESS ? status : RMX_STATUS_INVALID_JPEG_PROPERTIES;
      }
      if (gathered == runMcus || restartFollows(raster, at->column, at->row) || lastMcu(raster, *at)) break;
      nextMcu(raster, &at->column, &at->row);
    }
    int32_t status = putMcus(sink, blocks, taken, first);
    if (status != RMX_STATUS_SUCCESS) return status;
    if (restartFollows(raster, at->column, at->row)) {
      status = restartAfter(sink, restartIntervalNumber(raster, at->column, at->row));
      if (status != RMX_STATUS_SUCCESS) return status;
    }
    const MCU_POSITION coded = *at;
    more = nextMcu(raster, &at->column, &at->row);
    if (stops) {
      p->roi_right = coded.column;
      p->roi_bottom = coded.row;
      return RMX_STATUS_INTERRUPT_SUCCESS;
    }
  }
  *at = {0, raster.mcu_rows};
  return endScan(sink);
}

// The walk for the plan's source, its kind settled here once.
template <typename SINK>
int32_t walk(JPEG_PROPERTIES* p, const WRITE_PLAN& plan, SINK* sink, bool stops, MCU_POSITION* at) {
  if (plan.source.kind == BLOCK_SOURCE_PIXELS) return walkMcus<SINK, true>(p, plan, sink, stops, at);
  return walkMcus<SINK, false>(p, plan, sink, stops, at);
}

}  // namespace

int32_t encodeSequentialScan(JPEG_PROPERTIES* p, SCAN_RECORD* scan, BYTE_STREAM* stream) {
  const auto* plan = static_cast<const WRITE_PLAN*>(scan->plan);
  if (plan == nullptr) return RMX_STATUS_INVALID_JPEG_PROPERTIES;
  SEQUENTIAL_SINK sink;
  openSequentialSink(*plan, scan, stream, &sink);
  MCU_POSITION at{scan->next_mcu_column, scan->next_mcu_row};
  const int32_t status = walk(p, *plan, &sink, p->interrupt_after_mcu != 0, &at);
  scan->next_mcu_column = at.column;
  scan->next_mcu_row = at.row;
  keepPredictors(sink, scan);
  return status;
}

int32_t computeAllCoefficients(JPEG_PROPERTIES* p, MCU_INPUT_ROUTINE routine, int16_t* dcValues) {
  IMAGE_COEF_BUFFER* buffer = p->coefficient_buffer;
  if (buffer == nullptr || dcValues == nullptr) return RMX_STATUS_INTERNAL_ERROR;
  WRITE_PLAN plan;
  const int32_t status = buildCoefficientPlan(p, buffer, routine, &plan);
  if (status != RMX_STATUS_SUCCESS) return status;
  COEFFICIENT_SINK sink;
  openCoefficientSink(plan, buffer, dcValues, &sink);
  MCU_POSITION at{0, 0};
  return walk(p, plan, &sink, false, &at);
}
