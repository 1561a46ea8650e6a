#include "decoder/scan/sequential_source.h"

#include <algorithm>

#include "codec/byte_stream.h"
#include "decoder/scan/restart_boundary.h"
#include "decoder/scan/scan_plan.h"
#include "platform/platform_counters.h"

namespace {

// The one entry for a block the multi-block kernel did not take: refill when the
// window runs low, the fast kernel, the exact path where it declines, then the
// cursor over the bytes consumed. 0, or the refill's error. The block decoder's
// own status is not used: a damaged block keeps what was decoded and decoding
// goes on with the bytes it consumed.
inline int32_t decodeBlockInto(BYTE_STREAM* stream, HUFF_DECODER_STATE* state, const HUFF_BLOCK_PLAN& plan,
                               int16_t* predictor, COEF_BLOCK* block) {
  if (__builtin_expect(stream->bytes_left < kBlockRefillThreshold, 0)) {
    const int32_t status = streamRefill(stream);
    if (status != RMX_STATUS_SUCCESS) return status;
  }
  const uint8_t* input = stream->cursor;
  const int32_t length = stream->bytes_left;
  // The block decoder's own argument checks: it reads nothing without input.
  if (__builtin_expect(input == nullptr || length < 0, 0)) return RMX_STATUS_SUCCESS;
  int32_t consumed = 0;
  decodeBlockBaselineCombined(input, length, &consumed, block, predictor, &stream->pending_marker, plan.dc,
                              plan.ac, plan.ac_fast, state);
  streamAdvance(stream, consumed);
  return RMX_STATUS_SUCCESS;
}

// The quantised blocks of one MCU (`plans` per block) into `blocks`: as many as
// the multi-block kernel takes in one run, then the rest one by one. The scan's
// predictors move with the blocks, also when a refill fails (its status returned).
int32_t decodeMcuBlocks(BYTE_STREAM* stream, HUFF_DECODER_STATE* state, const HUFF_BLOCK_PLAN* plans,
                        int32_t blockCount, int32_t componentCount, SCAN_RECORD* scan, COEF_BLOCK* blocks) {
  int16_t predictors[kMaxScanComponents];
  for (int32_t k = 0; k < componentCount; ++k) predictors[k] = static_cast<int16_t>(scan->dc_predictors[k]);
  int32_t done = 0;
  if (stream->cursor != nullptr && stream->bytes_left >= kBlockRefillThreshold) {
    int32_t consumed = 0;
    done = decodeBlocksBaselineFastCombined(stream->cursor, stream->bytes_left, &consumed, kBlockRefillThreshold,
                                            blocks, plans, blockCount, predictors, &stream->pending_marker, state);
    streamAdvance(stream, consumed);
  }
  int32_t status = RMX_STATUS_SUCCESS;
  for (int32_t i = done; i < blockCount && status == RMX_STATUS_SUCCESS; ++i) {
    status = decodeBlockInto(stream, state, plans[i], &predictors[plans[i].predictor], blocks + i);
  }
  for (int32_t k = 0; k < componentCount; ++k) scan->dc_predictors[k] = predictors[k];
  return status;
}

// The quantised blocks of up to `mcus` whole MCUs (each blockCount blocks, plans
// repeated per MCU in runPlans) into `blocks`: the multi-block kernel takes as
// many as it can in one call; an MCU it leaves part-done is completed block by
// block. Returns how many MCUs are complete in `blocks` (0: the kernel took no
// block) and sets *status to the refill's error if completing an MCU failed (the
// MCUs before it stay complete). The scan's predictors move with the blocks.
// The stream must hold at least kBlockRefillThreshold bytes and no pending marker.
int32_t decodeMcuRun(BYTE_STREAM* stream, HUFF_DECODER_STATE* state, const HUFF_BLOCK_PLAN* runPlans,
                     int32_t blockCount, int32_t mcus, int32_t componentCount, SCAN_RECORD* scan,
                     COEF_BLOCK* blocks, int32_t* status) {
  int16_t predictors[kMaxScanComponents];
  for (int32_t k = 0; k < componentCount; ++k) predictors[k] = static_cast<int16_t>(scan->dc_predictors[k]);
  int32_t consumed = 0;
  const int32_t done = decodeBlocksBaselineFastCombined(stream->cursor, stream->bytes_left, &consumed,
                                                        kBlockRefillThreshold, blocks, runPlans, mcus * blockCount,
                                                        predictors, &stream->pending_marker, state);
  streamAdvance(stream, consumed);
  int32_t complete = done / blockCount;
  *status = RMX_STATUS_SUCCESS;
  if (done % blockCount != 0) {
    COEF_BLOCK* partial = blocks + complete * blockCount;
    for (int32_t i = done % blockCount; i < blockCount && *status == RMX_STATUS_SUCCESS; ++i) {
      *status = decodeBlockInto(stream, state, runPlans[i], &predictors[runPlans[i].predictor], partial + i);
    }
    if (*status == RMX_STATUS_SUCCESS) ++complete;
  }
  for (int32_t k = 0; k < componentCount; ++k) scan->dc_predictors[k] = predictors[k];
  return complete;
}

}  // namespace

