#include "encoder/scan/progressive_scan_encoder.h"

#include <xmmintrin.h>

#include "codec/byte_stream.h"
#include "codec/coefficient_buffer.h"
#include "encoder/scan/sequential_sink.h"
#include "primitives/huffman_encode.h"
#include "primitives/huffman_encode_progressive.h"
#include "primitives/primitive_status.h"

namespace {

// The largest Al the block coders take.
constexpr int32_t kMaxCodedAl = 13;

bool isDcScan(const SCAN_RECORD* scan) { return scan->spectral_start == 0 && scan->spectral_end == 0; }
bool isFirstScan(const SCAN_RECORD* scan) { return scan->approx_high == 0; }
// T.81 G.1.1.1.1: an AC band lies inside 1..63; Al as the coders take it.
bool validAcBand(const SCAN_RECORD* scan) {
  const int32_t ss = scan->spectral_start;
  const int32_t se = scan->spectral_end;
  const int32_t al = scan->approx_low;
  return ss >= 1 && ss <= se && se <= 63 && al >= 0 && al <= kMaxCodedAl;
}

HUFF_ENCODER_STATE* encoderState(BYTE_STREAM* stream) {
  return static_cast<HUFF_ENCODER_STATE*>(stream->coder_state);
}

// Whether the buffer holds the scan's components.
bool scanFitsBuffer(const IMAGE_COEF_BUFFER* buffer, const SCAN_RECORD* scan) {
  const int32_t ns = scan->scan_component_count;
  if (buffer == nullptr || ns < 1 || ns > kMaxScanComponents) return false;
  for (int32_t j = 0; j < ns; ++j) {
    const int32_t k = scan->scan_components[j].frame_component_index;
    if (k < 0 || k >= buffer->component_count) return false;
  }
  return true;
}

// How many MCUs ahead of the block being coded its successors are fetched.
constexpr int32_t kPrefetchMcus = 4;

inline void prefetchBlock(const COEF_BLOCK* block) {
  _mm_prefetch(reinterpret_cast<const char*>(block), _MM_HINT_T0);
  _mm_prefetch(reinterpret_cast<const char*>(block) + 64, _MM_HINT_T0);
}

// Calls visit(scan component, block index, block) for every block of the scan
// in coding order, the index counting blocks in the buffer's order; the first
// non-zero result ends the walk and is returned. With kFetchBlocks the blocks of
// a one-component walk, an MCU apart in the buffer, are fetched a few MCUs ahead
// of their visit.
template <bool kFetchBlocks, typename Visit>
int32_t forEachScanBlock(const IMAGE_COEF_BUFFER* buffer, const SCAN_RECORD* scan, Visit visit) {
  const int32_t ns = scan->scan_component_count;
  const int64_t perMcu = buffer->blocks_per_mcu;
  const int32_t mcusAcross = buffer->mcus_per_row;
  if (ns == 1) {
    // T.81 A.2.2: the component's blocks inside the image, row by row.
    const int32_t k = scan->scan_components[0].frame_component_index;
    const int32_t h = buffer->component_h[k];
    const int32_t v = buffer->component_v[k];
    const int32_t across = buffer->component_blocks_across[k];
    const int32_t down = buffer->component_blocks_down[k];
    for (int32_t by = 0; by < down; ++by) {
      const int32_t inMcu = buffer->component_offset[k] + (by % v) * h;
      const int64_t row = static_cast<int64_t>(by / v) * mcusAcross * perMcu + inMcu;
      const COEF_BLOCK* rowBlocks = mcuBlocks(buffer, 0, by / v) + inMcu;
      // The row's blocks, h in each MCU it crosses, no division per block.
      int32_t bx = 0;
      for (int32_t c = 0; bx < across; ++c) {
        const int64_t first = row + c * perMcu;
        const COEF_BLOCK* blocks = rowBlocks + c * perMcu;
        if (kFetchBlocks && c + kPrefetchMcus < mcusAcross) {
          const COEF_BLOCK* ahead = blocks + kPrefetchMcus * perMcu;
          for (int32_t i = 0; i < h; ++i) prefetchBlock(ahead + i);
        }
        for (int32_t i = 0; i < h && bx < across; ++i, ++bx) {
          const int32_t status = visit(0, first + i, blocks + i);
          if (status != 0) return status;
        }
      }
    }
    return 0;
  }
  // T.81 A.2.3: MCU by MCU, each component's blocks in raster order.
  int64_t m = 0;
  for (int32_t r = 0; r < buffer->mcu_rows; ++r) {
    const COEF_BLOCK* rowBlocks = mcuBlocks(buffer, 0, r);
    for (int32_t c = 0; c < mcusAcross; ++c, ++m) {
      for (int32_t j = 0; j < ns; ++j) {
        const int32_t k = scan->scan_components[j].frame_component_index;
        const int32_t inMcu = buffer->component_offset[k];
        const int64_t first = m * perMcu + inMcu;
        const COEF_BLOCK* blocks = rowBlocks + c * perMcu + inMcu;
        const int32_t count = buffer->component_h[k] * buffer->component_v[k];
        for (int32_t b = 0; b < count; ++b) {
          const int32_t status = visit(j, first + b, blocks + b);
          if (status != 0) return status;
        }
      }
    }
  }
  return 0;
}

// A DC scan reads coefficient 0 alone: from the compact DC values, through a
// block of which only that coefficient is set.
struct DC_BLOCK {
  COEF_BLOCK block{};
  const COEF_BLOCK* at(const int16_t* dcValues, int64_t index) {
    block.v[0] = dcValues[index];
    return &block;
  }
};

const HUFF_ENCODE_TABLE* slotTable(const HUFFMAN_TABLE_SLOT* slot) {
  return slot != nullptr ? static_cast<const HUFF_ENCODE_TABLE*>(slot->table) : nullptr;
}

// One call of a coding primitive at the stream's cursor under the room rule;
// its bytes are counted also when it fails.
template <typename Code>
[[gnu::always_inline]] inline int32_t codeIntoStream(BYTE_STREAM* stream, Code code) {
  // Far from the end of either kind of target the room rule has nothing to do.
  if (stream->bytes_left < kFileBlockRoom) {
    const int32_t room = makeBlockRoom(stream);
    if (room != RMX_STATUS_SUCCESS) return room;
  }
  int32_t produced = 0;
  const PRIMITIVE_STATUS coded = code(stream->cursor, stream->bytes_left, &produced);
  streamAdvance(stream, produced);
  return blockCodingStatus(coded, stream);
}

}  // namespace

