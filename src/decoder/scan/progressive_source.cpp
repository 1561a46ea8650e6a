#include "decoder/scan/progressive_source.h"

#include <emmintrin.h>

#include <algorithm>

#include "codec/byte_stream.h"
#include "codec/huffman_table_slot.h"
#include "codec/marker_reader.h"
#include "codec/markers.h"
#include "decoder/scan/progressive_buffer.h"
#include "decoder/scan/restart_boundary.h"
#include "decoder/scan/sequential_source.h"
#include "primitives/huffman_progressive_decoder.h"

namespace {

// T.81 G.1.1.1.2: Al is at most 13 for 8-bit samples.
constexpr int32_t kMaxApproxLow = 13;

// A DC scan reads and writes only the first cache line of each block.
inline void prefetchDcLines(const COEF_BLOCK* first, int32_t count) {
  for (int32_t i = 0; i < count; ++i) __builtin_prefetch(first + i, 1);
}

// A block holding only its DC, written whole with streaming stores.
inline void storeDcOnlyBlock(COEF_BLOCK* block, int16_t dc) {
  __m128i* lines = reinterpret_cast<__m128i*>(block->v);
  _mm_stream_si128(lines, _mm_cvtsi32_si128(static_cast<uint16_t>(dc)));
  for (int32_t i = 1; i < 8; ++i) _mm_stream_si128(lines + i, _mm_setzero_si128());
}

// Whether the known bits of coefficients first..last (zig-zag, 0..63) all
// equal `value`: the 64 entries compared at once, 16 to a vector.
bool allCoefficientBitsAre(const int8_t* bits, int32_t first, int32_t last, int8_t value) {
  const __m128i wanted = _mm_set1_epi8(value);
  uint64_t equal = 0;
  for (int32_t i = 0; i < 4; ++i) {
    const __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bits + 16 * i));
    equal |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(row, wanted)))) << (16 * i);
  }
  const uint64_t band = (~uint64_t{0} << first) & (~uint64_t{0} >> (63 - last));
  return (equal & band) == band;
}

// The Huffman table of a slot, or null when the slot holds none.
const HUFF_DECODE_TABLE* slotTable(const HUFFMAN_TABLE_SLOT* slot) {
  return slot != nullptr && slot->table != nullptr ? slotDecodeTable(slot) : nullptr;
}

}  // namespace

bool progressiveImageComplete(const JPEG_PROPERTIES* p) {
  const int32_t n = p->frame.component_count;
  return p->dc_complete_components >= n && p->ac_complete_components >= n;
}

int32_t beginProgressiveScan(JPEG_PROPERTIES* p, SCAN_RECORD* scan) {
  if (p->progressive_scan_count == 0) {
    const int32_t status = prepareCoefficientBuffer(p);
    if (status != 0) return status;
  }
  IMAGE_COEF_BUFFER* buffer = p->coefficient_buffer;
  if (buffer == nullptr) return RMX_STATUS_MEMORY_ERROR;
  const int32_t ss = scan->spectral_start;
  const int32_t se = scan->spectral_end;
  const int32_t ah = scan->approx_high;
  const int32_t al = scan->approx_low;
  const int32_t count = scan->scan_component_count;
  // T.81 G.1.1.1.1: a DC scan codes coefficient 0 alone; an AC scan one
  // component's band inside 1..63. G.1.1.1.2: each refinement adds one bit.
  const bool dc = ss == 0;
  if ((dc && se != 0) || (!dc && (se < ss || se > 63 || count != 1))) return RMX_STATUS_DATA_ERROR;
  if (al > kMaxApproxLow || (ah != 0 && ah != al + 1)) return RMX_STATUS_DATA_ERROR;
  const int8_t expected = ah == 0 ? kCoefficientUncoded : static_cast<int8_t>(ah);
  for (int32_t j = 0; j < count; ++j) {
    const int32_t k = scan->scan_components[j].frame_component_index;
    if (k < 0 || k >= buffer->component_count) return RMX_STATUS_DATA_ERROR;
    if (!allCoefficientBitsAre(buffer->coefficient_bits[k], ss, se, expected)) return RMX_STATUS_DATA_ERROR;
  }
  for (int32_t j = 0; j < count; ++j) {
    const int32_t k = scan->scan_components[j].frame_component_index;
    std::fill(buffer->coefficient_bits[k] + ss, buffer->coefficient_bits[k] + se + 1, static_cast<int8_t>(al));
  }
  ++p->progressive_scan_count;

  // Completion is counted per component, from what is known of it.
  int32_t dcComplete = 0;
  int32_t acComplete = 0;
  for (int32_t k = 0; k < buffer->component_count; ++k) {
    if (buffer->coefficient_bits[k][0] == 0) ++dcComplete;
    if (allCoefficientBitsAre(buffer->coefficient_bits[k], 1, 63, 0)) ++acComplete;
  }
  p->dc_complete_components = dcComplete;
  p->ac_complete_components = acComplete;
  return 0;
}

