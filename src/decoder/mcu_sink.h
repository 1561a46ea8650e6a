// The output side of the pipeline: what each MCU the walk hands over becomes.
//
// A sink is chosen once per read of a scan (selectSink: its kind from the sink
// rules, its routines from the output table's row for the frame's key), and
// takes each MCU as its quantised blocks: into the caller's raw planes (as
// coefficients, or transformed at the read's scale as samples), through a
// routine that transforms and stores a reduced MCU straight from the quantised
// blocks, dequantised and transformed block by block into the MCU buffer for a
// per-MCU routine (full size, or the fast 1/8 layouts) or for the generic
// reduced stores, or into the smoothing ring, which writes each MCU once its
// neighbours have arrived.
#pragma once

#include <cstdint>
#include <cstring>

#include "codec/mcu_buffer.h"
#include "codec/mcu_raster.h"
#include "codec/scan_record.h"
#include "decoder/eighth_output.h"
#include "decoder/reduced_output.h"
#include "decoder/smooth_filter.h"
#include "primitives/idct.h"
#include "rmx.h"

enum class MCU_SINK_KIND : int32_t {
  kRawCoefficients,  // quantised blocks into the raw planes
  kRawSamples,       // dequantised, transformed at the read's scale, into the raw planes
  kReduced,          // 1/2, 1/4 of the common layouts, 1/8 of 4:2:0 colour: one routine from the quantised blocks
  kDirect,           // block by block into the MCU buffer, then a per-MCU routine
  kScaled,           // block by block into the MCU buffer at the read's scale, then the generic reduced stores
  kSmoothed,         // into the smoothing ring, which writes the MCUs it completes
};

// What is done to each block before a per-MCU routine reads the MCU buffer.
enum class BLOCK_WORK : int32_t {
  kFull,     // dequantised and transformed at full size
  kHalf,     // dequantised, the 4x4 transform into the block's corner
  kQuarter,  // dequantised, the 2x2 transform into the block's corner
  kEighth,   // the 1/8 sample from the DC coefficient alone
  kNone,     // not shown
};

// Where a block of the MCU goes in the raw planes: its frame component and its
// place among the component's blocks of the MCU (one-component scans: the MCU
// is the block).
struct RAW_BLOCK_PLACE {
  int32_t component;
  int32_t hx;
  int32_t vy;
  int32_t h;  // the component's blocks across and down one MCU
  int32_t v;
  int32_t plane_blocks_per_row;
};

struct MCU_SINK {
  MCU_SINK_KIND kind;
  JPEG_PROPERTIES* properties;
  SCAN_RECORD* scan;
  int32_t scale;
  int32_t one_block_larger;
  SMOOTHING_MODE smoothing;
  MCU_ROUTINE routine;     // kDirect: the read's per-MCU routine
  REDUCED_OUTPUT reduced;  // kReduced
  int32_t blocks;          // blocks per MCU
  BLOCK_WORK work[kMaxBlocksPerMcu];
  const DEQUANT_TABLE* dequant[kMaxBlocksPerMcu];
  RAW_BLOCK_PLACE place[kMaxBlocksPerMcu];
  bool one_block[kMaxBlocksPerMcu];  // the block's component is sampled 1x1 (one size larger, see one_block_larger)
  bool single;             // a one-component scan's MCU is one block of its component's grid
  int32_t mcus_per_row;    // the grid walked
  int32_t mcu_rows;
  MCU_RANGE window;        // the MCUs output; the others are passed over
  int64_t output_mcus;     // MCUs handed to output (reported to the platform's counters)
  // The MCU whose output the last putMcu completed, for the interrupt report:
  // the MCU handed over, but the smoothing ring writes each MCU one MCU (and
  // for two-way smoothing one MCU row) late.
  MCU_POSITION written;
};

// The blocks of the MCUs a sink takes, in MCU order, and the grid they come in.
struct MCU_BLOCK_LAYOUT {
  int32_t blocks;
  bool single;           // a one-component scan: the MCU is one block of its component's grid
  bool frame_order;      // every frame component in frame order, as the fast routines read MCUs
  int32_t one_block_larger;  // the frame's one-block components come out one size larger (oneBlockComponentsLarger)
  int32_t mcus_per_row;  // the grid walked
  int32_t mcu_rows;
  int32_t component[kMaxBlocksPerMcu];  // each block's component, counted in the MCU (0: luma)
  bool one_block[kMaxBlocksPerMcu];     // its component is sampled 1x1
  const DEQUANT_TABLE* dequant[kMaxBlocksPerMcu];
  RAW_BLOCK_PLACE place[kMaxBlocksPerMcu];
};

