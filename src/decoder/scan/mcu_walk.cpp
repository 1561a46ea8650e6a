#include "decoder/scan/mcu_walk.h"

#include <algorithm>
#include <cstring>

#include "codec/byte_stream.h"
#include "codec/frame_grid.h"
#include "codec/io_mode.h"
#include "codec/mcu_buffer.h"
#include "codec/mcu_raster.h"
#include "decoder/scan/block_source.h"
#include "decoder/scan/bounded_scan.h"
#include "decoder/mcu_placement.h"
#include "decoder/mcu_sink.h"
#include "decoder/scan/progressive_buffer.h"
#include "decoder/scan/progressive_source.h"
#include "decoder/scan/read_plan.h"
#include "decoder/scan/resume_table.h"
#include "decoder/scan/scan_plan.h"
#include "decoder/scan/sequential_source.h"

namespace {

// How output pixels fall on the MCUs of a grid of per_row x rows at the read's
// scale (blocks of `edge` samples): an interleaved scan's MCU is 8 * max_h x
// 8 * max_v samples (factors 1); a one-component scan's MCU is one block of a
// component of factors factor_h x factor_v (blockStartPixel).
struct PIXEL_GRID {
  int32_t edge;
  int32_t max_h;
  int32_t max_v;
  int32_t factor_h;
  int32_t factor_v;
  int32_t per_row;
  int32_t rows;

  int64_t columnOf(int64_t pixel) const { return blockHoldingPixel(pixel, edge, max_h, factor_h); }
  int64_t rowOf(int64_t pixel) const { return blockHoldingPixel(pixel, edge, max_v, factor_v); }
};

// The MCUs that hold the region (roi_*, clamped to the image). 0, or -24 for a
// grid whose MCUs have no size.
int32_t regionMcus(const JPEG_PROPERTIES* p, const PIXEL_GRID& grid, MCU_RANGE* range) {
  if (grid.edge < 1 || grid.factor_h < 1 || grid.factor_v < 1 || grid.max_h < 1 || grid.max_v < 1) {
    return RMX_STATUS_INVALID_JPEG_PROPERTIES;
  }
  *range = {static_cast<int32_t>(grid.columnOf(p->roi_left)),
            static_cast<int32_t>(std::min<int64_t>(grid.per_row, grid.columnOf(p->roi_right - 1) + 1)),
            static_cast<int32_t>(grid.rowOf(p->roi_top)),
            static_cast<int32_t>(std::min<int64_t>(grid.rows, grid.rowOf(p->roi_bottom - 1) + 1))};
  return 0;
}

// The MCUs a walk covers: `window` those the read needs (a region with its
// smoothing neighbours, or the grid), `walked` those decoded MCU by MCU for
// output (the others are passed). The sink's own window is the MCUs output.
struct WALK_WINDOW {
  MCU_RANGE window;
  MCU_RANGE walked;
};

// The walk of a scan over its window, its blocks from a block source
// (block_source.h): a sequential scan's from the bit stream over the whole
// image, or a region reached through the resume table (`region`); a
// progressive image's from the coefficient buffer, whose scan the walk has
// decoded as far as the MCUs it hands over, over the whole grid with the
// sink's window the MCUs shown.
template <BlockSource Source>
class MCU_WALK {
 public:
  MCU_WALK(JPEG_PROPERTIES* p, SCAN_RECORD* scan, Source* source, MCU_SINK* sink, bool region)
      : p_(p), scan_(scan), source_(*source), sink_(*sink), region_(region), perRow_(source->mcusPerRow()),
        rows_(source->mcuRows()), total_(static_cast<int64_t>(perRow_) * rows_) {}
  ~MCU_WALK() { closeSink(&sink_); }
  MCU_WALK(const MCU_WALK&) = delete;
  MCU_WALK& operator=(const MCU_WALK&) = delete;

  int32_t run(const WALK_WINDOW& window, const READ_PLAN& plan);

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

  void dataOver();
  int32_t decodeOne(bool* written);
  int32_t putRun(int64_t end, int32_t* decoded);
  int32_t moveTo(MCU_POSITION target);
  int32_t stop(const MCU_POSITION& decoded, bool written);