PROGRESSIVE_SOURCE::PROGRESSIVE_SOURCE(BYTE_STREAM* stream, SCAN_RECORD* scan, JPEG_PROPERTIES* p)
    : stream_(stream), scan_(scan), buffer_(p->coefficient_buffer),
      in_{stream, nullptr, false, true, true} {
  if (buffer_ != nullptr) {
    perRow_ = buffer_->mcus_per_row;
    rows_ = buffer_->mcu_rows;
    total_ = static_cast<int64_t>(perRow_) * rows_;
  }
}

PROGRESSIVE_SOURCE::~PROGRESSIVE_SOURCE() {
  // Streaming stores are ordered with later stores only by a fence: one on
  // every way out, so the caller (or another thread it hands the record to)
  // sees the blocks.
  if (writesWhole_) _mm_sfence();
}

void PROGRESSIVE_SOURCE::outputOnly() {
  in_.stopped = in_.finished = true;
  decoded_ = total_;
}

int32_t PROGRESSIVE_SOURCE::begin() {
  const int32_t count = scan_->scan_component_count;
  if (buffer_ == nullptr || scan_->scan_components == nullptr || count < 1 || count > kMaxScanComponents) {
    return RMX_STATUS_INTERNAL_ERROR;
  }
  ss_ = scan_->spectral_start;
  se_ = scan_->spectral_end;
  al_ = scan_->approx_low;
  first_ = scan_->approx_high == 0;
  dcScan_ = ss_ == 0;
  single_ = count == 1;
  in_ = {stream_, decoderState(stream_), scan_->restart_state > 0, false, false};
  for (int32_t j = 0; j < count; ++j) {
    const SCAN_COMPONENT& c = scan_->scan_components[j];
    frameIndex_[j] = c.frame_component_index;
    if (frameIndex_[j] < 0 || frameIndex_[j] >= buffer_->component_count) return RMX_STATUS_INTERNAL_ERROR;
    tables_[j] = dcScan_ ? slotTable(c.dc_table_slot) : slotTable(c.ac_table_slot);
    // A refinement of DC reads raw bits and needs no table.
    if (tables_[j] == nullptr && !(dcScan_ && !first_)) return RMX_STATUS_NO_HUFFMAN_TABLE;
  }
  // A DC first scan over every frame component writes whole blocks into the
  // MCUs no scan has reached yet, each in one streaming store: the lines are
  // neither read nor kept in the caches. Other scans clear such MCUs first.
  writesWhole_ = !single_ && dcScan_ && first_ && count == buffer_->component_count;
  int32_t row = scan_->next_mcu_row;
  int32_t column = scan_->next_mcu_column;
  if (row < 0 || column < 0 || row > rows_) row = column = 0;
  // A one-component scan resumes at the start of an MCU row.
  decoded_ = std::min<int64_t>(static_cast<int64_t>(row) * perRow_ + (single_ ? 0 : column), total_);
  return 0;
}

