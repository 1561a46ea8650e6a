// Symbol counters for the dry pass of a progressive scan, and the optimal table
// builder of T.81 Annex K.2.
#include "primitives/huffman_statistics.h"

#include <cstring>

#include "primitives/huffman_ac_band.h"

namespace {

constexpr uint32_t kZrlSymbol = 0xF0;

inline void bump(HUFF_SYMBOL_COUNTS* counts, uint32_t symbol) {
  int32_t& c = counts->count[symbol & 0xFFu];
  c = static_cast<int32_t>(static_cast<uint32_t>(c) + 1u);
}

inline uint32_t bitLength(uint32_t magnitude) {
  return magnitude == 0 ? 0u : 32u - static_cast<uint32_t>(__builtin_clz(magnitude));
}

// A pending run of n blocks is coded as EOBr, r = floor(log2 n).
inline void countEobRun(HUFF_SYMBOL_COUNTS* counts, HUFF_ENCODER_STATE* state) {
  if (state->eob_run <= 0) return;
  const uint32_t r = 31u - static_cast<uint32_t>(__builtin_clz(static_cast<uint32_t>(state->eob_run)));
  bump(counts, r << 4);
  state->eob_run = 0;
}

PRIMITIVE_STATUS checkAc(const COEF_BLOCK* block, int32_t ss, int32_t se, int32_t al) {
  if (block == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  if (ss < 1 || ss > 63 || se < ss || se > 63 || al < 0 || al > 13) {
    return PRIMITIVE_STATUS_BAD_ARGUMENT;
  }
  return PRIMITIVE_STATUS_OK;
}

}  // namespace

PRIMITIVE_STATUS gatherDcStatistics(const COEF_BLOCK* block, HUFF_SYMBOL_COUNTS* counts,
                                    int16_t* dc_predictor, int32_t al) {
  if (block == nullptr || counts == nullptr || dc_predictor == nullptr) {
    return PRIMITIVE_STATUS_NULL_POINTER;
  }
  if (al < 0 || al > 13) return PRIMITIVE_STATUS_BAD_ARGUMENT;
  const int32_t v = static_cast<int32_t>(block->v[0]) >> al;
  const int32_t diff = v - *dc_predictor;
  *dc_predictor = static_cast<int16_t>(v);
  const uint32_t cat =
      bitLength(diff < 0 ? 0u - static_cast<uint32_t>(diff) : static_cast<uint32_t>(diff));
  if (cat > 11) return PRIMITIVE_STATUS_CODING_ERROR;
  bump(counts, cat);
  return PRIMITIVE_STATUS_OK;
}

PRIMITIVE_STATUS gatherAcFirstStatistics(const COEF_BLOCK* block, HUFF_SYMBOL_COUNTS* counts,
                                         int32_t ss, int32_t se, int32_t al,
                                         HUFF_ENCODER_STATE* state, int32_t flush) {
  if (counts == nullptr || state == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  if (flush != 0) {
    countEobRun(counts, state);
    clearHuffEncoderState(state);
    return PRIMITIVE_STATUS_OK;
  }
  const PRIMITIVE_STATUS status = checkAc(block, ss, se, al);
  if (status != PRIMITIVE_STATUS_OK) return status;

  uint64_t nonzero = huffband::loadAcFirstBand(block, ss, se, al);
  int32_t prev = ss - 1;
  while (nonzero != 0) {
    const int32_t k = __builtin_ctzll(nonzero);
    nonzero &= nonzero - 1;
    int32_t run = k - prev - 1;
    prev = k;
    countEobRun(counts, state);
    for (; run > 15; run -= 16) bump(counts, kZrlSymbol);
    // The counter's bound is one below the coder's (which accepts category 11).
    const uint32_t cat = bitLength(huffband::pointTransform(block->v[kZigzagBytes[k]], al));
    if (cat > 10) return PRIMITIVE_STATUS_CODING_ERROR;
    bump(counts, static_cast<uint32_t>(run) * 16 + cat);
  }
  if (prev < se) {
    if (++state->eob_run == kHuffMaxEobRun) countEobRun(counts, state);
  }
  return PRIMITIVE_STATUS_OK;
}

void gatherAcRefineStatisticsKernel(const COEF_BLOCK* block, HUFF_SYMBOL_COUNTS* counts,
                                    int32_t ss, int32_t se, int32_t al, HUFF_ENCODER_STATE* state) {
  // Counting needs no coefficient order beyond the masks: before each newly
  // significant coefficient the zeros since the previous one give
  // floor(zeros / 16) ZRLs and a run of zeros % 16 (wherever the coder emits the
  // ZRLs, at that coefficient or at an earlier significant one, their number is
  // the same); past the last one every position joins the end-of-band run, the
  // earlier-significant ones with a correction bit each.
  huffband::AC_BAND band;
  huffband::loadAcBand(block, ss, se, al, &band);
  const uint64_t zeros = huffband::bandMask(ss, se) & ~band.nonzero;
  uint64_t ones = band.ones;
  int32_t prev = ss - 1;
  while (ones != 0) {
    const int32_t k = __builtin_ctzll(ones);
    ones &= ones - 1;
    // Zeros strictly between prev and k.
    const uint64_t between = zeros & (huffband::bandMask(prev + 1, 63) & ((uint64_t{1} << k) - 1));
    int32_t run = huffband::countBits(between);
    countEobRun(counts, state);
    state->correction_count = 0;
    for (; run > 15; run -= 16) bump(counts, kZrlSymbol);
    bump(counts, static_cast<uint32_t>(run) * 16 + 1);
    prev = k;
  }
  if (prev < se) {
    const uint64_t tail = huffband::bandMask(prev + 1, se);
    ++state->eob_run;
    state->correction_count += huffband::countBits(tail & band.nonzero);
    if (state->correction_count > kHuffCorrectionBitLimit || state->eob_run == kHuffMaxEobRun) {
      countEobRun(counts, state);
      state->correction_count = 0;
    }
  }
}

PRIMITIVE_STATUS gatherAcRefineStatistics(const COEF_BLOCK* block, HUFF_SYMBOL_COUNTS* counts,
                                          int32_t ss, int32_t se, int32_t al,
                                          HUFF_ENCODER_STATE* state, int32_t flush) {
  if (counts == nullptr || state == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  if (flush != 0) return flushAcRefineStatistics(counts, state);
  const PRIMITIVE_STATUS status = checkAc(block, ss, se, al);
  if (status != PRIMITIVE_STATUS_OK) return status;
  gatherAcRefineStatisticsKernel(block, counts, ss, se, al, state);
  return PRIMITIVE_STATUS_OK;
}

PRIMITIVE_STATUS flushAcRefineStatistics(HUFF_SYMBOL_COUNTS* counts, HUFF_ENCODER_STATE* state) {
  if (counts == nullptr || state == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  countEobRun(counts, state);
  clearHuffEncoderState(state);
  return PRIMITIVE_STATUS_OK;
}

PRIMITIVE_STATUS buildOptimalHuffTable(const HUFF_SYMBOL_COUNTS* counts, uint8_t* bits,
                                       uint8_t* huffval) {
  if (counts == nullptr || bits == nullptr || huffval == nullptr) {
    return PRIMITIVE_STATUS_NULL_POINTER;
  }
  // K.2, figure K.1. Symbol 256 is reserved with frequency 1 so that no real code
  // is all ones. Frequencies are 64-bit so that merged sums cannot overflow.
  constexpr int kSymbols = 257;
  constexpr int64_t kBound = 1000000000;
  int64_t freq[kSymbols];
  int32_t codeSize[kSymbols];
  int32_t others[kSymbols];
  // The symbols with a frequency, in symbol order: the searches below look at
  // these alone (a scan uses a few dozen of the 257), which picks what a search
  // over all symbols would, as those without a frequency are never picked.
  int32_t present[kSymbols];
  int32_t presentCount = 0;
  for (int i = 0; i < kSymbols; ++i) {
    freq[i] = i < 256 ? counts->count[i] : 1;
    codeSize[i] = 0;
    others[i] = -1;
    if (freq[i] != 0) present[presentCount++] = i;
  }
  int32_t used[kSymbols];  // the symbols given a code, in symbol order
  const int32_t usedCount = presentCount;
  std::memcpy(used, present, sizeof(int32_t) * static_cast<size_t>(presentCount));

  for (;;) {
    // The least frequent symbol, the largest symbol number among equals; then
    // the next one. Frequencies above the bound are never merged.
    int c1 = -1;
    int64_t v = kBound;
    for (int k = 0; k < presentCount; ++k) {
      const int i = present[k];
      if (freq[i] <= v) {
        v = freq[i];
        c1 = i;
      }
    }
    int c2 = -1;
    int at2 = -1;
    v = kBound;
    for (int k = 0; k < presentCount; ++k) {
      const int i = present[k];
      if (freq[i] <= v && i != c1) {
        v = freq[i];
        c2 = i;
        at2 = k;
      }
    }
    if (c2 < 0) break;
    freq[c1] += freq[c2];
    freq[c2] = 0;
    // c2 has no frequency left: it leaves the searches, the order kept.
    for (int k = at2; k + 1 < presentCount; ++k) present[k] = present[k + 1];
    --presentCount;
    ++codeSize[c1];
    while (others[c1] >= 0) {
      c1 = others[c1];
      ++codeSize[c1];
    }
    others[c1] = c2;
    ++codeSize[c2];
    while (others[c2] >= 0) {
      c2 = others[c2];
      ++codeSize[c2];
    }
  }

  // Tally the code lengths; a length beyond the tally is refused before indexing.
  int32_t tally[33] = {};
  for (int k = 0; k < usedCount; ++k) {
    const int32_t size = codeSize[used[k]];
    if (size > 32) return PRIMITIVE_STATUS_BAD_HUFFMAN_TABLE;
    if (size > 0) ++tally[size];
  }

  // Figure K.3: limit the lengths to 16.
  for (int i = 32; i > 16; --i) {
    while (tally[i] > 0) {
      int j = i - 2;
      while (j > 0 && tally[j] == 0) --j;
      tally[i] -= 2;
      tally[i - 1] += 1;
      tally[j + 1] += 2;
      tally[j] -= 1;
    }
  }
  // Drop the reserved code from the longest length that has codes; with no code
  // at all (every count 0) there is nothing to drop.
  int longest = 16;
  while (longest > 0 && tally[longest] == 0) --longest;
  if (longest > 0) --tally[longest];

  for (int l = 1; l <= 16; ++l) bits[l - 1] = static_cast<uint8_t>(tally[l]);
  // Figure K.4: symbols by code size (before limiting), then by symbol number:
  // a counting sort of the coded symbols, which come in symbol order.
  int32_t start[34] = {};
  for (int k = 0; k < usedCount; ++k) {
    if (used[k] < 256 && codeSize[used[k]] > 0) ++start[codeSize[used[k]] + 1];
  }
  for (int size = 1; size <= 33; ++size) start[size] += start[size - 1];
  for (int k = 0; k < usedCount; ++k) {
    const int i = used[k];
    if (i < 256 && codeSize[i] > 0) huffval[start[codeSize[i]]++] = static_cast<uint8_t>(i);
  }
  return PRIMITIVE_STATUS_OK;
}