  JPEG_PROPERTIES* p_;
  SCAN_RECORD* scan_;
  Source& source_;
  MCU_SINK& sink_;
  const bool region_;
  const int32_t perRow_;
  const int32_t rows_;
  const int64_t total_;
  MCU_RANGE window_{};
  MCU_RANGE walked_{};
  // Where the input stands, once known.
  MCU_POSITION at_{0, 0};
  bool known_ = false;
  // The interrupt request is honoured.
  bool stops_ = false;
  // Whether an MCU was written since the last place the read may stop.
  bool writtenSinceStop_ = false;
  // MCUs shown are output in runs (no interrupt stop to come).
  bool outputRuns_ = false;
};

// The source's data is over (or it decodes nothing): no MCU is left to stop
// after, and only the MCUs shown remain to be walked, in runs.
template <BlockSource Source>
void MCU_WALK<Source>::dataOver() {
  stops_ = false;
  walked_ = sink_.window;
  outputRuns_ = p_->raw_planes == nullptr;
}

// The MCU at the input's position decoded and handed to the sink, the input
// one MCU on.
template <BlockSource Source>
int32_t MCU_WALK<Source>::decodeOne(bool* written) {
  const int32_t status = source_.decodeThrough(at_);
  if (status != 0) return status;
  if (source_.dataOver()) dataOver();
  *written = putMcu(&sink_, source_.blocksAt(at_), at_.column, at_.row);
  advance();
  return 0;
}

// A run of the MCUs from the input's position, fewer than `end` (raster index),
// decoded together and handed to the sink a stretch at a time, the blocks of
// the next stretch asked for while one goes out. *decoded: the MCUs decoded (0:
// the source takes the next one alone). When the source fails on the way, the
// MCUs it completed before the failure are output, then its status returned.
template <BlockSource Source>
int32_t MCU_WALK<Source>::putRun(int64_t end, int32_t* decoded) {
  *decoded = 0;
  MCU_RUN run{};
  const int32_t status = source_.decodeRun(at_, end, &run);
  if (source_.dataOver()) dataOver();
  // The run's fields held in registers across the sink's calls.
  constexpr int32_t kStretch = Source::kRunStretch;
  const COEF_BLOCK* const blocks = run.blocks;
  const int32_t stride = run.stride;
  const int32_t shown = run.shown;
  if (shown <= kStretch) {
    if (shown > 0) putMcuRun(&sink_, blocks, shown, at_.column, at_.row);
  } else {
    for (int32_t m = 0; m < shown; m += kStretch) {
      const int32_t n = std::min(kStretch, shown - m);
      if (m + n < shown) prefetchBlocks(blocks + (m + n) * stride, std::min(kStretch, shown - m - n) * stride);
      putMcuRun(&sink_, blocks + m * stride, n, at_.column + m, at_.row);
    }
  }
  if (status != 0) return status;
  at_.column += run.count;
  while (at_.column >= perRow_) {
    at_.column -= perRow_;
    ++at_.row;
  }
  *decoded = run.count;
  return 0;
}

// To MCU `target` without output (one past a row's last column is the next
// row's first MCU, where the resume table's entry for that row lies).
template <BlockSource Source>
int32_t MCU_WALK<Source>::moveTo(MCU_POSITION target) {
  if (target.column >= perRow_) target = {0, target.row + 1};
  if (known_ && at_.column == target.column && at_.row == target.row) return 0;  // there already
  const int32_t status = source_.passTo(&at_, known_, target);
  if (source_.dataOver()) dataOver();
  if (status != 0) return status;
  known_ = true;
  return 0;
}

// The interrupt stop after the MCU at `decoded`, whose step output `written`:
// 1 with the resume position and the MCU output reported, or 0 to go on (the
// step output nothing, or a region read reached its row's last MCU).
template <BlockSource Source>
int32_t MCU_WALK<Source>::stop(const MCU_POSITION& decoded, bool written) {
  if (!stops_) return 0;
  // Where the source's unit is longer than an MCU, the read stops only after
  // the unit's last MCU, and counts what the unit wrote.
  writtenSinceStop_ = writtenSinceStop_ || written;
  if (!source_.unitEndsAt(decoded.column)) return 0;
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

template <BlockSource Source>
int32_t MCU_WALK<Source>::run(const WALK_WINDOW& window, const READ_PLAN& plan) {
  window_ = window.window;
  walked_ = window.walked;
  stops_ = p_->interrupt_after_mcu != 0;
  outputRuns_ = p_->raw_planes == nullptr && !stops_;
  // A source with nothing to decode has no stop to make: it is output whole.
  if (source_.dataOver()) dataOver();

  // Where the scan stands: the input is there, at the source's resume
  // position, unless the plan reaches another region of a kept scan through
  // the resume table (the first move finds it).
  MCU_POSITION resume = source_.resumePosition();
  if (resume.row < 0 || resume.column < 0) resume = {0, 0};
  if (!region_) {
    if (resume.row >= rows_) return 0;
    if (resume.column >= perRow_) resume = {0, resume.row + 1};
  }
  at_ = resume;
  known_ = !region_ || plan.kind != READ_PLAN_KIND::kRegion;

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
      if (index <= source_.lastKnownZero()) {
        // All zero: output as such, then past them (with the restart boundary
        // after the stretch's last).
        const int64_t last = std::min<int64_t>(source_.lastKnownZero(), indexOf({walked_.end_column - 1, row}));
        putZeroMcus(&sink_, index, last);
        at_ = positionOf(last);
        status = source_.passKnownZeros(at_);
        if (status != 0) return status;
        advance();
        continue;
      }
      if (outputRuns_) {
        int32_t decoded = 0;
        const int64_t end = wholeRows ? indexOf({0, walked_.end_row}) : indexOf({walked_.end_column, row});
        status = putRun(end, &decoded);
        if (status != 0) return status;
        if (decoded > 0) continue;
      }
      bool written = false;
      status = decodeOne(&written);
      if (status != 0) return status;
      status = stop(here, written);
      if (status != 0) return status;
    }
    if (region_) scan_->next_mcu_column = scan_->next_mcu_row = 0;
  }
  // A walk over the whole scan takes the scan to its end, whatever its window
  // (a progressive scan is decoded whole).
  if (!region_) return moveTo({0, rows_});
  scan_->next_mcu_column = scan_->next_mcu_row = 0;
  if (p_->non_interleaved_scan != 1 || p_->ac_complete_components >= p_->frame.component_count) {
    return RMX_STATUS_ROI_SUCCESS;
  }
  return 0;
}