// A block could not be decoded: nothing more until a restart marker, and the
// scan's data is over when another marker stopped it, or when no restart
// marker can come.
void PROGRESSIVE_SOURCE::blockFailed() {
  in_.stopped = true;
  const int32_t marker = in_.stream->pending_marker;
  if (!in_.restarts || (marker != 0 && marker != kMarkerPrefix && !isRestartMarker(marker))) {
    in_.finished = true;
  }
}

template <typename KERNEL>
inline void PROGRESSIVE_SOURCE::readBlock(KERNEL kernel) {
  BYTE_STREAM* s = in_.stream;
  // A failed refill plants EOI as the pending marker; the kernel then stops at it.
  if (s->bytes_left < kBlockRefillThreshold) streamRefill(s);
  if (s->cursor == nullptr || s->bytes_left < 0 || in_.state == nullptr) {
    in_.stopped = in_.finished = true;
    return;
  }
  int32_t consumed = 0;
  const PRIMITIVE_STATUS status = kernel(s->cursor, s->bytes_left, &consumed);
  streamAdvance(s, consumed);
  if (status != PRIMITIVE_STATUS_OK) blockFailed();
}

// After unit `index` (an MCU, or a block of a one-component scan) of `total`:
// the restart boundary by the one rule (restart_boundary.h). A restart marker
// lets decoding go on; any other marker there ends the scan's data. 0, or -25
// when the input fails while the marker is sought.
int32_t PROGRESSIVE_SOURCE::restartBoundarySlow(int64_t index, int64_t total) {
  if (in_.finished) {
    // Nothing more is decoded: only a marker whose 0xFF ended the input is completed.
    return completePendingMarker(in_.stream) != 0 ? RMX_STATUS_BAD_RST_MARKER : 0;
  }
  RESTART_OUTCOME outcome = RESTART_OUTCOME::kNone;
  if (passRestartBoundary(in_.stream, scan_, index, total, &outcome) != 0) return RMX_STATUS_BAD_RST_MARKER;
  if (outcome == RESTART_OUTCOME::kRestarted) in_.stopped = false;
  if (outcome == RESTART_OUTCOME::kDataEnded) in_.stopped = in_.finished = true;
  return 0;
}

// The common case inline: no restart interval, and no marker to resolve.
inline int32_t PROGRESSIVE_SOURCE::restartBoundary(int64_t index, int64_t total) {
  if (in_.stream->pending_marker != kMarkerPrefix && (scan_->restart_state <= 0 || in_.finished)) {
    return 0;
  }
  return restartBoundarySlow(index, total);
}

// Whether the bits of a DC block are held already: it is then decoded in
// place, as readBlock would neither top up the stream nor read a byte (in
// memory, a refill adds nothing while a byte is left).
inline bool PROGRESSIVE_SOURCE::holdsBlock() const {
  return in_.state != nullptr && stream_->cursor != nullptr && stream_->bytes_left >= blockRunReserve(stream_);
}