SEQUENTIAL_SOURCE::SEQUENTIAL_SOURCE(JPEG_PROPERTIES* p, BYTE_STREAM* stream, SCAN_RECORD* scan, const SCAN_PLAN& plan,
                                   bool region)
    : p_(p), stream_(stream), scan_(scan), plan_(&plan), region_(region), perRow_(plan.raster.mcus_per_row),
      rows_(plan.raster.mcu_rows), total_(static_cast<int64_t>(perRow_) * rows_), points_(perRow_, rows_) {}

SEQUENTIAL_SOURCE::~SEQUENTIAL_SOURCE() { platformCountDecodedBlocks(decodedBlocks_); }

int32_t SEQUENTIAL_SOURCE::begin() {
  state_ = decoderState(stream_);
  if (state_ == nullptr) return RMX_STATUS_INVALID_JPEG_PROPERTIES;
  if (region_) {
    const int32_t status = setUpResumeTable();
    if (status != 0) return status;
  }
  // Zero stretches are taken for pixels, unless a region read may stop.
  shortcuts_ = p_->raw_planes == nullptr && !(region_ && p_->interrupt_after_mcu != 0);
  runMcus_ = std::min(kRunBlocks / plan_->blocks_per_mcu, kMaxRunMcus);
  for (int32_t i = 0; i < runMcus_ * plan_->blocks_per_mcu; ++i) {
    runPlans_[i] = plan_->huffman[i % plan_->blocks_per_mcu];
  }
  return 0;
}

int32_t SEQUENTIAL_SOURCE::setUpResumeTable() {
  table_ = resumeTable(p_);
  if (table_ == nullptr) return RMX_STATUS_MEMORY_ERROR;
  tag_ = resumeTableTag(table_);
  // Entry 0: the start of the scan's data, known while the scan stands there.
  if (!resumePointRecorded(table_, 0) && scan_->next_mcu_column == 0 && scan_->next_mcu_row == 0) {
    const int32_t status = recordResumePoint(p_, table_, 0, scan_);
    if (status != 0) return status;
  }
  // A one-component scan of a multi-scan image other than its first records
  // nothing: it is decoded from its start, entropy only, up to the region.
  useTable_ = !(p_->non_interleaved_scan == 1 && stream_->scan_component_index != 0);
  return 0;
}

int32_t SEQUENTIAL_SOURCE::recordBefore(const MCU_POSITION& m) {
  if (!useTable_) return 0;
  const int32_t entry = points_.at(m.column, m.row);
  if (entry >= 0 && !resumePointRecorded(table_, entry)) return recordResumePoint(p_, table_, entry, scan_);
  return 0;
}

// After MCU `m`: once the data has ended, the MCUs up to the next restart
// boundary decode as all zero; when the marker met is none a boundary can take,
// up to the scan's end. An interrupted read then finishes in this call: no MCU
// it could stop after holds data.
void SEQUENTIAL_SOURCE::noteDataEnd(const MCU_POSITION& m, const ENTROPY_POSITION& before) {
  const int64_t next = indexOf(m) + 1;
  if (next >= total_ || !entropyDataEnded(before, entropyPosition(stream_, state_))) return;
  const bool over = scanDataOver(stream_);
  if (over) over_ = true;
  if (!shortcuts_ && !over) return;
  shortcuts_ = p_->raw_planes == nullptr;
  if (!shortcuts_) return;
  endedLast_ = over ? total_ - 1 : lastMcuBeforeRestart(next, total_, scan_->restart_state);
}

// MCU `m`, where the input stands, decoded into the MCU buffer, then the restart
// boundary after it.
int32_t SEQUENTIAL_SOURCE::decodeThrough(const MCU_POSITION& m) {
  int32_t status = recordBefore(m);
  if (status != 0) return status;
  const ENTROPY_POSITION before = entropyPosition(stream_, state_);
  COEF_BLOCK* blocks = mcuBuffer(p_);
  decodedBlocks_ += plan_->blocks_per_mcu;
  if (tag_ != nullptr) ++tag_->decoded_mcus;
  status = decodeMcuBlocks(stream_, state_, plan_->huffman, plan_->blocks_per_mcu, plan_->component_count, scan_,
                           blocks);
  if (status != RMX_STATUS_SUCCESS) return decodeFailure(status);
  status = handleRestartBoundary(stream_, scan_, perRow_, rows_, m.column, m.row);
  if (status != RMX_STATUS_SUCCESS) return boundaryFailure(status);
  noteDataEnd(m, before);
  return 0;
}

