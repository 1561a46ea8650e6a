#include "decoder/mcu_sink.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "codec/io_mode.h"
#include "codec/mcu_raster.h"
#include "decoder/output_selection.h"
#include "decoder/scaled_output.h"
#include "decoder/smooth_upsampling.h"
#include "platform/platform_counters.h"
#include "primitives/idct.h"
#include "primitives/quantise.h"

namespace {

// What a read hands its sink: the raw planes' coefficients or samples, or
// pixels, through the smoothing ring or not.
enum class SINK_READ : int32_t { kCoefficients, kSamples, kSmoothed, kPixels };

// What a rule needs of the key's fast routines.
enum class FAST_NEED : int32_t { kNone, kEighth, kReduced };

struct SINK_RULE {
  SINK_READ read;
  uint32_t scales;  // bit 1 << scale for each scale the rule serves
  FAST_NEED needs;
  MCU_SINK_KIND kind;
};
constexpr uint32_t kEveryScale = ~0u;

// The sink of a read, the first rule that fits: raw planes take the blocks
// themselves; smoothing goes through the ring; a full-size read through the
// frame's per-MCU routine; a reduced read through the key's fast routines
// where it has them (at 1/8 those from the quantised blocks first, then those
// from the MCU buffer), else through the generic reduced stores.
constexpr SINK_RULE kSinkRules[] = {
    {SINK_READ::kCoefficients, kEveryScale, FAST_NEED::kNone, MCU_SINK_KIND::kRawCoefficients},
    {SINK_READ::kSamples, kEveryScale, FAST_NEED::kNone, MCU_SINK_KIND::kRawSamples},
    {SINK_READ::kSmoothed, kEveryScale, FAST_NEED::kNone, MCU_SINK_KIND::kSmoothed},
    {SINK_READ::kPixels, 1u << 1, FAST_NEED::kNone, MCU_SINK_KIND::kDirect},
    {SINK_READ::kPixels, (1u << 2) | (1u << 4) | (1u << 8), FAST_NEED::kReduced, MCU_SINK_KIND::kReduced},
    {SINK_READ::kPixels, 1u << 8, FAST_NEED::kEighth, MCU_SINK_KIND::kDirect},
    {SINK_READ::kPixels, kEveryScale, FAST_NEED::kNone, MCU_SINK_KIND::kScaled},
};

// `reduced`: the key's reduced routines at the read's scale.
const SINK_RULE& sinkRule(SINK_READ read, int32_t scale, const FAST_OUTPUT& fast, const REDUCED_OUTPUT& reduced) {
  const bool has[] = {true, fast.eighth != nullptr, reduced.routine != nullptr};
  const uint32_t bit = scale > 0 && scale < 32 ? 1u << scale : 0u;
  for (const SINK_RULE& rule : kSinkRules) {
    const bool serves = rule.scales == kEveryScale || (rule.scales & bit) != 0;
    if (rule.read == read && serves && has[static_cast<int32_t>(rule.needs)]) return rule;
  }
  return kSinkRules[std::size(kSinkRules) - 1];
}

// The transform of a reduced read: the read's scale, one size larger for
// one-block components of an image mixing 1x1 and 2x2.
BLOCK_WORK reducedBlockWork(int32_t scale, bool larger) {
  switch (scale) {
    case 1: return BLOCK_WORK::kFull;
    case 2: return larger ? BLOCK_WORK::kFull : BLOCK_WORK::kHalf;
    case 4: return larger ? BLOCK_WORK::kHalf : BLOCK_WORK::kQuarter;
    default: return larger ? BLOCK_WORK::kQuarter : BLOCK_WORK::kEighth;
  }
}

// The inverse transform of a raw sample block, in place after dequantisation:
// the planes receive the whole block, its corner the samples of the read's scale.
void transformRawBlock(COEF_BLOCK* block, int32_t scale, bool larger) {
  switch (reducedBlockWork(scale, larger)) {
    case BLOCK_WORK::kFull: idct8x8Checked(block); break;
    case BLOCK_WORK::kHalf: idct8x8To4x4Checked(block); break;
    case BLOCK_WORK::kQuarter: idct8x8To2x2Checked(block); break;
    default: idct8x8To1x1Checked(block); break;
  }
}

// Copies one 8x8 block into the raw plane of frame component `frameComponent`
// at block (bx, by); the plane holds `planeBlocksPerRow` blocks per row.
void storeRawBlock(JPEG_PROPERTIES* p, int32_t frameComponent, int32_t bx, int32_t by, int32_t planeBlocksPerRow,
                   const COEF_BLOCK& block) {
  RAW_PLANES* raw = p->raw_planes;
  if (raw == nullptr || frameComponent < 0 || frameComponent >= kMaxScanComponents) return;
  int16_t* plane = raw->planes[frameComponent];
  if (plane == nullptr || bx < 0 || by < 0 || bx >= planeBlocksPerRow) return;
  const ptrdiff_t pitch = static_cast<ptrdiff_t>(planeBlocksPerRow) * 8;
  int16_t* dst = plane + static_cast<ptrdiff_t>(by) * 8 * pitch + static_cast<ptrdiff_t>(bx) * 8;
  for (int32_t y = 0; y < 8; ++y) std::memcpy(dst + y * pitch, block.v + 8 * y, 16);
}

}  // namespace