// One block of scan component j, by the scan's kind.
void PROGRESSIVE_SOURCE::decodeBlock(int32_t j, COEF_BLOCK* block, uint64_t* mask) {
  BYTE_STREAM* stream = stream_;
  HUFF_DECODER_STATE* state = in_.state;
  const HUFF_DECODE_TABLE* table = tables_[j];
  const int32_t ss = ss_;
  const int32_t se = se_;
  const int32_t al = al_;
  if (dcScan_ && first_) {
    int16_t predictor = static_cast<int16_t>(scan_->dc_predictors[j]);
    if (!holdsBlock() || !decodeDcFirstFromHeldBits(block, &predictor, al, table, state)) {
      readBlock([&](const uint8_t* input, int32_t length, int32_t* consumed) {
        return decodeBlockDcFirst(input, length, consumed, block, &predictor, &stream->pending_marker, al, table,
                                  state);
      });
    }
    scan_->dc_predictors[j] = predictor;
  } else if (dcScan_) {
    if (holdsBlock() && decodeDcRefineFromHeldBits(block, al, state)) return;
    readBlock([&](const uint8_t* input, int32_t length, int32_t* consumed) {
      return decodeBlockDcRefine(input, length, consumed, block, &stream->pending_marker, al, state);
    });
  } else if (first_) {
    readBlock([&](const uint8_t* input, int32_t length, int32_t* consumed) {
      return decodeBlockAcFirstMasked(input, length, consumed, block, mask, &stream->pending_marker, ss, se, al,
                                      table, state);
    });
  } else {
    readBlock([&](const uint8_t* input, int32_t length, int32_t* consumed) {
      return decodeBlockAcRefineKernel(input, length, consumed, block, &stream->pending_marker, ss, se, al, table,
                                       state);
    });
    // The block on its own: its mask taken again from what it holds now.
    *mask = blockAcMask(block);
  }
}

int32_t PROGRESSIVE_SOURCE::decodeThrough(int64_t last) {
  if (in_.finished || last < decoded_) return 0;
  if (last >= total_) last = total_ - 1;
  return single_ ? decodeRows(static_cast<int32_t>(last / perRow_)) : decodeMcus(last);
}

// An interleaved DC scan: MCU by MCU up to MCU `last`, each component's blocks
// in its own place of the MCU (T.81 A.2.3).
int32_t PROGRESSIVE_SOURCE::decodeMcus(int64_t last) {
  IMAGE_COEF_BUFFER* buffer = buffer_;
  const int32_t count = scan_->scan_component_count;
  const int32_t perMcu = buffer->blocks_per_mcu;
  const bool writesWhole = writesWhole_;
  COEF_BLOCK scratch;
  // The MCU at `index`, its blocks and masks, followed from one to the next
  // (an MCU row's MCUs lie one after another; rows are looked up).
  int32_t column = static_cast<int32_t>(decoded_ % perRow_);
  int32_t row = static_cast<int32_t>(decoded_ / perRow_);
  COEF_BLOCK* mcu = mcuBlocks(buffer, column, row);
  uint64_t* masks = mcuMasks(buffer, column, row);
  for (int64_t index = decoded_; index <= last; ++index) {
    const bool fresh = index >= buffer->written_mcus;
    if (fresh && in_.finished) {
      // The scan's data is over and no scan reached the MCUs left: they read as
      // zero as they are.
      decoded_ = total_;
      return 0;
    }
    // An MCU no scan has reached is left as it is (all zero) while nothing is
    // decoded, until a restart marker lets decoding go on.
    if (!fresh || (!in_.finished && !in_.stopped)) {
      if (fresh) reachMcus(buffer, writesWhole ? index : index + 1);
      // The streaming stores reach a row at its first MCU.
      if (fresh && writesWhole && column == 0) prepareCoefficientRow(buffer, row, true);
      // Near the end of a piece the MCUs ahead are in the next one and the
      // lines asked for are the piece's masks: a wasted request, no more.
      if (!in_.finished && !writesWhole && index + kPrefetchMcus < total_) {
        prefetchDcLines(mcu + kPrefetchMcus * perMcu, perMcu);
      }
      for (int32_t j = 0; j < count; ++j) {
        const int32_t k = frameIndex_[j];
        const int32_t blocks = buffer->component_h[k] * buffer->component_v[k];
        for (int32_t b = 0; b < blocks; ++b) {
          COEF_BLOCK* block = mcu + buffer->component_offset[k] + b;
          if (!(fresh && writesWhole)) {
            if (!in_.finished && !in_.stopped) decodeBlock(j, block, nullptr);
            continue;
          }
          scratch.v[0] = 0;
          if (!in_.finished && !in_.stopped) decodeBlock(j, &scratch, nullptr);
          storeDcOnlyBlock(block, scratch.v[0]);
          masks[buffer->component_offset[k] + b] = 0;
        }
      }
      if (fresh && writesWhole) buffer->written_mcus = index + 1;
    }
    if (!in_.finished) {
      const int32_t status = restartBoundary(index, total_);
      if (status != 0) return status;
    }
    decoded_ = index + 1;
    mcu += perMcu;
    masks += perMcu;
    if (++column == perRow_ && index < last) {
      column = 0;
      ++row;
      mcu = mcuBlocks(buffer, 0, row);
      masks = mcuMasks(buffer, 0, row);
    }
  }
  return 0;
}