// A run of up to `end` - at's index MCUs through the multi-block kernel, ending
// before the next table entry and at the last MCU before a restart boundary.
// None when too few are ahead or the stream is not ready for the kernel. The
// kernel stops at any marker, so no MCU of a run meets the end of the data.
int32_t SEQUENTIAL_SOURCE::decodeRun(const MCU_POSITION& at, int64_t end, MCU_RUN* run) {
  if (runMcus_ < 2 || stream_->pending_marker != 0 || stream_->cursor == nullptr ||
      stream_->bytes_left < kBlockRefillThreshold) {
    return 0;
  }
  const int64_t index = indexOf(at);
  int64_t wanted = std::min<int64_t>(end, lastMcuBeforeRestart(index, total_, scan_->restart_state) + 1) - index;
  if (useTable_) {
    const int32_t nextEntry = std::min(perRow_, (at.column / points_.step + 1) * points_.step);
    wanted = std::min<int64_t>(wanted, nextEntry - at.column);
  }
  wanted = std::min<int64_t>(wanted, runMcus_);
  if (wanted < 2) return 0;
  int32_t status = recordBefore(at);
  if (status != 0) return status;
  const int32_t blocks = plan_->blocks_per_mcu;
  const int32_t complete = decodeMcuRun(stream_, state_, runPlans_, blocks, static_cast<int32_t>(wanted),
                                        plan_->component_count, scan_, runBlocks_, &status);
  const int32_t counted = complete + (status != RMX_STATUS_SUCCESS ? 1 : 0);
  decodedBlocks_ += static_cast<int64_t>(counted) * blocks;
  if (tag_ != nullptr) tag_->decoded_mcus += counted;
  if (complete == 0) return status != RMX_STATUS_SUCCESS ? decodeFailure(status) : 0;
  // Each MCU but the last is followed by neither a restart marker nor the scan's
  // end; the last is settled as one decoded alone, before the run is output
  // (the sink reads only the run's blocks), so that the whole run goes out in
  // one call. When its restart boundary fails, the last is not output; when
  // completing the MCU after it failed, the last is no boundary either: the run
  // is output, then the failure returned.
  MCU_POSITION last{at.column + complete - 1, at.row};
  while (last.column >= perRow_) {
    last.column -= perRow_;
    ++last.row;
  }
  const int32_t boundary = status == RMX_STATUS_SUCCESS
                               ? handleRestartBoundary(stream_, scan_, perRow_, rows_, last.column, last.row)
                               : RMX_STATUS_SUCCESS;
  *run = {runBlocks_, blocks, complete, complete};
  run->shown = boundary == RMX_STATUS_SUCCESS ? complete : complete - 1;
  if (boundary != RMX_STATUS_SUCCESS) return boundaryFailure(boundary);
  if (status != RMX_STATUS_SUCCESS) return decodeFailure(status);
  return 0;
}

// From *at over the MCUs towards `target` that the ended data makes all zero:
// to the target, or past the stretch's last MCU and its restart boundary.
int32_t SEQUENTIAL_SOURCE::passEnded(MCU_POSITION* at, const MCU_POSITION& target) {
  while (mcuBefore(*at, target) && indexOf(*at) <= endedLast_) {
    if (indexOf(target) <= endedLast_) {
      *at = target;
      return 0;
    }
    *at = positionOf(endedLast_);
    const int32_t status = passKnownZeros(*at);
    if (status != 0) return status;
    advance(at);
  }
  return 0;
}

int32_t SEQUENTIAL_SOURCE::passKnownZeros(const MCU_POSITION& last) {
  if (indexOf(last) != endedLast_) return 0;
  endedLast_ = -1;
  const int32_t status = handleRestartBoundary(stream_, scan_, perRow_, rows_, last.column, last.row);
  return status != 0 ? boundaryFailure(status) : 0;
}

// To MCU `target` without output: from the last recorded entry at or before it
// when that is ahead of the input, then entropy only up to it.
int32_t SEQUENTIAL_SOURCE::passTo(MCU_POSITION* at, bool known, const MCU_POSITION& target) {
  if (useTable_) {
    int32_t entry = points_.atOrBefore(target.column, target.row);
    while (entry > 0 && !resumePointRecorded(table_, entry)) --entry;
    const MCU_POSITION there{points_.column(entry), points_.row(entry)};
    if (resumePointRecorded(table_, entry) && (!known || mcuBefore(*at, there))) {
      const int32_t status = restoreResumePoint(p_, table_, entry, scan_);
      if (status != 0) return status;
      *at = there;
      known = true;
      endedLast_ = -1;
    }
  }
  if (!known || mcuBefore(target, *at)) return RMX_STATUS_INTERNAL_ERROR;
  while (mcuBefore(*at, target)) {
    int32_t status = 0;
    if (indexOf(*at) <= endedLast_) {
      status = passEnded(at, target);
      if (status != 0) return status;
      if (!mcuBefore(*at, target)) break;
    }
    MCU_RUN run{};
    status = decodeRun(*at, indexOf(target), &run);
    if (status != 0) return status;
    if (run.count > 0) {
      at->column += run.count;
      while (at->column >= perRow_) {
        at->column -= perRow_;
        ++at->row;
      }
      continue;
    }
    status = decodeThrough(*at);
    if (status != 0) return status;
    advance(at);
  }
  return 0;
}
