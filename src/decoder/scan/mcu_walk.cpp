#include "decoder/scan/mcu_walk.h"

#include <algorithm>
#include <cstring>

#include "codec/byte_stream.h"
#include "codec/frame_grid.h"
#include "codec/io_mode.h"
#include "codec/mcu_buffer.h"
#include "codec/mcu_raster.h"
#include "decoder/scan/bounded_scan.h"
#include "decoder/mcu_placement.h"
#include "decoder/mcu_sink.h"
#include "decoder/scan/progressive_buffer.h"
#include "decoder/scan/progressive_source.h"
#include "decoder/scan/restart_boundary.h"
#include "decoder/scan/resume_table.h"
#include "decoder/scan/scan_plan.h"
#include "decoder/scan/sequential_source.h"
#include "platform/platform_counters.h"

namespace {

// The walk of a scan over its window. A sequential scan's blocks come from the
// bit stream (sequential_source.h) over the whole image, or a region reached
// through the resume table; a progressive image's come from the coefficient
// buffer (progressive_source.h), whose scan the walk has decoded as far as the
// MCUs it hands over, over the whole grid with the sink's window the MCUs shown.
class McuWalk {
 public:
  McuWalk(JPEG_PROPERTIES* p, BYTE_STREAM* stream, SCAN_RECORD* scan, const SCAN_PLAN& plan, MCU_SINK* sink,
          bool region)
      : p_(p), stream_(stream), scan_(scan), plan_(&plan), buffer_(nullptr), sink_(*sink), region_(region),
        perRow_(plan.raster.mcus_per_row), rows_(plan.raster.mcu_rows),
        total_(static_cast<int64_t>(plan.raster.mcus_per_row) * plan.raster.mcu_rows),
        points_(plan.raster.mcus_per_row, plan.raster.mcu_rows) {}
  McuWalk(JPEG_PROPERTIES* p, BYTE_STREAM* stream, SCAN_RECORD* scan, ProgressiveSource* source, MCU_SINK* sink)
      : p_(p), stream_(stream), scan_(scan), plan_(nullptr), buffer_(source), sink_(*sink), region_(false),
        perRow_(source->buffer()->mcus_per_row), rows_(source->buffer()->mcu_rows),
        total_(static_cast<int64_t>(perRow_) * rows_), points_(perRow_, rows_) {}
  ~McuWalk() {
    platformCountDecodedBlocks(decodedBlocks_);
    closeSink(&sink_);
  }

  int32_t run(int32_t scale);

 private:
  int64_t indexOf(const MCU_POSITION& m) const { return static_cast<int64_t>(m.row) * perRow_ + m.column; }
  MCU_POSITION positionOf(int64_t index) const {
    return {static_cast<int32_t>(index % perRow_), static_cast<int32_t>(index / perRow_)};
  }
  void advance() {
    if (++at_.column == perRow_) {
      at_.column = 0;
      ++at_.row;
    }
  }
  // A region read reports a decoding failure as -21 and a restart-boundary
  // failure as -25; a whole-image read passes the stream's status on.
  int32_t decodeFailure(int32_t status) const { return region_ ? RMX_STATUS_DATA_ERROR : status; }
  int32_t boundaryFailure(int32_t status) const { return region_ ? RMX_STATUS_BAD_RST_MARKER : status; }

  int32_t setUpWindow(int32_t scale);
  void setUpBufferWindow();
  int32_t setUpResumeTable();
  int32_t recordBefore(const MCU_POSITION& m);
  int32_t decodeOne(bool output, bool* written);
  int32_t decodeRun(int64_t end, bool output, int32_t* decoded);
  int32_t passEnded(const MCU_POSITION& target);
  int32_t moveTo(MCU_POSITION target);
  void noteDataEnd(const ENTROPY_POSITION& before);
  int32_t stop(const MCU_POSITION& decoded, bool written);
  int32_t bufferOne(bool output, bool* written);
  int32_t bufferRun(int64_t end, int32_t* decoded);
  void bufferDataOver();