// A one-component scan walks the component's own blocks in raster order (T.81
// A.2.2), a band of v block rows per MCU row, up to the end of MCU row
// `lastRow`; blocks wholly outside the image are not coded.
int32_t PROGRESSIVE_SOURCE::decodeRows(int32_t lastRow) {
  IMAGE_COEF_BUFFER* buffer = buffer_;
  BYTE_STREAM* stream = stream_;
  const int32_t k = frameIndex_[0];
  const int32_t h = buffer->component_h[k];
  const int32_t v = buffer->component_v[k];
  const int32_t across = buffer->component_blocks_across[k];
  const int32_t down = buffer->component_blocks_down[k];
  const int64_t total = static_cast<int64_t>(across) * down;
  const int32_t perMcu = buffer->blocks_per_mcu;
  const int32_t perRow = perRow_;
  const bool first = first_;
  const bool firstAc = first && !dcScan_ && in_.state != nullptr;
  // AC scans decode runs of blocks in one call, with combined lookups unless
  // the scan is short.
  const bool acRuns = !dcScan_ && in_.state != nullptr;
  const int32_t reserve = blockRunReserve(stream);
  const bool lookups = runLookupsWorth(total);
  // The lookups made with the AC table (huffman_table_slot.h).
  HUFFMAN_TABLE_SLOT* acSlot = scan_->scan_components[0].ac_table_slot;
  for (int32_t row = static_cast<int32_t>(decoded_ / perRow); row <= lastRow; ++row) {
    for (int32_t by = row * v; by < (row + 1) * v && by < down && !in_.finished; ++by) {
      // The component's blocks of this block row lie h at a time, one MCU apart.
      const int32_t inMcu = buffer->component_offset[k] + (by - row * v) * h;
      COEF_BLOCK* mcu = mcuBlocks(buffer, 0, row) + inMcu;
      uint64_t* masks = mcuMasks(buffer, 0, row) + inMcu;
      for (int32_t bx = 0, hx = 0; bx < across; ++bx) {
        if (acRuns && !in_.stopped) {
          // As many blocks as the input allows in one call, the bit window
          // kept across them.
          if (stream->bytes_left < kBlockRefillThreshold) streamRefill(stream);
          // Up to the end of the row, or to the next restart boundary; a
          // first pass only over MCUs already reached (as the DC first scan
          // leaves them all), since one block at a time it reaches only the
          // MCUs whose blocks it decodes.
          const int64_t index = static_cast<int64_t>(by) * across + bx;
          int32_t blocks = across - bx;
          if (scan_->restart_state > 0) {
            blocks =
                static_cast<int32_t>(std::min<int64_t>(blocks, scan_->restart_state - index % scan_->restart_state));
          }
          if (first) {
            const int64_t reached = (buffer->written_mcus - static_cast<int64_t>(row) * perRow) * h - bx;
            blocks = static_cast<int32_t>(std::clamp<int64_t>(reached, 0, blocks));
          }
          if (stream->cursor != nullptr && stream->bytes_left >= reserve && blocks > 0) {
            if (!first) reachMcus(buffer, static_cast<int64_t>(row) * perRow + (bx + blocks - 1) / h + 1);
            BLOCK_ROW_WALK walk{mcu, hx, h, perMcu, masks};
            PRIMITIVE_STATUS status = PRIMITIVE_STATUS_OK;
            int32_t consumed = 0;
            const int32_t done =
                first ? decodeBlocksAcFirst(stream->cursor, stream->bytes_left, &consumed, reserve,
                                            &walk, blocks, &stream->pending_marker, ss_, se_, al_, tables_[0],
                                            lookups ? slotAcFast(acSlot) : nullptr, in_.state, &status)
                      : decodeBlocksAcRefine(stream->cursor, stream->bytes_left, &consumed, reserve,
                                             &walk, blocks, &stream->pending_marker, ss_, se_, al_, tables_[0],
                                             lookups ? slotAcRefine(acSlot) : nullptr, in_.state, &status);
            streamAdvance(stream, consumed);
            bx += done;
            mcu = walk.group;
            masks = walk.masks;
            hx = walk.index;
            if (status == PRIMITIVE_STATUS_OK && done > 0) {
              // Only the last block of the run can end a restart interval.
              const int32_t restart = restartBoundary(index + done - 1, total);
              if (restart != 0) return restart;
              --bx;  // the loop's step
              continue;
            }
            // Block bx failed as a block decoded alone would have: it goes
            // on below as one, with nothing more decoded.
            if (status != PRIMITIVE_STATUS_OK) blockFailed();
          }
        }
        // Blocks a first pass will pass inside its end-of-band run are not
        // touched: they are not asked for.
        if (hx == 0 && bx + kPrefetchMcus * h < across &&
            !(firstAc && in_.state->eob_run >= (kPrefetchMcus + 1) * h)) {
          prefetchBlocks(mcu + kPrefetchMcus * perMcu, h);
        }
        if (firstAc && in_.state->eob_run > 0) {
          // Inside an end-of-band run a first pass codes nothing in the block.
          --in_.state->eob_run;
        } else if (!in_.stopped) {
          reachMcus(buffer, static_cast<int64_t>(row) * perRow + bx / h + 1);
          decodeBlock(0, mcu + hx, masks + hx);
        }
        if (++hx == h) {
          hx = 0;
          mcu += perMcu;
          masks += perMcu;
        }
        const int32_t status = restartBoundary(static_cast<int64_t>(by) * across + bx, total);
        if (status != 0) return status;
        if (in_.finished) break;
      }
    }
    decoded_ = static_cast<int64_t>(row + 1) * perRow;
  }
  return 0;
}

