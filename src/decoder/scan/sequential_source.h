// The block source of sequential scans (T.81 F.2): the quantised blocks of the
// next MCUs, Huffman-decoded from the bit stream in place in the stream buffer.
//
// The MCU walk asks for one MCU at a time, or for a run of whole MCUs decoded in
// one call of the multi-block kernel with the bit window kept in registers.
// Either way a block the decoder cannot complete keeps what was decoded and the
// stream advances by the bytes it consumed: decoding goes on.
//
// The source takes the restart boundary after each MCU (restart_boundary.h).
// It owns what moving through a scan without output needs: the resume table of
// region reads (resume_table.h), whose entries it records as it passes them and
// restores to reach an MCU, and the ended data (bounded_scan.h): once the
// entropy-coded data has ended, the MCUs it can no longer reach are known to be
// zero without decoding them.
#pragma once

#include <cstdint>

#include "codec/mcu_buffer.h"
#include "codec/mcu_raster.h"
#include "codec/scan_record.h"
#include "decoder/scan/block_source.h"
#include "decoder/scan/bounded_scan.h"
#include "decoder/scan/resume_table.h"
#include "primitives/huffman_block_decoder.h"
#include "primitives/huffman_decoder_state.h"
#include "rmx.h"

struct SCAN_PLAN;

// The entropy decoders refill a file source's 4096-byte window whenever fewer
// bytes than this remain before a block. A block with maximal codes and byte
// stuffing takes well under 1024 bytes, so no block ever runs into the window's
// end, and a file decodes exactly as the same bytes in memory do.
constexpr int32_t kBlockRefillThreshold = 1024;

// The input a multi-block kernel must have left before each block of a run. A
// file's window is refilled only between runs, so a run stops
// kBlockRefillThreshold bytes before the window's end. In memory the window is
// the whole input and a refill adds nothing, so the run goes on to the last
// byte (the kernels check every read against the input's end); a block that
// would start with no byte left is decoded alone, where the refill marks the
// data's end as it always has.
inline int32_t blockRunReserve(const BYTE_STREAM* stream) {
  return stream->file_handle != nullptr ? kBlockRefillThreshold : 1;
}

// Whether a run kernel over a scan of `blocks` blocks reads the combined
// lookups: a scan of fewer than kRunWorthBlocks decodes its symbols from the
// table alone, since the lookups cost more to build than they save on it.
constexpr int64_t kRunWorthBlocks = 8;
inline bool runLookupsWorth(int64_t blocks) { return blocks >= kRunWorthBlocks; }

// A run of MCUs Huffman-decoded in one call with the bit window in registers,
// then output one by one: at most kRunBlocks blocks (16 KB of coefficients,
// which stay in the first-level cache) and kMaxRunMcus MCUs.
constexpr int32_t kRunBlocks = 128;
constexpr int32_t kMaxRunMcus = 32;

// The sequential scan `plan` describes, decoded from `stream` into the MCU
// buffer (one MCU at a time) or a run buffer of its own (runs), for the MCU walk
// (block_source.h). `region`: a region read, which reaches its MCUs through the
// resume table, reports a decoding failure as -21 and a restart-boundary
// failure as -25 (a whole-image read passes the stream's status on).
class SEQUENTIAL_SOURCE {
 public:
  // A decoded run goes to the sink in one call.
  static constexpr int32_t kRunStretch = kMaxRunMcus;

  SEQUENTIAL_SOURCE(JPEG_PROPERTIES* properties, BYTE_STREAM* stream, SCAN_RECORD* scan, const SCAN_PLAN& plan,
                   bool region);
  ~SEQUENTIAL_SOURCE();
  SEQUENTIAL_SOURCE(const SEQUENTIAL_SOURCE&) = delete;
  SEQUENTIAL_SOURCE& operator=(const SEQUENTIAL_SOURCE&) = delete;

  // Ready to decode: 0, -24 without the decoder's bit state, or the resume
  // table's status (-5).
  int32_t begin();

  int32_t mcusPerRow() const { return perRow_; }
  int32_t mcuRows() const { return rows_; }
  // The scan record's resume position.
  MCU_POSITION resumePosition() const { return {scan_->next_mcu_column, scan_->next_mcu_row}; }

  int32_t decodeThrough(const MCU_POSITION& m);
  const COEF_BLOCK* blocksAt(const MCU_POSITION&) const { return mcuBuffer(p_); }
  bool unitEndsAt(int32_t) const { return true; }
  int32_t decodeRun(const MCU_POSITION& at, int64_t end, MCU_RUN* run);
  int32_t passTo(MCU_POSITION* at, bool known, const MCU_POSITION& target);
  int64_t lastKnownZero() const { return endedLast_; }
  int32_t passKnownZeros(const MCU_POSITION& last);
  bool dataOver() const { return over_; }

 private:
  int64_t indexOf(const MCU_POSITION& m) const { return static_cast<int64_t>(m.row) * perRow_ + m.column; }
  MCU_POSITION positionOf(int64_t index) const {
    return {static_cast<int32_t>(index % perRow_), static_cast<int32_t>(index / perRow_)};
  }
  void advance(MCU_POSITION* at) const {
    if (++at->column == perRow_) {
      at->column = 0;
      ++at->row;
    }
  }
  int32_t decodeFailure(int32_t status) const { return region_ ? RMX_STATUS_DATA_ERROR : status; }
  int32_t boundaryFailure(int32_t status) const { return region_ ? RMX_STATUS_BAD_RST_MARKER : status; }
  int32_t setUpResumeTable();
  int32_t recordBefore(const MCU_POSITION& m);
  void noteDataEnd(const MCU_POSITION& m, const ENTROPY_POSITION& before);
  int32_t passEnded(MCU_POSITION* at, const MCU_POSITION& target);

  JPEG_PROPERTIES* p_;
  BYTE_STREAM* stream_;
  SCAN_RECORD* scan_;
  const SCAN_PLAN* plan_;
  HUFF_DECODER_STATE* state_ = nullptr;
  const bool region_;
  const int32_t perRow_;
  const int32_t rows_;
  const int64_t total_;
  // Region reads: the resume table, its tag and where its entries lie.
  ROI_RESUME_ENTRY* table_ = nullptr;
  ROI_TABLE_TAG* tag_ = nullptr;
  const RESUME_POINTS points_;
  bool useTable_ = false;
  // The last MCU (raster index) of a stretch the ended data makes all zero; -1: none.
  int64_t endedLast_ = -1;
  // Zero stretches are taken (pixels read with no interrupt stop to come).
  bool shortcuts_ = false;
  // The scan's data is over for good: no MCU is left to stop after.
  bool over_ = false;
  // Runs of MCUs through the multi-block kernel.
  int32_t runMcus_ = 0;
  HUFF_BLOCK_PLAN runPlans_[kRunBlocks];
  alignas(32) COEF_BLOCK runBlocks_[kRunBlocks];
  int64_t decodedBlocks_ = 0;
};