// The sink for MCUs laid out as `layout`, read at `scale`, chosen once per
// read of a scan by the block source's side (the scan plan's layout, or the
// coefficient buffer's): its kind by the sink rules (raw planes, smoothing,
// scale, the fast routines there are), its routines from the output table
// (selectMcuOutputRoutine, output_selection.h) by the record's key; its window
// is the whole grid (the walk narrows it). 0, -8 when no output serves the
// read, -5 when the smoothing ring cannot be had.
int32_t selectSink(JPEG_PROPERTIES* properties, SCAN_RECORD* scan, const MCU_BLOCK_LAYOUT& layout, int32_t scale,
                   MCU_SINK* sink);

// The quantised block `source` transformed as `work` says into `block` (the
// MCU buffer's, or a ring slot); a reduced transform fills the block's corner.
inline void transformBlock(BLOCK_WORK work, const COEF_BLOCK* source, const DEQUANT_TABLE* dequant,
                           COEF_BLOCK* block) {
  switch (work) {
    case BLOCK_WORK::kFull:
      idct8x8DequantKernel(source, dequant, block->v);
      return;
    case BLOCK_WORK::kEighth:
      block->v[0] = eighthSample(source->v[0], dequant->v[0]);
      return;
    case BLOCK_WORK::kHalf: {
      alignas(16) int16_t samples[16];
      idct8x8To4x4DequantKernel(source, dequant, samples);
      for (int32_t y = 0; y < 4; ++y) std::memcpy(block->v + 8 * y, samples + 4 * y, 8);
      return;
    }
    case BLOCK_WORK::kQuarter: {
      alignas(16) int16_t samples[4];
      idct8x8To2x2DequantKernel(source, dequant, samples);
      std::memcpy(block->v, samples, 4);
      std::memcpy(block->v + 8, samples + 2, 4);
      return;
    }
    case BLOCK_WORK::kNone:
      return;
  }
}

// putMcu for the sinks other than a per-MCU routine's and the reduced routines'.
bool putMcuElsewhere(MCU_SINK* sink, const COEF_BLOCK* quantised, int32_t column, int32_t row);

// One MCU at (column, row) of the grid, given as its quantised blocks, with the
// flush calls of the smoothing ring where the window's last column or row is
// reached; an MCU outside the window is passed over. True when the call
// completed an MCU's output (sink->written says which). The common sinks inline,
// as they run once per MCU.
inline bool putMcu(MCU_SINK* s, const COEF_BLOCK* quantised, int32_t column, int32_t row) {
  const MCU_RANGE& w = s->window;
  if (column < w.first_column || column >= w.end_column || row < w.first_row || row >= w.end_row) return false;
  if (s->kind == MCU_SINK_KIND::kDirect) {
    ++s->output_mcus;
    COEF_BLOCK* const blocks = mcuBuffer(s->properties);
    for (int32_t b = 0; b < s->blocks; ++b) transformBlock(s->work[b], quantised + b, s->dequant[b], blocks + b);
    s->routine(s->properties, column, row);
    s->written = {column, row};
    return true;
  }
  if (s->kind == MCU_SINK_KIND::kReduced) {
    ++s->output_mcus;
    s->reduced.routine(s->properties, quantised, s->dequant, column, row);
    s->written = {column, row};
    return true;
  }
  return putMcuElsewhere(s, quantised, column, row);
}

// `count` MCUs of a decoded run, their blocks one MCU after the other, from
// (column, row) on in raster order over the grid: the bytes of a putMcu call
// for each, two shown MCUs of one row at once where the reduced output pairs
// them.
void putMcuRun(MCU_SINK* sink, const COEF_BLOCK* quantised, int32_t count, int32_t column, int32_t row);

// The MCUs first..last (raster indices) known to be all zero (the entropy-coded
// data has ended before them), those inside the window output as such.
void putZeroMcus(MCU_SINK* sink, int64_t first, int64_t last);

// Reports the MCUs output to the platform's counters.
void closeSink(MCU_SINK* sink);