int32_t gatherScanStatistics(JPEG_PROPERTIES* p, const SCAN_RECORD* scan, const int16_t* dcValues,
                             HUFF_SYMBOL_COUNTS counts[2], BYTE_STREAM* stream) {
  const IMAGE_COEF_BUFFER* buffer = p->coefficient_buffer;
  if (!scanFitsBuffer(buffer, scan) || counts == nullptr || dcValues == nullptr) return RMX_STATUS_INTERNAL_ERROR;
  if (isDcScan(scan) && !isFirstScan(scan)) return RMX_STATUS_SUCCESS;
  const int32_t al = scan->approx_low;
  if (isDcScan(scan)) {
    int16_t predictors[kMaxScanComponents] = {};
    HUFF_SYMBOL_COUNTS* table[kMaxScanComponents];
    for (int32_t j = 0; j < scan->scan_component_count; ++j) {
      table[j] = &counts[progressiveTableId(scan->scan_components[j].frame_component_index)];
    }
    DC_BLOCK dc;
    return forEachScanBlock<false>(buffer, scan, [&](int32_t j, int64_t index, const COEF_BLOCK*) {
      return publicStatusOf(gatherDcStatistics(dc.at(dcValues, index), table[j], &predictors[j], al),
                            PRIMITIVE_WORK::ENTROPY_CODING);
    });
  }
  HUFF_SYMBOL_COUNTS* table = &counts[progressiveTableId(scan->scan_components[0].frame_component_index)];
  HUFF_ENCODER_STATE* state = encoderState(stream);
  const int32_t ss = scan->spectral_start;
  const int32_t se = scan->spectral_end;
  if (!validAcBand(scan)) return RMX_STATUS_INTERNAL_ERROR;
  const auto count = isFirstScan(scan) ? gatherAcFirstStatistics : gatherAcRefineStatistics;
  int32_t status;
  if (isFirstScan(scan)) {
    status = forEachScanBlock<true>(buffer, scan, [&](int32_t, int64_t, const COEF_BLOCK* block) {
      return publicStatusOf(gatherAcFirstStatistics(block, table, ss, se, al, state, 0),
                            PRIMITIVE_WORK::ENTROPY_CODING);
    });
  } else {
    // Refinement counts cannot fail once the band is checked.
    status = forEachScanBlock<true>(buffer, scan, [&](int32_t, int64_t, const COEF_BLOCK* block) {
      gatherAcRefineStatisticsKernel(block, table, ss, se, al, state);
      return RMX_STATUS_SUCCESS;
    });
  }
  // The end: the pending end-of-band run is counted and the state reset.
  const PRIMITIVE_STATUS flushed = count(nullptr, table, ss, se, al, state, 1);
  if (status != RMX_STATUS_SUCCESS) return status;
  return publicStatusOf(flushed, PRIMITIVE_WORK::ENTROPY_CODING);
}

