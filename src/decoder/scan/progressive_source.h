// The block source of progressive images (T.81 G.1.2): DC first and refinement
// scans over MCUs, AC first and refinement scans over one component's blocks,
// each adding its part to the whole-image coefficient buffer. The MCU walk
// (mcu_walk.h) runs every progressive scan: it asks the source to decode the
// scan as far as an MCU, and in the scan that completes the image (or once the
// buffer holds all it will) hands the MCUs to the read's sink from the buffer,
// as it hands those of sequential scans from the bit stream.
#pragma once

#include <cstdint>

#include "codec/coefficient_buffer.h"
#include "codec/mcu_raster.h"
#include "codec/scan_record.h"
#include "decoder/scan/block_source.h"
#include "decoder/scan/progressive_buffer.h"
#include "primitives/huffman_decoder_state.h"
#include "rmx.h"

// At a progressive scan header, before the scan runs: the first progressive scan
// of an image makes the coefficient buffer ready; every scan is checked against
// what earlier scans coded (T.81 G.1.1.1: DC scans code coefficient 0 only, an
// AC scan one component's band Ss..Se, a refinement exactly one bit below the
// bits already known, every bit of a coefficient at most once) and the
// completion counters are set to the number of distinct components whose DC,
// and whose every AC coefficient, is known to bit 0. 0, -21 for a scan that
// breaks those rules (so a stream can hold no more scans than a complete script
// needs), or the buffer's status.
int32_t beginProgressiveScan(JPEG_PROPERTIES* properties, SCAN_RECORD* scan);

// Whether every component's DC and AC coefficients are known to bit 0 (the
// completion counters beginProgressiveScan sets): the scan in progress
// completes the image.
bool progressiveImageComplete(const JPEG_PROPERTIES* properties);

// One progressive scan decoded into the coefficient buffer, as far as the walk
// asks, from the scan's resume point; or, made by outputOnly, the buffer as it
// stands with nothing decoded. The scan's own order is kept: an interleaved DC
// scan goes MCU by MCU, a one-component scan walks its component's blocks, a
// band of block rows per MCU row (T.81 A.2.2), so its MCUs become final a row
// at a time. Restart boundaries follow the one rule (restart_boundary.h).
class PROGRESSIVE_SOURCE {
 public:
  PROGRESSIVE_SOURCE(BYTE_STREAM* stream, SCAN_RECORD* scan, JPEG_PROPERTIES* properties);
  ~PROGRESSIVE_SOURCE();
  PROGRESSIVE_SOURCE(const PROGRESSIVE_SOURCE&) = delete;
  PROGRESSIVE_SOURCE& operator=(const PROGRESSIVE_SOURCE&) = delete;

  // Ready to decode the scan: 0, -24 for a scan record or buffer that does not
  // fit, or -17 for a component without its Huffman table.
  int32_t begin();
  // Nothing is decoded: the buffer's blocks are final as they stand.
  void outputOnly();

  // Decodes the scan up to the MCU of raster index `last` (with a one-component
  // scan, up to the end of its MCU row). 0, or -25 when the input fails while a
  // restart marker is sought.
  int32_t decodeThrough(int64_t last);
  // The MCUs [0, ready()) are final: no later part of this scan changes them.
  int64_t ready() const { return finished() ? total_ : decoded_; }
  // Nothing more is decoded in this call: the scan's data is over (or nothing
  // was to be decoded).
  bool finished() const { return in_.finished; }
  // Where an interrupted read may stop: after every MCU of an interleaved scan,
  // after the last MCU of each row of a one-component scan.
  bool unitEndsAt(int32_t column) const { return !single_ || column + 1 == perRow_; }

  const IMAGE_COEF_BUFFER* buffer() const { return buffer_; }

  // The MCU walk's block source (block_source.h), over the frame's MCU grid.
  // A run goes to the sink a few MCUs to a call (an even number, which the
  // reduced output takes in pairs), the blocks of the next few asked for while
  // they go out: the buffer is far larger than the caches.
  static constexpr int32_t kRunStretch = 4;
  int32_t mcusPerRow() const { return perRow_; }
  int32_t mcuRows() const { return rows_; }
  // Where the scan stands: its first MCU not yet final (the start, once
  // nothing more is decoded: the buffer is output whole).
  MCU_POSITION resumePosition() const {
    return finished() ? MCU_POSITION{0, 0} : MCU_POSITION{static_cast<int32_t>(ready() % perRow_),
                                                          static_cast<int32_t>(ready() / perRow_)};
  }
  int32_t decodeThrough(const MCU_POSITION& m) {
    return decodeThrough(static_cast<int64_t>(m.row) * perRow_ + m.column);
  }
  // The blocks as they read: MCUs no scan reached read as zero.
  const COEF_BLOCK* blocksAt(const MCU_POSITION& m) const { return readMcuBlocks(buffer_, m.column, m.row); }
  int32_t decodeRun(const MCU_POSITION& at, int64_t end, MCU_RUN* run);
  int32_t passTo(MCU_POSITION* at, bool known, const MCU_POSITION& target);
  int64_t lastKnownZero() const { return -1; }
  int32_t passKnownZeros(const MCU_POSITION&) { return 0; }
  bool dataOver() const { return finished(); }

 private:
  // The entropy-coded input of the scan. Once a block cannot be decoded
  // (corrupt data, or the data ran out) nothing more is decoded until the next
  // restart marker; when another marker follows instead, the scan's data is
  // over and the rest of its blocks keep what earlier scans gave them. That
  // bounds the work of any scan by the data it holds, however large the frame.
  struct SCAN_INPUT {
    BYTE_STREAM* stream;
    HUFF_DECODER_STATE* state;
    bool restarts;  // the scan has a restart interval
    bool stopped;   // skip blocks until a restart marker
    bool finished;  // nothing more is decoded in this scan
  };
  void blockFailed();
  template <typename KERNEL>
  void readBlock(KERNEL kernel);
  int32_t restartBoundary(int64_t index, int64_t total);
  int32_t restartBoundarySlow(int64_t index, int64_t total);
  bool holdsBlock() const;
  // `mask`: the block's mask of non-zero coefficients (AC scans only).
  void decodeBlock(int32_t j, COEF_BLOCK* block, uint64_t* mask);
  int32_t decodeMcus(int64_t last);
  int32_t decodeRows(int32_t lastRow);

  BYTE_STREAM* stream_;
  SCAN_RECORD* scan_;
  IMAGE_COEF_BUFFER* buffer_;
  SCAN_INPUT in_;
  int32_t perRow_ = 0;
  int32_t rows_ = 0;
  int64_t total_ = 0;
  // The MCUs [0, decoded_) are decoded; the next unit is at decoded_.
  int64_t decoded_ = 0;
  bool single_ = false;
  int32_t ss_ = 0;
  int32_t se_ = 0;
  int32_t al_ = 0;
  bool first_ = false;
  bool dcScan_ = false;
  // An interleaved DC first scan over every frame component writes whole blocks
  // with streaming stores (fenced when the source ends).
  bool writesWhole_ = false;
  int32_t frameIndex_[kMaxScanComponents] = {};
  const HUFF_DECODE_TABLE* tables_[kMaxScanComponents] = {};
};