int32_t selectSink(JPEG_PROPERTIES* p, SCAN_RECORD* scan, const MCU_BLOCK_LAYOUT& layout, int32_t scale,
                   MCU_SINK* sink) {
  MCU_SINK& s = *sink;
  s = MCU_SINK{};
  const RAW_PLANES* raw = p->raw_planes;
  s.properties = p;
  s.scan = scan;
  s.scale = scale;
  s.blocks = layout.blocks;
  s.single = layout.single;
  s.one_block_larger = layout.one_block_larger;
  s.mcus_per_row = layout.mcus_per_row;
  s.mcu_rows = layout.mcu_rows;
  s.window = MCU_RANGE{0, layout.mcus_per_row, 0, layout.mcu_rows};
  for (int32_t b = 0; b < layout.blocks; ++b) {
    s.dequant[b] = layout.dequant[b];
    s.place[b] = layout.place[b];
    s.one_block[b] = layout.one_block[b];
  }
  // The read's routines, chosen here once for this read of the scan.
  const READ_OUTPUT output = selectMcuOutputRoutine(p, scale);
  s.routine = output.routine;
  s.reduced = REDUCED_OUTPUT{nullptr, nullptr};
  s.smoothing = raw == nullptr ? smoothingMode(p, scale) : SMOOTHING_MODE::kNone;
  const SINK_READ read = raw != nullptr ? (raw->plane_kind == RMX_PLANE_KIND_COEFFICIENTS ? SINK_READ::kCoefficients
                                                                                          : SINK_READ::kSamples)
                         : s.smoothing != SMOOTHING_MODE::kNone ? SINK_READ::kSmoothed
                                                               : SINK_READ::kPixels;
  // The fast routines read whole MCUs of the frame's blocks in frame order,
  // unsmoothed, whatever scans brought them.
  const bool fastLayout = read == SINK_READ::kPixels && layout.frame_order;
  const FAST_OUTPUT fast = fastLayout ? output.fast : FAST_OUTPUT{OUTPUT_PIXELS::kOther, nullptr, EIGHTH_CHROMA::kNone};
  const REDUCED_OUTPUT reduced = fastLayout ? output.reduced : REDUCED_OUTPUT{nullptr, nullptr};
  // Every MCU of pixels must reach an output that exists: never run a missing routine.
  if (raw == nullptr && s.routine == nullptr) return RMX_STATUS_INVALID_JPEG_PROPERTIES;
  s.kind = sinkRule(read, scale, fast, reduced).kind;
  if (raw != nullptr) return 0;
  const auto larger = [&](int32_t b) { return s.one_block_larger != 0 && layout.one_block[b]; };
  if (s.kind == MCU_SINK_KIND::kReduced) {
    s.reduced = reduced;
  } else if (s.kind == MCU_SINK_KIND::kDirect && scale == 8) {
    // Only the DC coefficients are shown.
    s.routine = fast.eighth;
    for (int32_t b = 0; b < s.blocks; ++b) {
      s.work[b] = layout.component[b] == 0 || fast.chroma == EIGHTH_CHROMA::kDc ? BLOCK_WORK::kEighth
                                                                               : BLOCK_WORK::kNone;
    }
  } else {
    // Each block at the read's scale (full size for the per-MCU routine).
    for (int32_t b = 0; b < s.blocks; ++b) s.work[b] = reducedBlockWork(scale, larger(b));
  }
  // The ring holds a row of this grid's MCUs and its margins.
  if (s.smoothing != SMOOTHING_MODE::kNone) return ensureSmoothRing(p, s.mcus_per_row + 2, s.blocks);
  return 0;
}