  JPEG_PROPERTIES* p_;
  BYTE_STREAM* stream_;
  SCAN_RECORD* scan_;
  const SCAN_PLAN* plan_;         // a sequential scan's
  ProgressiveSource* buffer_;     // a progressive image's
  MCU_SINK& sink_;
  HUFF_DECODER_STATE* state_ = nullptr;
  const bool region_;
  const int32_t perRow_;
  const int32_t rows_;
  const int64_t total_;
  // The MCUs the read needs (a region with its smoothing neighbours, or the
  // grid) and those decoded MCU by MCU for output (the others are passed).
  MCU_RANGE window_{};
  MCU_RANGE walked_{};
  // Region reads: the resume table, its tag and where its entries lie.
  ROI_RESUME_ENTRY* table_ = nullptr;
  ROI_TABLE_TAG* tag_ = nullptr;
  const RESUME_POINTS points_;
  bool useTable_ = false;
  // Where the input stands, once known.
  MCU_POSITION at_{0, 0};
  bool known_ = false;
  // The last MCU (raster index) of a stretch the ended data makes all zero; -1: none.
  int64_t endedLast_ = -1;
  // Zero stretches are taken (pixels read with no interrupt stop to come) and
  // the interrupt request is honoured.
  bool shortcuts_ = false;
  bool stops_ = false;
  // Whether an MCU was written since the last place the read may stop.
  bool writtenSinceStop_ = false;
  // MCUs shown are output in runs (no interrupt stop to come).
  bool outputRuns_ = false;
  // Runs of MCUs through the multi-block kernel.
  int32_t runMcus_ = 0;
  HUFF_BLOCK_PLAN runPlans_[kRunBlocks];
  alignas(32) COEF_BLOCK runBlocks_[kRunBlocks];
  int64_t decodedBlocks_ = 0;
};

int32_t McuWalk::setUpWindow(int32_t scale) {
  const bool pixels = p_->raw_planes == nullptr;
  const MCU_RANGE grid{0, perRow_, 0, rows_};
  const int32_t edge = 8 / scale;
  if (!region_) {
    // Every MCU; those landing in the caller's buffer are output (with
    // smoothing, their neighbours too), and with the interrupt request set
    // every MCU is a stop of its own, as before any window.
    window_ = grid;
    MCU_RANGE shown = grid;
    if (pixels && outputBoundedByBuffer(p_)) {
      const int32_t mcuWidth = 8 * (plan_->max_h / plan_->factor_h) / scale;
      const int32_t mcuHeight = 8 * (plan_->max_v / plan_->factor_v) / scale;
      shown = smoothingWindow(sink_.smoothing, mcusInBuffer(p_, grid, mcuWidth, mcuHeight), perRow_, rows_);
    }
    sink_.window = shown;
    walked_ = p_->interrupt_after_mcu != 0 ? grid : shown;
    return 0;
  }
  // Regions are in output pixels: the MCUs that hold them (a one-component
  // scan's MCU is one block of its component: blockStartPixel).
  if (edge < 1 || plan_->factor_h < 1 || plan_->factor_v < 1 || plan_->max_h < 1 || plan_->max_v < 1) {
    return RMX_STATUS_INVALID_JPEG_PROPERTIES;
  }
  const auto mcuAt = [&](int32_t pixel, int32_t largest, int32_t factor) {
    return static_cast<int32_t>(blockHoldingPixel(pixel, edge, largest, factor));
  };
  const MCU_RANGE regionMcus{mcuAt(p_->roi_left, plan_->max_h, plan_->factor_h),
                             std::min(perRow_, mcuAt(p_->roi_right - 1, plan_->max_h, plan_->factor_h) + 1),
                             mcuAt(p_->roi_top, plan_->max_v, plan_->factor_v),
                             std::min(rows_, mcuAt(p_->roi_bottom - 1, plan_->max_v, plan_->factor_v) + 1)};
  window_ = smoothingWindow(sink_.smoothing, regionMcus, perRow_, rows_);
  walked_ = window_;
  if (pixels && p_->interrupt_after_mcu == 0) {
    // The buffer holds the region from its corner: the MCUs landing in it.
    const int32_t bufferRows = p_->pixel_height < 0 ? -p_->pixel_height : p_->pixel_height;
    const int64_t right = int64_t{p_->roi_left} + std::max(p_->pixel_width, 0);
    const int64_t bottom = int64_t{p_->roi_top} + bufferRows;
    MCU_RANGE inBuffer = regionMcus;
    inBuffer.end_column =
        right <= p_->roi_left
            ? inBuffer.first_column
            : static_cast<int32_t>(std::min<int64_t>(
                  inBuffer.end_column, blockHoldingPixel(right - 1, edge, plan_->max_h, plan_->factor_h) + 1));
    inBuffer.end_row =
        bottom <= p_->roi_top
            ? inBuffer.first_row
            : static_cast<int32_t>(std::min<int64_t>(
                  inBuffer.end_row, blockHoldingPixel(bottom - 1, edge, plan_->max_v, plan_->factor_v) + 1));
    walked_ = smoothingWindow(sink_.smoothing, inBuffer, perRow_, rows_);
  }
  sink_.window = walked_;
  return 0;
}

// A progressive image: every MCU of the grid is walked (its scan decodes them
// all), and with the interrupt request each unit of the scan is a stop of its
// own; otherwise the MCUs outside the sink's window are passed.
void McuWalk::setUpBufferWindow() {
  window_ = {0, perRow_, 0, rows_};
  walked_ = stops_ ? window_ : sink_.window;
}

int32_t McuWalk::setUpResumeTable() {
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

int32_t McuWalk::recordBefore(const MCU_POSITION& m) {
  if (!useTable_) return 0;
  const int32_t entry = points_.at(m.column, m.row);
  if (entry >= 0 && !resumePointRecorded(table_, entry)) return recordResumePoint(p_, table_, entry, scan_);
  return 0;
}

void McuWalk::noteDataEnd(const ENTROPY_POSITION& before) {
  // Once the data has ended, the MCUs up to the next restart boundary decode as
  // all zero; when the marker met is none a boundary can take, up to the scan's
  // end. An interrupted read then finishes in this call: no MCU it could stop
  // after holds data.
  const int64_t next = indexOf(at_) + 1;
  if (next >= total_ || !entropyDataEnded(before, entropyPosition(stream_, state_))) return;
  const bool over = scanDataOver(stream_);
  if (over) stops_ = false;
  if (!shortcuts_ && !over) return;
  shortcuts_ = p_->raw_planes == nullptr;
  if (!shortcuts_) return;
  endedLast_ = over ? total_ - 1 : lastMcuBeforeRestart(next, total_, scan_->restart_state);
}

// One MCU at the input's position, decoded (and with `output` handed to the
// sink), the restart boundary after it, the input one MCU on.
int32_t McuWalk::decodeOne(bool output, bool* written) {
  if (buffer_ != nullptr) return bufferOne(output, written);
  int32_t status = recordBefore(at_);
  if (status != 0) return status;
  const ENTROPY_POSITION before = entropyPosition(stream_, state_);
  COEF_BLOCK* blocks = mcuBuffer(p_);
  decodedBlocks_ += plan_->blocks_per_mcu;
  if (tag_ != nullptr) ++tag_->decoded_mcus;
  status = decodeMcuBlocks(stream_, state_, plan_->huffman, plan_->blocks_per_mcu, plan_->component_count, scan_,
                           blocks);
  if (status != RMX_STATUS_SUCCESS) return decodeFailure(status);
  status = handleRestartBoundary(stream_, scan_, perRow_, rows_, at_.column, at_.row);
  if (status != RMX_STATUS_SUCCESS) return boundaryFailure(status);
  noteDataEnd(before);
  if (output) *written = putMcu(&sink_, blocks, at_.column, at_.row);
  advance();
  return 0;
}

// A run of up to `end` - the input's index MCUs through the multi-block kernel,
// ending before the next table entry and at the last MCU before a restart
// boundary; each MCU handed to the sink with `output`. *decoded: the MCUs
// decoded (0: none, too few ahead or the stream not ready for the kernel). The
// kernel stops at any marker, so no MCU of a run meets the end of the data.
int32_t McuWalk::decodeRun(int64_t end, bool output, int32_t* decoded) {
  *decoded = 0;
  if (buffer_ != nullptr) return output ? bufferRun(end, decoded) : 0;
  if (runMcus_ < 2 || stream_->pending_marker != 0 || stream_->cursor == nullptr ||
      stream_->bytes_left < kBlockRefillThreshold) {
    return 0;
  }
  const int64_t index = indexOf(at_);
  int64_t wanted = std::min<int64_t>(end, lastMcuBeforeRestart(index, total_, scan_->restart_state) + 1) - index;
  if (useTable_) {
    const int32_t nextEntry = std::min(perRow_, (at_.column / points_.step + 1) * points_.step);
    wanted = std::min<int64_t>(wanted, nextEntry - at_.column);
  }
  wanted = std::min<int64_t>(wanted, runMcus_);
  if (wanted < 2) return 0;
  int32_t status = recordBefore(at_);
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
  const MCU_POSITION first = at_;
  at_.column += complete - 1;
  while (at_.column >= perRow_) {
    at_.column -= perRow_;
    ++at_.row;
  }
  const int32_t boundary = status == RMX_STATUS_SUCCESS
                               ? handleRestartBoundary(stream_, scan_, perRow_, rows_, at_.column, at_.row)
                               : RMX_STATUS_SUCCESS;
  const int32_t shown = boundary == RMX_STATUS_SUCCESS ? complete : complete - 1;
  if (output) putMcuRun(&sink_, runBlocks_, shown, first.column, first.row);
  if (boundary != RMX_STATUS_SUCCESS) return boundaryFailure(boundary);
  if (status != RMX_STATUS_SUCCESS) return decodeFailure(status);
  advance();
  *decoded = complete;
  return 0;
}

// The coefficient buffer's scan has ended its data (or decodes nothing): no
// MCU is left to stop after, and only the MCUs shown remain to be walked.
void McuWalk::bufferDataOver() {
  stops_ = false;
  walked_ = sink_.window;
  outputRuns_ = p_->raw_planes == nullptr;
}

// The MCU at the input's position from the coefficient buffer, its scan decoded
// up to it first (and with `output` handed to the sink), the input one MCU on.
int32_t McuWalk::bufferOne(bool output, bool* written) {
  const int32_t status = buffer_->decodeThrough(indexOf(at_));
  if (status != 0) return status;
  if (buffer_->finished()) bufferDataOver();
  if (output) *written = putMcu(&sink_, readMcuBlocks(buffer_->buffer(), at_.column, at_.row), at_.column, at_.row);
  advance();
  return 0;
}

// The MCUs from the input's position up to `end` (raster index) and the end of
// its row from the coefficient buffer, its scan decoded up to them first: those
// that scan has made final, handed to the sink. *decoded: the MCUs output (0:
// fewer than two ahead, or the next one never reached by a scan: it goes alone).
// When the scan fails on the way, the MCUs before the failure are output, then
// its status returned.
int32_t McuWalk::bufferRun(int64_t end, int32_t* decoded) {
  const int64_t index = indexOf(at_);
  const int64_t last = std::min<int64_t>(end, index + (perRow_ - at_.column)) - 1;
  if (last <= index) return 0;
  const int32_t status = buffer_->decodeThrough(last);
  if (buffer_->finished()) bufferDataOver();
  const IMAGE_COEF_BUFFER* buffer = buffer_->buffer();
  // MCUs no scan reached read as zero from elsewhere, one at a time.
  const int64_t ready = std::min({last + 1, buffer_->ready(), buffer->written_mcus}) - index;
  if (ready <= 0) return status;
  // A few MCUs to a call of the sink (an even number, which the reduced output
  // takes in pairs), the blocks of the next few asked for while they go out:
  // the buffer is far larger than the caches.
  constexpr int32_t kStretch = 4;
  const COEF_BLOCK* blocks = mcuBlocks(buffer, at_.column, at_.row);
  const int32_t stride = buffer->blocks_per_mcu;
  const int32_t count = static_cast<int32_t>(ready);
  for (int32_t m = 0; m < count; m += kStretch) {
    const int32_t n = std::min(kStretch, count - m);
    if (m + n < count) prefetchBlocks(blocks + (m + n) * stride, std::min(kStretch, count - m - n) * stride);
    putMcuRun(&sink_, blocks + m * stride, n, at_.column + m, at_.row);
  }
  // The run ends at its row's end at the latest.
  at_.column += count;
  if (at_.column == perRow_) at_ = {0, at_.row + 1};
  *decoded = count;
  return status;
}

// Over the MCUs from the input's position towards `target` that the ended data
// makes all zero, with no output: to the target, or past the stretch's last MCU
// and its restart boundary.
int32_t McuWalk::passEnded(const MCU_POSITION& target) {
  while (mcuBefore(at_, target) && indexOf(at_) <= endedLast_) {
    if (indexOf(target) <= endedLast_) {
      at_ = target;
      return 0;
    }
    at_ = positionOf(endedLast_);
    endedLast_ = -1;
    const int32_t status = handleRestartBoundary(stream_, scan_, perRow_, rows_, at_.column, at_.row);
    if (status != 0) return boundaryFailure(status);
    advance();
  }
  return 0;
}

// To MCU `target` without output: from the last recorded entry at or before it
// when that is ahead of the input, then entropy only up to it.
int32_t McuWalk::moveTo(MCU_POSITION target) {
  // One past a row's last column is the next row's first MCU, where the table's
  // entry for that row lies (the walk's own position is kept so).
  if (target.column >= perRow_) target = {0, target.row + 1};
  if (buffer_ != nullptr) {
    // The buffer's scan decoded up to the target.
    if (mcuBefore(target, at_)) return RMX_STATUS_INTERNAL_ERROR;
    const int32_t status = buffer_->decodeThrough(indexOf(target) - 1);
    if (buffer_->finished()) bufferDataOver();
    if (status != 0) return status;
    at_ = target;
    return 0;
  }
  if (useTable_) {
    int32_t entry = points_.atOrBefore(target.column, target.row);
    while (entry > 0 && !resumePointRecorded(table_, entry)) --entry;
    const MCU_POSITION there{points_.column(entry), points_.row(entry)};
    if (resumePointRecorded(table_, entry) && (!known_ || mcuBefore(at_, there))) {
      const int32_t status = restoreResumePoint(p_, table_, entry, scan_);
      if (status != 0) return status;
      at_ = there;
      known_ = true;
      endedLast_ = -1;
    }
  }
  if (!known_ || mcuBefore(target, at_)) return RMX_STATUS_INTERNAL_ERROR;
  while (mcuBefore(at_, target)) {
    int32_t status = passEnded(target);
    if (status != 0) return status;
    if (!mcuBefore(at_, target)) break;
    int32_t passed = 0;
    status = decodeRun(indexOf(target), false, &passed);
    if (status != 0) return status;
    if (passed > 0) continue;
    bool written = false;
    status = decodeOne(false, &written);
    if (status != 0) return status;
  }
  return 0;
}

// The interrupt stop after the MCU at `decoded`, whose step output `written`:
// 1 with the resume position and the MCU output reported, or 0 to go on (the
// step output nothing, or a region read reached its row's last MCU).
int32_t McuWalk::stop(const MCU_POSITION& decoded, bool written) {
  if (!stops_) return 0;
  // A one-component progressive scan is decoded a row at a time: its read
  // stops only after a row's last MCU, and counts what the row wrote.
  writtenSinceStop_ = writtenSinceStop_ || written;
  if (buffer_ != nullptr && !buffer_->unitEndsAt(decoded.column)) return 0;
  written = writtenSinceStop_;
  writtenSinceStop_ = false;
  // A smoothed MCU is written one MCU (and row) late: only a step that wrote
  // one stops, and it reports that MCU.
  const bool lags = sink_.kind == MCU_SINK_KIND::kSmoothed;
  if (lags && !written) return 0;
  const MCU_POSITION shown = lags ? sink_.written : decoded;
  if (region_) {
    if (p_->non_interleaved_scan == 1 || decoded.column + 1 >= window_.end_column) return 0;
  } else if (indexOf(decoded) + 1 >= total_) {
    return 0;  // the scan's last MCU: the scan is complete
  }
  scan_->next_mcu_column = at_.column;
  scan_->next_mcu_row = at_.row;
  p_->roi_left = p_->roi_right = shown.column;
  p_->roi_top = p_->roi_bottom = shown.row;
  return RMX_STATUS_INTERRUPT_SUCCESS;
}

int32_t McuWalk::run(int32_t scale) {
  const bool pixels = p_->raw_planes == nullptr;
  MCU_POSITION resume{0, 0};
  if (buffer_ != nullptr) {
    // A buffer with nothing to decode has no stop to make: it is output whole.
    stops_ = p_->interrupt_after_mcu != 0 && !buffer_->finished();
    setUpBufferWindow();
    if (!buffer_->finished()) resume = positionOf(buffer_->ready());
  } else {
    int32_t status = setUpWindow(scale);
    if (status != 0) return status;
    state_ = decoderState(stream_);
    if (state_ == nullptr) return RMX_STATUS_INVALID_JPEG_PROPERTIES;
    if (region_) {
      status = setUpResumeTable();
      if (status != 0) return status;
    }
    stops_ = p_->interrupt_after_mcu != 0;
    shortcuts_ = pixels && !(region_ && stops_);
    // Runs of MCUs for pixels read without interruption, and for MCUs passed.
    runMcus_ = std::min(kRunBlocks / plan_->blocks_per_mcu, kMaxRunMcus);
    for (int32_t i = 0; i < runMcus_ * plan_->blocks_per_mcu; ++i) {
      runPlans_[i] = plan_->huffman[i % plan_->blocks_per_mcu];
    }
    resume = {scan_->next_mcu_column, scan_->next_mcu_row};
  }
  outputRuns_ = pixels && !stops_;

  // Where the scan stands: a whole-image read goes on from its resume position;
  // a region read knows it after an interrupted region read (it goes on from
  // there) and at the start of a later component scan, else its first move
  // restores an entry.
  if (resume.row < 0 || resume.column < 0) resume = {0, 0};
  if (!region_) {
    if (resume.row >= rows_) return 0;
    if (resume.column >= perRow_) resume = {0, resume.row + 1};
    at_ = resume;
    known_ = true;
  } else {
    at_ = resume;
    known_ = resume.column != 0 || !useTable_;
  }

  int32_t status = 0;
  const int32_t startRow = std::max({resume.row, window_.first_row, walked_.first_row});
  for (int32_t row = startRow; row < window_.end_row; row = std::max(row + 1, at_.row)) {
    // An interrupted read resumes inside the window, where the input stands;
    // the MCUs left of those walked are passed.
    const int32_t from = std::max(
        known_ && at_.row == row && at_.column > window_.first_column ? at_.column : window_.first_column,
        walked_.first_column);
    // Runs cross rows where the MCUs output span whole rows.
    const bool wholeRows = walked_.first_column == 0 && walked_.end_column == perRow_;
    if (row < walked_.first_row) continue;  // above the MCUs still walked: passed by the next move
    if (row >= walked_.end_row) {
      // No later row shows: their bits alone, up to the window's end.
      status = moveTo({window_.end_column, window_.end_row - 1});
      if (status != 0) return status;
      break;
    }
    status = moveTo({from, row});
    if (status != 0) return status;
    while (at_.row == row && at_.column < window_.end_column) {
      const MCU_POSITION here = at_;
      if (here.column >= walked_.end_column) {
        // The rest of the row does not show.
        status = moveTo({window_.end_column, row});
        if (status != 0) return status;
        break;
      }
      const int64_t index = indexOf(here);
      if (index <= endedLast_) {
        // All zero: output as such, then the restart boundary after the stretch's last.
        const int64_t last = std::min<int64_t>(endedLast_, indexOf({walked_.end_column - 1, row}));
        putZeroMcus(&sink_, index, last);
        at_ = positionOf(last);
        if (last == endedLast_) {
          endedLast_ = -1;
          status = handleRestartBoundary(stream_, scan_, perRow_, rows_, at_.column, at_.row);
          if (status != 0) return boundaryFailure(status);
        }
        advance();
        continue;
      }
      if (outputRuns_) {
        int32_t decoded = 0;
        const int64_t end = wholeRows ? indexOf({0, walked_.end_row}) : indexOf({walked_.end_column, row});
        status = decodeRun(end, true, &decoded);
        if (status != 0) return status;
        if (decoded > 0) continue;
      }
      bool written = false;
      status = decodeOne(true, &written);
      if (status != 0) return status;
      status = stop(here, written);
      if (status != 0) return status;
    }
    if (region_) scan_->next_mcu_column = scan_->next_mcu_row = 0;
  }
  // A progressive scan is decoded whole, whatever its window.
  if (buffer_ != nullptr) return moveTo({0, rows_});
  if (!region_) return 0;
  scan_->next_mcu_column = scan_->next_mcu_row = 0;
  if (p_->non_interleaved_scan != 1 || p_->ac_complete_components >= p_->frame.component_count) {
    return RMX_STATUS_ROI_SUCCESS;
  }
  return 0;
}

// A sequential scan over the whole image or the region.
int32_t walkSequentialScan(BYTE_STREAM* stream, SCAN_RECORD* scan, JPEG_PROPERTIES* p, int32_t scale,
                           bool region) {
  int32_t status = 0;
  const SCAN_PLAN* plan = sequentialScanPlan(p, scan, &status);
  if (plan == nullptr) return status;
  MCU_SINK sink;
  status = selectScanSink(p, scan, *plan, scale, &sink);
  if (status != 0) return status;
  McuWalk walk(p, stream, scan, *plan, &sink, region);
  return walk.run(scale);
}

// A progressive image through the coefficient buffer: with `decode` the scan in
// progress decoded into it as the walk goes, else the buffer as it stands; with
// `output` the MCUs of `region` (null: the image) that land in the caller's
// buffer (with smoothing, their neighbours too) handed to the read's sink.
int32_t walkCoefficientBuffer(BYTE_STREAM* stream, SCAN_RECORD* scan, JPEG_PROPERTIES* p, int32_t scale,
                              const MCU_RANGE* region, bool decode, bool output) {
  const IMAGE_COEF_BUFFER* buffer = p->coefficient_buffer;
  MCU_SINK sink{};
  if (output) {
    const int32_t status = selectFrameSink(p, scan, scale, &sink);
    if (status != 0) return status;
    MCU_RANGE shown = region != nullptr ? *region : MCU_RANGE{0, buffer->mcus_per_row, 0, buffer->mcu_rows};
    if (p->raw_planes == nullptr) {
      const FRAME_GRID grid = frameGrid(p->frame);
      const int32_t edge = 8 / scale;
      shown = mcusInBuffer(p, shown, edge * grid.max_h, edge * grid.max_v);
    }
    sink.window = smoothingWindow(sink.smoothing, shown, buffer->mcus_per_row, buffer->mcu_rows);
  }
  ProgressiveSource source(stream, scan, p);
  if (decode) {
    const int32_t status = source.begin();
    if (status != 0) return status;
  } else {
    source.outputOnly();
  }
  McuWalk walk(p, stream, scan, &source, &sink);
  return walk.run(scale);
}

// One scan of a progressive image: decoded into the buffer, and when it
// completes the image its MCUs output as they are completed. Once the buffer
// holds the complete image (a later read of the same image) nothing is decoded:
// the window is output from the buffer. A region read gives 2 when the image is
// complete.
int32_t walkProgressiveScan(BYTE_STREAM* stream, SCAN_RECORD* scan, JPEG_PROPERTIES* p, int32_t scale,
                            const MCU_RANGE* region) {
  IMAGE_COEF_BUFFER* buffer = p->coefficient_buffer;
  const int32_t count = scan->scan_component_count;
  if (buffer == nullptr || scan->scan_components == nullptr || count < 1 || count > kMaxScanComponents) {
    return RMX_STATUS_INTERNAL_ERROR;
  }
  const bool complete = progressiveImageComplete(p);
  const int32_t status =
      walkCoefficientBuffer(stream, scan, p, scale, region, !(complete && buffer->image_decoded != 0), complete);
  if (status != 0) return status;
  if (complete) buffer->output_done = buffer->image_decoded = 1;
  return region != nullptr && complete ? RMX_STATUS_ROI_SUCCESS : 0;
}

}  // namespace

bool readsWholeImage(const JPEG_PROPERTIES* p) {
  const int32_t scale = readScale(p->io_mode);
  return (p->roi_right == 0 || p->roi_right >= scaledImageSize(p->jpeg_width, scale)) &&
         (p->roi_bottom == 0 || p->roi_bottom >= scaledImageSize(p->jpeg_height, scale)) &&
         p->roi_top <= 0 && p->roi_left <= 0;
}

int32_t decodeScan(BYTE_STREAM* stream, SCAN_RECORD* scan, JPEG_PROPERTIES* p) {
  if (scan == nullptr) return RMX_STATUS_INVALID_JPEG_PROPERTIES;
  const int32_t scale = readScale(p->io_mode);
  if (readsWholeImage(p)) {
    // The region fields may still name the image with a negative origin or
    // edges past it; the output places every pixel by these fields, so the
    // read is stated as the whole image: all four 0.
    p->roi_left = p->roi_top = p->roi_right = p->roi_bottom = 0;
    if (p->progressive_scan_count != 0) return walkProgressiveScan(stream, scan, p, scale, nullptr);
    return walkSequentialScan(stream, scan, p, scale, false);
  }
  // Clamped to the image at this scale.
  const int32_t width = scaledImageSize(p->jpeg_width, scale);
  const int32_t height = scaledImageSize(p->jpeg_height, scale);
  p->roi_left = std::max(p->roi_left, 0);
  p->roi_top = std::max(p->roi_top, 0);
  p->roi_right = std::min(p->roi_right, width);
  p->roi_bottom = std::min(p->roi_bottom, height);
  if (p->roi_right <= p->roi_left || p->roi_bottom <= p->roi_top) return RMX_STATUS_ROI_SUCCESS;
  if (p->progressive_scan_count != 0) {
    const FRAME_GRID grid = frameGrid(p->frame);
    const int32_t mcuWidth = grid.max_h * (8 / scale);
    const int32_t mcuHeight = grid.max_v * (8 / scale);
    if (mcuWidth < 1 || mcuHeight < 1) return RMX_STATUS_INVALID_JPEG_PROPERTIES;
    const MCU_RANGE range{p->roi_left / mcuWidth, std::min(grid.mcus_per_row, (p->roi_right + mcuWidth - 1) / mcuWidth),
                          p->roi_top / mcuHeight, std::min(grid.mcu_rows, (p->roi_bottom + mcuHeight - 1) / mcuHeight)};
    return walkProgressiveScan(stream, scan, p, scale, &range);
  }
  const int32_t status = walkSequentialScan(stream, scan, p, scale, true);
  // Each scan of a one-component-scan image records its own entries.
  if (p->non_interleaved_scan == 1) resetRoiResumeTable(p);
  return status;
}

int32_t outputIncompleteProgressiveImage(JPEG_PROPERTIES* p, int32_t scale) {
  IMAGE_COEF_BUFFER* buffer = p->coefficient_buffer;
  if (buffer == nullptr || buffer->output_done != 0) return 0;
  const int32_t status = walkCoefficientBuffer(&p->stream, p->current_scan, p, scale, nullptr, false, true);
  if (status != 0) return status;
  buffer->output_done = 1;
  const bool region = p->roi_left != 0 || p->roi_top != 0 || p->roi_right != 0 || p->roi_bottom != 0;
  return region ? RMX_STATUS_ROI_SUCCESS : 0;
}