int32_t deriveHuffmanTable(const HUFF_SYMBOL_COUNTS* counts, uint8_t bits[16], uint8_t huffval[256]) {
  return publicStatusOf(buildOptimalHuffTable(counts, bits, huffval), PRIMITIVE_WORK::ENTROPY_CODING);
}

int32_t encodeProgressiveScan(JPEG_PROPERTIES* p, SCAN_RECORD* scan, const int16_t* dcValues, BYTE_STREAM* stream) {
  const IMAGE_COEF_BUFFER* buffer = p->coefficient_buffer;
  if (!scanFitsBuffer(buffer, scan) || dcValues == nullptr) return RMX_STATUS_INTERNAL_ERROR;
  const int32_t ns = scan->scan_component_count;
  const bool dc = isDcScan(scan);
  const bool first = isFirstScan(scan);
  const int32_t ss = scan->spectral_start;
  const int32_t se = scan->spectral_end;
  const int32_t al = scan->approx_low;
  HUFF_ENCODER_STATE* state = encoderState(stream);

  if (!dc && !validAcBand(scan)) return RMX_STATUS_INTERNAL_ERROR;
  const HUFF_ENCODE_TABLE* tables[kMaxScanComponents];
  int16_t predictors[kMaxScanComponents] = {};
  for (int32_t j = 0; j < ns; ++j) {
    SCAN_COMPONENT& c = scan->scan_components[j];
    const int32_t id = progressiveTableId(c.frame_component_index);
    c.dc_table_slot = p->dc_huffman_table_by_id[id];
    c.ac_table_slot = p->ac_huffman_table_by_id[id];
    tables[j] = slotTable(dc ? c.dc_table_slot : c.ac_table_slot);
    // A DC refinement writes raw bits and needs no table.
    if (tables[j] == nullptr && !(dc && !first)) return RMX_STATUS_INTERNAL_ERROR;
    scan->dc_predictors[j] = 0;
  }

  int32_t status;
  DC_BLOCK dcBlock;
  if (dc && first) {
    status = forEachScanBlock<false>(buffer, scan, [&](int32_t j, int64_t index, const COEF_BLOCK*) {
      const COEF_BLOCK* block = dcBlock.at(dcValues, index);
      return codeIntoStream(stream, [&](uint8_t* out, int32_t room, int32_t* produced) {
        return encodeBlockDcFirst(block, out, room, produced, &predictors[j], al, tables[j], state, 0);
      });
    });
  } else if (dc) {
    status = forEachScanBlock<false>(buffer, scan, [&](int32_t, int64_t index, const COEF_BLOCK*) {
      const COEF_BLOCK* block = dcBlock.at(dcValues, index);
      return codeIntoStream(stream, [&](uint8_t* out, int32_t room, int32_t* produced) {
        return encodeBlockDcRefine(block, out, room, produced, al, state, 0);
      });
    });
  } else {
    // The band and the table were checked once for the scan: the unchecked coders.
    const auto code = first ? encodeBlockAcFirstKernel : encodeBlockAcRefineKernel;
    status = forEachScanBlock<true>(buffer, scan, [&](int32_t, int64_t, const COEF_BLOCK* block) {
      return codeIntoStream(stream, [&](uint8_t* out, int32_t room, int32_t* produced) {
        return code(block, out, room, produced, ss, se, al, tables[0], state);
      });
    });
  }
  for (int32_t j = 0; j < ns; ++j) scan->dc_predictors[j] = predictors[j];
  if (status != RMX_STATUS_SUCCESS) return status;

  // The end of the scan: pending run and correction bits coded, the last byte
  // completed with 1-bits, the state reset.
  return codeIntoStream(stream, [&](uint8_t* out, int32_t room, int32_t* produced) {
    if (dc) return encodeBlockDcFirst(nullptr, out, room, produced, nullptr, al, nullptr, state, 1);
    const auto code = first ? encodeBlockAcFirst : encodeBlockAcRefine;
    return code(nullptr, out, room, produced, ss, se, al, tables[0], state, 1);
  });
}