bool putMcuElsewhere(MCU_SINK* s, const COEF_BLOCK* quantised, int32_t column, int32_t row) {
  ++s->output_mcus;
  JPEG_PROPERTIES* p = s->properties;
  COEF_BLOCK* const blocks = mcuBuffer(p);
  const int32_t count = s->blocks;
  switch (s->kind) {
    case MCU_SINK_KIND::kRawCoefficients:
    case MCU_SINK_KIND::kRawSamples: {
      const COEF_BLOCK* from = quantised;
      if (s->kind == MCU_SINK_KIND::kRawSamples) {
        // Samples without the +128 shift, the whole block as the transform of
        // the read's scale leaves it (its corner holds the samples).
        if (blocks != quantised) std::memcpy(blocks, quantised, sizeof(COEF_BLOCK) * static_cast<size_t>(count));
        for (int32_t b = 0; b < count; ++b) {
          dequantiseBlockChecked(blocks + b, s->dequant[b]);
          transformRawBlock(blocks + b, s->scale, s->one_block_larger != 0 && s->one_block[b]);
        }
        from = blocks;
      }
      for (int32_t b = 0; b < count; ++b) {
        const RAW_BLOCK_PLACE& at = s->place[b];
        const int32_t bx = s->single ? column : column * at.h + at.hx;
        const int32_t by = s->single ? row : row * at.v + at.vy;
        storeRawBlock(p, at.component, bx, by, at.plane_blocks_per_row, from[b]);
      }
      s->written = {column, row};
      return true;
    }
    case MCU_SINK_KIND::kScaled:
      for (int32_t b = 0; b < count; ++b) transformBlock(s->work[b], quantised + b, s->dequant[b], blocks + b);
      writeScaledMcu(p, &p->stream, s->scan, column, row, 8 / s->scale, s->one_block_larger);
      s->written = {column, row};
      return true;
    case MCU_SINK_KIND::kSmoothed:
      break;
    case MCU_SINK_KIND::kDirect:
    case MCU_SINK_KIND::kReduced:
      return false;  // putMcu's own
  }
  // Straight into the ring slot that keeps the MCU, then the ring writes what
  // it completes.
  COEF_BLOCK* const target =
      smoothRingSlot(p, s->smoothing, column, row, count, s->mcus_per_row, s->mcu_rows, blocks);
  for (int32_t b = 0; b < count; ++b) transformBlock(s->work[b], quantised + b, s->dequant[b], target + b);
  smoothRingStep(p, &p->stream, s->scan, s->smoothing, column, row, count, target, s->mcus_per_row, s->mcu_rows,
                 s->scale, s->one_block_larger);
  bool any = smoothRingWrites(p, s->smoothing, column, row, s->mcu_rows, s->scale, &s->written.column, &s->written.row);
  MCU_POSITION flushed;
  if (flushSmoothedMcus(p, s->scan, s->smoothing, s->window, column, row, count, blocks, s->mcus_per_row, s->mcu_rows,
                        s->scale, s->one_block_larger, &flushed)) {
    s->written = flushed;
    any = true;
  }
  return any;
}

void putMcuRun(MCU_SINK* s, const COEF_BLOCK* quantised, int32_t count, int32_t column, int32_t row) {
  // Stretch by stretch of the MCUs of one row that show, the reduced routines
  // called in loops of their own. A run is up to 32 MCUs of one or a few
  // blocks, so the steps around each call weigh on reduced reads (a step per
  // MCU in the walk cost grey reads a few per cent): these loops keep their few
  // values in registers across the calls, where putMcu reads the sink's fields
  // again after each call it cannot see through.
  const MCU_RANGE w = s->window;
  const int32_t perRow = s->mcus_per_row;
  for (int32_t m = 0; m < count;) {
    const bool rowShown = row >= w.first_row && row < w.end_row;
    if (!rowShown || column < w.first_column || column >= w.end_column) {
      ++m;  // passed over
      if (++column == perRow) {
        column = 0;
        ++row;
      }
      continue;
    }
    const int32_t shown = std::min(count - m, w.end_column - column);
    const int32_t end = column + shown;
    const COEF_BLOCK* mcu = quantised + m * s->blocks;
    if (s->kind == MCU_SINK_KIND::kReduced) {
      if (s->reduced.pair != nullptr) {
        for (; column + 1 < end; column += 2, mcu += 2 * s->blocks) {
          s->reduced.pair(s->properties, mcu, s->dequant, column, row);
        }
      }
      for (; column < end; ++column, mcu += s->blocks) s->reduced.routine(s->properties, mcu, s->dequant, column, row);
      s->output_mcus += shown;
      s->written = {end - 1, row};
    } else {
      for (; column < end; ++column, mcu += s->blocks) putMcu(s, mcu, column, row);
    }
    m += shown;
    if (column == perRow) {
      column = 0;
      ++row;
    }
  }
}

void putZeroMcus(MCU_SINK* s, int64_t first, int64_t last) {
  alignas(32) static const COEF_BLOCK kZeroMcu[kMaxBlocksPerMcu] = {};
  JPEG_PROPERTIES* p = s->properties;
  if (s->kind == MCU_SINK_KIND::kSmoothed) {
    // Through the ring, in order, with their neighbours.
    forEachMcuInWindow(first, last, s->mcus_per_row, s->window,
                       [&](int32_t c, int32_t r) { putMcu(s, kZeroMcu, c, r); });
    return;
  }
  // The MCU buffer cleared once: the transform of zero blocks is zero.
  std::memset(mcuBuffer(p), 0, sizeof(COEF_BLOCK) * static_cast<size_t>(s->blocks));
  const MCU_ROUTINE routine = s->kind == MCU_SINK_KIND::kDirect ? s->routine : writeScaledMcuOfRead;
  forEachMcuInWindow(first, last, s->mcus_per_row, s->window, [&](int32_t c, int32_t r) {
    ++s->output_mcus;
    routine(p, c, r);
  });
}

void closeSink(MCU_SINK* s) {
  platformCountOutputMcus(s->output_mcus);
  s->output_mcus = 0;
}