// The window of a sequential scan: over the whole image, every MCU, those
// landing in the caller's buffer output (with smoothing, their neighbours too);
// over a region, the MCUs that hold it, those landing in the buffer walked.
int32_t sequentialWindow(const JPEG_PROPERTIES* p, const SCAN_PLAN& plan, int32_t scale, bool region,
                         MCU_SINK* sink, WALK_WINDOW* w) {
  const bool pixels = p->raw_planes == nullptr;
  const int32_t perRow = plan.raster.mcus_per_row;
  const int32_t rows = plan.raster.mcu_rows;
  const MCU_RANGE grid{0, perRow, 0, rows};
  if (!region) {
    // With the interrupt request set every MCU is a stop of its own, as
    // before any window.
    w->window = grid;
    MCU_RANGE shown = grid;
    if (pixels && outputBoundedByBuffer(p)) {
      const int32_t mcuWidth = 8 * (plan.max_h / plan.factor_h) / scale;
      const int32_t mcuHeight = 8 * (plan.max_v / plan.factor_v) / scale;
      shown = smoothingWindow(sink->smoothing, mcusInBuffer(p, grid, mcuWidth, mcuHeight), perRow, rows);
    }
    sink->window = shown;
    w->walked = p->interrupt_after_mcu != 0 ? grid : shown;
    return 0;
  }
  const PIXEL_GRID pixelGrid{8 / scale, plan.max_h, plan.max_v, plan.factor_h, plan.factor_v, perRow, rows};
  MCU_RANGE regionRange{};
  const int32_t status = regionMcus(p, pixelGrid, &regionRange);
  if (status != 0) return status;
  w->window = smoothingWindow(sink->smoothing, regionRange, perRow, rows);
  w->walked = w->window;
  if (pixels && p->interrupt_after_mcu == 0) {
    // The buffer holds the region from its corner: the MCUs landing in it.
    const int32_t bufferRows = p->pixel_height < 0 ? -p->pixel_height : p->pixel_height;
    const int64_t right = int64_t{p->roi_left} + std::max(p->pixel_width, 0);
    const int64_t bottom = int64_t{p->roi_top} + bufferRows;
    MCU_RANGE inBuffer = regionRange;
    inBuffer.end_column =
        right <= p->roi_left
            ? inBuffer.first_column
            : static_cast<int32_t>(std::min<int64_t>(inBuffer.end_column, pixelGrid.columnOf(right - 1) + 1));
    inBuffer.end_row =
        bottom <= p->roi_top
            ? inBuffer.first_row
            : static_cast<int32_t>(std::min<int64_t>(inBuffer.end_row, pixelGrid.rowOf(bottom - 1) + 1));
    w->walked = smoothingWindow(sink->smoothing, inBuffer, perRow, rows);
  }
  sink->window = w->walked;
  return 0;
}

