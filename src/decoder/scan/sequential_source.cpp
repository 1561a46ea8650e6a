#include "decoder/scan/sequential_source.h"

#include "codec/byte_stream.h"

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

}  // namespace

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