// The MCUs from `at` up to `end` (raster index) and the end of its row, the
// scan decoded up to them first: those the scan has made final. None when fewer
// than two are ahead, or the next one was never reached by a scan (it goes
// alone, read as zero from elsewhere).
int32_t PROGRESSIVE_SOURCE::decodeRun(const MCU_POSITION& at, int64_t end, MCU_RUN* run) {
  const int64_t index = static_cast<int64_t>(at.row) * perRow_ + at.column;
  const int64_t last = std::min<int64_t>(end, index + (perRow_ - at.column)) - 1;
  if (last <= index) return 0;
  const int32_t status = decodeThrough(last);
  const int64_t count = std::min({last + 1, ready(), buffer_->written_mcus}) - index;
  if (count <= 0) return status;
  *run = {mcuBlocks(buffer_, at.column, at.row), buffer_->blocks_per_mcu, static_cast<int32_t>(count),
          static_cast<int32_t>(count)};
  return status;
}

// The scan decoded up to MCU `target`: every MCU is decoded, whatever the
// walk shows.
int32_t PROGRESSIVE_SOURCE::passTo(MCU_POSITION* at, bool, const MCU_POSITION& target) {
  if (mcuBefore(target, *at)) return RMX_STATUS_INTERNAL_ERROR;
  const int32_t status = decodeThrough(static_cast<int64_t>(target.row) * perRow_ + target.column - 1);
  if (status != 0) return status;
  *at = target;
  return 0;
}