// A sequential scan over the whole image or the region.
int32_t walkSequentialScan(BYTE_STREAM* stream, SCAN_RECORD* scan, JPEG_PROPERTIES* p, int32_t scale,
                           bool region, const READ_PLAN& readPlan) {
  int32_t status = 0;
  const SCAN_PLAN* plan = sequentialScanPlan(p, scan, &status);
  if (plan == nullptr) return status;
  MCU_SINK sink;
  status = selectScanSink(p, scan, *plan, scale, &sink);
  if (status != 0) return status;
  SEQUENTIAL_SOURCE source(p, stream, scan, *plan, region);
  MCU_WALK<SEQUENTIAL_SOURCE> walk(p, scan, &source, &sink, region);
  WALK_WINDOW window{};
  status = sequentialWindow(p, *plan, scale, region, &sink, &window);
  if (status != 0) return status;
  status = source.begin();
  if (status != 0) return status;
  return walk.run(window, readPlan);
}

// A progressive image through the coefficient buffer: with `decode` the scan in
// progress decoded into it as the walk goes, else the buffer as it stands; with
// `output` the MCUs of the region (or of the image) that land in the caller's
// buffer (with smoothing, their neighbours too) handed to the read's sink. The
// scan is walked whole, whatever the MCUs shown.
int32_t walkCoefficientBuffer(BYTE_STREAM* stream, SCAN_RECORD* scan, JPEG_PROPERTIES* p, int32_t scale,
                              bool region, bool decode, bool output) {
  // The walk is over the whole grid, from where the source stands: the
  // progressive source keeps its own position.
  constexpr READ_PLAN kFromSource{READ_PLAN_KIND::kAfresh};
  const IMAGE_COEF_BUFFER* buffer = p->coefficient_buffer;
  const MCU_RANGE grid{0, buffer->mcus_per_row, 0, buffer->mcu_rows};
  MCU_SINK sink{};
  if (output) {
    int32_t status = selectFrameSink(p, scan, scale, &sink);
    if (status != 0) return status;
    const FRAME_GRID frame = frameGrid(p->frame);
    const int32_t edge = 8 / scale;
    MCU_RANGE shown = grid;
    if (region) {
      status = regionMcus(p, {edge, frame.max_h, frame.max_v, 1, 1, grid.end_column, grid.end_row}, &shown);
      if (status != 0) return status;
    }
    if (p->raw_planes == nullptr) shown = mcusInBuffer(p, shown, edge * frame.max_h, edge * frame.max_v);
    sink.window = smoothingWindow(sink.smoothing, shown, buffer->mcus_per_row, buffer->mcu_rows);
  }
  PROGRESSIVE_SOURCE source(stream, scan, p);
  if (decode) {
    const int32_t status = source.begin();
    if (status != 0) return status;
  } else {
    source.outputOnly();
  }
  MCU_WALK<PROGRESSIVE_SOURCE> walk(p, scan, &source, &sink, false);
  return walk.run({grid, p->interrupt_after_mcu != 0 ? grid : sink.window}, kFromSource);
}

