// Progressive AC block coders: first pass and successive-approximation refinement.
#include "primitives/huffman_encode_progressive.h"

#include "primitives/huffman_ac_band.h"
#include "primitives/huffman_bit_sink.h"

using huffsink::lowMask;
using huffsink::SINK;

namespace {

constexpr uint32_t kZrlSymbol = 0xF0;

// Appends the code of a symbol followed by n extra bits (n <= 16).
inline PRIMITIVE_STATUS putSymbol(SINK& s, const HUFF_ENCODE_TABLE* table, uint32_t symbol,
                                  uint32_t extra, int32_t n) {
  const uint32_t e = table->entry[symbol];
  const int32_t len = static_cast<int32_t>(huffCodeLength(e));
  if (len == 0) return PRIMITIVE_STATUS_BAD_HUFFMAN_TABLE;
  const uint64_t bits = (static_cast<uint64_t>(huffCode(e)) << n) | (extra & lowMask(n));
  return s.put(bits, len + n) ? PRIMITIVE_STATUS_OK : PRIMITIVE_STATUS_END_OF_BUFFER;
}

// Appends buffered correction bits, one per byte, up to 32 at a time.
inline bool putCorrectionBits(SINK& s, const uint8_t* bits, int32_t n) {
  while (n > 0) {
    const int32_t chunk = n < 32 ? n : 32;
    uint64_t v = 0;
    for (int32_t i = 0; i < chunk; ++i) v = (v << 1) | (bits[i] & 1u);
    if (!s.put(v, chunk)) return false;
    bits += chunk;
    n -= chunk;
  }
  return true;
}

// Codes the pending end-of-band run as EOBr (symbol r * 16, r = floor(log2 run))
// with the low r bits of the run (T.81 G.1.2.2), then the correction bits
// buffered for it (G.1.2.3).
PRIMITIVE_STATUS codeEobRun(SINK& s, const HUFF_ENCODE_TABLE* table, HUFF_ENCODER_STATE* st) {
  const uint32_t run = static_cast<uint32_t>(st->eob_run);
  const int32_t r = 31 - __builtin_clz(run);
  const PRIMITIVE_STATUS status = putSymbol(s, table, (static_cast<uint32_t>(r) << 4) & 0xFFu,
                                            run, r);
  if (status != PRIMITIVE_STATUS_OK) return status;
  st->eob_run = 0;
  if (st->correction_count > 0) {
    if (!putCorrectionBits(s, st->correction_bits, st->correction_count)) {
      return PRIMITIVE_STATUS_END_OF_BUFFER;
    }
    st->correction_count = 0;
  }
  return PRIMITIVE_STATUS_OK;
}

// Most symbols find no run pending: that test stays inline.
inline PRIMITIVE_STATUS emitEobRun(SINK& s, const HUFF_ENCODE_TABLE* table, HUFF_ENCODER_STATE* st) {
  return st->eob_run <= 0 ? PRIMITIVE_STATUS_OK : codeEobRun(s, table, st);
}

inline PRIMITIVE_STATUS finish(const SINK& s, int32_t* position, HUFF_ENCODER_STATE* st,
                               PRIMITIVE_STATUS status) {
  s.store(position, st);
  return status;
}

PRIMITIVE_STATUS checkArguments(const COEF_BLOCK* block, int32_t ss, int32_t se, int32_t al) {
  if (block == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  if (ss < 1 || ss > 63 || se < ss || se > 63 || al < 0 || al > 13) {
    return PRIMITIVE_STATUS_BAD_ARGUMENT;
  }
  return PRIMITIVE_STATUS_OK;
}

}  // namespace

PRIMITIVE_STATUS encodeBlockAcFirstKernel(const COEF_BLOCK* block, uint8_t* output, int32_t room,
                                          int32_t* position, int32_t ss, int32_t se, int32_t al,
                                          const HUFF_ENCODE_TABLE* ac_table,
                                          HUFF_ENCODER_STATE* state) {
  uint64_t nonzero = huffband::loadAcFirstBand(block, ss, se, al);
  SINK s;
  s.load(output, room, *position, state);

  int32_t prev = ss - 1;
  while (nonzero != 0) {
    const int32_t k = __builtin_ctzll(nonzero);
    nonzero &= nonzero - 1;
    int32_t run = k - prev - 1;
    prev = k;
    PRIMITIVE_STATUS status = emitEobRun(s, ac_table, state);
    if (status != PRIMITIVE_STATUS_OK) return finish(s, position, state, status);
    while (run > 15) {
      status = putSymbol(s, ac_table, kZrlSymbol, 0, 0);
      if (status != PRIMITIVE_STATUS_OK) return finish(s, position, state, status);
      run -= 16;
    }
    const int32_t v = block->v[kZigzagBytes[k]];
    const uint32_t a = huffband::pointTransform(v, al);
    const int32_t cat = 32 - __builtin_clz(a);
    if (cat > 11) return finish(s, position, state, PRIMITIVE_STATUS_CODING_ERROR);
    // The magnitude bits: a for a positive coefficient, NOT a for a negative one.
    const uint32_t bits = v < 0 ? ~a : a;
    status = putSymbol(s, ac_table, static_cast<uint32_t>(run * 16 + cat), bits, cat);
    if (status != PRIMITIVE_STATUS_OK) return finish(s, position, state, status);
  }
  if (prev < se) {  // the band ended in zeros
    if (++state->eob_run == kHuffMaxEobRun) {
      return finish(s, position, state, emitEobRun(s, ac_table, state));
    }
  }
  return finish(s, position, state, PRIMITIVE_STATUS_OK);
}

PRIMITIVE_STATUS encodeBlockAcRefineKernel(const COEF_BLOCK* block, uint8_t* output, int32_t room,
                                           int32_t* position, int32_t ss, int32_t se, int32_t al,
                                           const HUFF_ENCODE_TABLE* ac_table,
                                           HUFF_ENCODER_STATE* state) {
  huffband::AC_REFINE_BAND band;
  huffband::loadAcRefineBand(block, ss, se, al, &band);
  // Coefficients significant before this scan: one correction bit each.
  const uint64_t earlier = band.nonzero & ~band.ones;
  SINK s;
  s.load(output, room, *position, state);

  // The last newly non-zero position: past it, runs of zeros never need ZRL since
  // they are absorbed by the end-of-band run.
  const int32_t end = band.ones == 0 ? -1 : 63 - __builtin_clzll(band.ones);
  // This block's correction bits follow those already buffered for the pending run.
  uint8_t* blockBits = state->correction_bits + state->correction_count;
  int32_t blockCount = 0;
  int32_t run = 0;
  int32_t prev = ss - 1;
  uint64_t nonzero = band.nonzero;
  PRIMITIVE_STATUS status;
  while (nonzero != 0) {
    const int32_t k = __builtin_ctzll(nonzero);
    nonzero &= nonzero - 1;
    run += k - prev - 1;
    prev = k;
    while (run > 15 && k <= end) {
      status = emitEobRun(s, ac_table, state);
      if (status == PRIMITIVE_STATUS_OK) status = putSymbol(s, ac_table, kZrlSymbol, 0, 0);
      if (status != PRIMITIVE_STATUS_OK) return finish(s, position, state, status);
      run -= 16;
      if (!putCorrectionBits(s, blockBits, blockCount)) {
        return finish(s, position, state, PRIMITIVE_STATUS_END_OF_BUFFER);
      }
      blockBits = state->correction_bits + state->correction_count;
      blockCount = 0;
    }
    if ((earlier >> k) & 1u) {  // already non-zero: one correction bit
      blockBits[blockCount++] = static_cast<uint8_t>((band.odd >> k) & 1u);
      continue;
    }
    // Newly non-zero: run/size symbol with size 1, then the sign (1 positive).
    status = emitEobRun(s, ac_table, state);
    if (status == PRIMITIVE_STATUS_OK) {
      const uint32_t sign = block->v[kZigzagBytes[k]] < 0 ? 0u : 1u;
      status = putSymbol(s, ac_table, static_cast<uint32_t>(run * 16 + 1), sign, 1);
    }
    if (status != PRIMITIVE_STATUS_OK) return finish(s, position, state, status);
    if (!putCorrectionBits(s, blockBits, blockCount)) {
      return finish(s, position, state, PRIMITIVE_STATUS_END_OF_BUFFER);
    }
    blockBits = state->correction_bits + state->correction_count;
    blockCount = 0;
    run = 0;
  }
  run += se - prev;
  if (run > 0 || blockCount > 0) {
    ++state->eob_run;
    state->correction_count += blockCount;
    if (state->correction_count > kHuffCorrectionBitLimit || state->eob_run == kHuffMaxEobRun) {
      return finish(s, position, state, emitEobRun(s, ac_table, state));
    }
  }
  return finish(s, position, state, PRIMITIVE_STATUS_OK);
}

PRIMITIVE_STATUS flushAcScan(uint8_t* output, int32_t room, int32_t* position,
                             const HUFF_ENCODE_TABLE* ac_table, HUFF_ENCODER_STATE* state) {
  SINK s;
  s.load(output, room, *position, state);
  PRIMITIVE_STATUS status = emitEobRun(s, ac_table, state);
  // Complete the last byte with 1-bits (T.81 F.1.2.3), then write every byte.
  const int32_t pad = (8 - (s.count & 7)) & 7;
  if (pad != 0) {
    if (!s.put(lowMask(pad), pad) && status == PRIMITIVE_STATUS_OK) {
      status = PRIMITIVE_STATUS_END_OF_BUFFER;
    }
  }
  if (!s.drain() && status == PRIMITIVE_STATUS_OK) status = PRIMITIVE_STATUS_END_OF_BUFFER;
  *position = static_cast<int32_t>(s.pos);
  clearHuffEncoderState(state);
  return status;
}

// Both AC entries test their arguments in one order: output, room, the other
// pointers, then (unless flushing) the block and the scan parameters.
template <typename KERNEL>
static PRIMITIVE_STATUS encodeAcEntry(const COEF_BLOCK* block, uint8_t* output, int32_t room,
                                      int32_t* position, int32_t ss, int32_t se, int32_t al,
                                      const HUFF_ENCODE_TABLE* ac_table, HUFF_ENCODER_STATE* state,
                                      int32_t flush, KERNEL kernel) {
  if (output == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  if (room <= 0) return PRIMITIVE_STATUS_BAD_SIZE;
  if (position == nullptr || ac_table == nullptr || state == nullptr) {
    return PRIMITIVE_STATUS_NULL_POINTER;
  }
  if (flush != 0) return flushAcScan(output, room, position, ac_table, state);
  const PRIMITIVE_STATUS status = checkArguments(block, ss, se, al);
  if (status != PRIMITIVE_STATUS_OK) return status;
  return kernel(block, output, room, position, ss, se, al, ac_table, state);
}

PRIMITIVE_STATUS encodeBlockAcFirst(const COEF_BLOCK* block, uint8_t* output, int32_t room,
                                    int32_t* position, int32_t ss, int32_t se, int32_t al,
                                    const HUFF_ENCODE_TABLE* ac_table, HUFF_ENCODER_STATE* state,
                                    int32_t flush) {
  return encodeAcEntry(block, output, room, position, ss, se, al, ac_table, state, flush,
                       encodeBlockAcFirstKernel);
}

PRIMITIVE_STATUS encodeBlockAcRefine(const COEF_BLOCK* block, uint8_t* output, int32_t room,
                                     int32_t* position, int32_t ss, int32_t se, int32_t al,
                                     const HUFF_ENCODE_TABLE* ac_table, HUFF_ENCODER_STATE* state,
                                     int32_t flush) {
  return encodeAcEntry(block, output, room, position, ss, se, al, ac_table, state, flush,
                       encodeBlockAcRefineKernel);
}