// One scan of a progressive image: decoded into the buffer, and when it
// completes the image its MCUs output as they are completed. With the plan
// kOutputOnly (a later region of an image the buffer holds whole) nothing is
// decoded: the window is output from the buffer. A region read gives 2 when the
// image is complete.
int32_t walkProgressiveScan(BYTE_STREAM* stream, SCAN_RECORD* scan, JPEG_PROPERTIES* p, int32_t scale,
                            bool region, const READ_PLAN& readPlan) {
  IMAGE_COEF_BUFFER* buffer = p->coefficient_buffer;
  const int32_t count = scan->scan_component_count;
  if (buffer == nullptr || scan->scan_components == nullptr || count < 1 || count > kMaxScanComponents) {
    return RMX_STATUS_INTERNAL_ERROR;
  }
  const bool complete = progressiveImageComplete(p);
  const bool decode = readPlan.kind != READ_PLAN_KIND::kOutputOnly;
  const int32_t status = walkCoefficientBuffer(stream, scan, p, scale, region, decode, complete);
  if (status != 0) return status;
  if (complete) buffer->output_done = buffer->image_decoded = 1;
  return region && complete ? RMX_STATUS_ROI_SUCCESS : 0;
}

}  // namespace

bool readsWholeImage(const JPEG_PROPERTIES* p) {
  const int32_t scale = readScale(p->io_mode);
  return (p->roi_right == 0 || p->roi_right >= scaledImageSize(p->jpeg_width, scale)) &&
         (p->roi_bottom == 0 || p->roi_bottom >= scaledImageSize(p->jpeg_height, scale)) &&
         p->roi_top <= 0 && p->roi_left <= 0;
}

int32_t decodeScan(BYTE_STREAM* stream, SCAN_RECORD* scan, JPEG_PROPERTIES* p, const READ_PLAN& plan) {
  if (scan == nullptr) return RMX_STATUS_INVALID_JPEG_PROPERTIES;
  const int32_t scale = readScale(p->io_mode);
  if (readsWholeImage(p)) {
    // The region fields may still name the image with a negative origin or
    // edges past it; the output places every pixel by these fields, so the
    // read is stated as the whole image: all four 0.
    p->roi_left = p->roi_top = p->roi_right = p->roi_bottom = 0;
    if (p->progressive_scan_count != 0) return walkProgressiveScan(stream, scan, p, scale, false, plan);
    return walkSequentialScan(stream, scan, p, scale, false, plan);
  }
  // Clamped to the image at this scale.
  const int32_t width = scaledImageSize(p->jpeg_width, scale);
  const int32_t height = scaledImageSize(p->jpeg_height, scale);
  p->roi_left = std::max(p->roi_left, 0);
  p->roi_top = std::max(p->roi_top, 0);
  p->roi_right = std::min(p->roi_right, width);
  p->roi_bottom = std::min(p->roi_bottom, height);
  if (p->roi_right <= p->roi_left || p->roi_bottom <= p->roi_top) return RMX_STATUS_ROI_SUCCESS;
  if (p->progressive_scan_count != 0) return walkProgressiveScan(stream, scan, p, scale, true, plan);
  const int32_t status = walkSequentialScan(stream, scan, p, scale, true, plan);
  // Each scan of a one-component-scan image records its own entries.
  if (p->non_interleaved_scan == 1) resetRoiResumeTable(p);
  return status;
}

int32_t outputIncompleteProgressiveImage(JPEG_PROPERTIES* p, int32_t scale) {
  IMAGE_COEF_BUFFER* buffer = p->coefficient_buffer;
  if (buffer == nullptr || buffer->output_done != 0) return 0;
  const int32_t status = walkCoefficientBuffer(&p->stream, p->current_scan, p, scale, false, false, true);
  if (status != 0) return status;
  buffer->output_done = 1;
  const bool region = p->roi_left != 0 || p->roi_top != 0 || p->roi_right != 0 || p->roi_bottom != 0;
  return region ? RMX_STATUS_ROI_SUCCESS : 0;
}
