// Sequential and DC block decoding: a fast kernel over a 64-bit window for the
// bulk of the data and an exact byte-at-a-time path for everything unusual.
#include "primitives/huffman_block_decoder.h"
#include "primitives/huffman_block_kernels.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "primitives/huffman_bit_reader.h"
#include "primitives/huffman_bit_window.h"
#include "primitives/huffman_decode_table.h"
#include "primitives/zigzag.h"

namespace {

// Makes `count` bits valid on the exact path.
inline PRIMITIVE_STATUS needBits(const uint8_t* input, int32_t length, int32_t* position,
                                 int32_t* pending_marker, int32_t count,
                                 HUFF_DECODER_STATE* state) {
  if (state->bit_count >= count) return PRIMITIVE_STATUS_OK;
  return refillBitBuffer(input, length, position, pending_marker, count, state);
}

inline int16_t wrapAdd16(int16_t a, int32_t b) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(a) +
                                                    static_cast<uint32_t>(b)));
}

// The zig-zag order (T.81 figure A.6) walked diagonal by diagonal.
constexpr std::array<uint8_t, 64> makeZigzag() {
  std::array<uint8_t, 64> order{};
  int32_t p = 0;
  for (int32_t d = 0; d < 15; ++d) {
    const int32_t low = d < 8 ? 0 : d - 7;
    const int32_t high = d < 8 ? d : 7;
    for (int32_t i = 0; i <= high - low; ++i) {
      const int32_t row = d % 2 == 0 ? high - i : low + i;  // even diagonals run upward
      order[static_cast<size_t>(p++)] = static_cast<uint8_t>(8 * row + d - row);
    }
  }
  return order;
}

// Natural index of the position just before k, for k after a combined-lookup
// step: k - 1 for k = 1..64; a guard (63) for the steps that overshoot 64 by
// up to 15 positions; and for an end of block, whose step is
// kAcFastEndOfBlockStep from a k of 1..63, the position k itself, which no
// coefficient has reached yet, so storing the entry's 0 there changes nothing.
constexpr int32_t kZigzagBeforeStepSize = kAcFastEndOfBlockStep + 64;
constexpr std::array<uint8_t, kZigzagBeforeStepSize> makeZigzagBeforeStep() {
  const std::array<uint8_t, 64> order = makeZigzag();
  std::array<uint8_t, kZigzagBeforeStepSize> table{};
  for (int32_t k = 0; k < kZigzagBeforeStepSize; ++k) {
    if (k >= 1 && k <= 64) {
      table[static_cast<size_t>(k)] = order[static_cast<size_t>(k - 1)];
    } else if (k >= kAcFastEndOfBlockStep) {
      table[static_cast<size_t>(k)] = order[static_cast<size_t>(k - kAcFastEndOfBlockStep)];
    } else {
      table[static_cast<size_t>(k)] = 63;
    }
  }
  return table;
}
constexpr std::array<uint8_t, kZigzagBeforeStepSize> kZigzagBeforeStep = makeZigzagBeforeStep();
static_assert(kZigzagBeforeStep[1] == 0 && kZigzagBeforeStep[2] == 1 && kZigzagBeforeStep[3] == 8 &&
              kZigzagBeforeStep[4] == 16 && kZigzagBeforeStep[64] == 63 &&
              kZigzagBeforeStep[kAcFastEndOfBlockStep + 5] == 2);

// Kernel-local window over the scan data. `plain_bits` counts the bits at the
// bottom of the window that came one byte each from unstuffed input, the only
// ones that can be handed back to the input at the end.
struct FAST_WINDOW {
  uint64_t bits;
  int32_t count;
  int32_t pos;
  int32_t plain_bits;
};

// Byte-at-a-time refill when a 0xFF lies among the next 8 bytes: 0xFF 0x00 is
// a data byte 0xFF, anything else after 0xFF declines. Reaching 32 bits takes
// at most 4 data bytes, so at most the 8 bytes known to be there.
bool fastRefillStuffed(FAST_WINDOW& w, const uint8_t* input) {
  while (w.count < 32) {
    const uint32_t byte = input[w.pos];
    if (byte == 0xFF) {
      if (input[w.pos + 1] != 0x00) return false;
      w.pos += 2;
      w.plain_bits = 0;
    } else {
      w.pos += 1;
      w.plain_bits += 8;
    }
    w.bits |= static_cast<uint64_t>(byte) << (56 - w.count);
    w.count += 8;
  }
  return true;
}

// Refill for the fast kernel, called with room for a byte (at most 56 valid
// bits); leaves at least 32, enough for the longest code (16 bits) and its
// magnitude bits (15) without another test. Declines (false) when fewer than 8
// bytes are left or a marker or fill byte comes.
inline bool fastRefill(FAST_WINDOW& w, const uint8_t* input, int32_t length) {
  if (length - w.pos < 8) return false;
  const uint64_t word = loadBigEndian64(input + w.pos);
  if (!anyByteIsFF(word)) {
    // Append every whole byte that fits: 1 to 8 of them.
    const int32_t bytes = (64 - w.count) >> 3;
    const int32_t total = w.count + 8 * bytes;
    w.bits |= (word >> w.count) & (~0ull << (64 - total));
    w.pos += bytes;
    w.count = total;
    w.plain_bits = 8 * bytes;
    return true;
  }
  return fastRefillStuffed(w, input);
}

// Decodes one symbol from a window holding at least 16 bits; -1 when no code of
// up to 16 bits matches.
inline int32_t fastSymbol(FAST_WINDOW& w, const HUFF_DECODE_TABLE* table) {
  const uint32_t entry = table->lookahead[w.bits >> 56];
  if (__builtin_expect(entry != 0, 1)) {
    const int32_t size = static_cast<int32_t>(entry >> 16);
    w.bits <<= size;
    w.count -= size;
    return static_cast<int32_t>(entry & 0xFFFFu);
  }
  const uint32_t window16 = peekWindow(w.bits, 16);
  for (int32_t l = 9; l <= 16; ++l) {
    const int32_t code = static_cast<int32_t>(window16 >> (16 - l));
    if (code <= huffMaxcodeLimit(table, l)) {
      w.bits <<= l;
      w.count -= l;
      return table->symbols[(table->valptr[l] + code - table->mincode[l]) & 0xFF];
    }
  }
  return -1;
}

// One block through the fast kernel, with or without the combined AC lookup
// (`fast` null), on a window whose bits below `count` are zero. True with the
// window moved past the block and *dc_predictor updated; false (decline) with
// both as they were. Without kHandBack the window keeps every bit it holds
// (up to 64), for a next block decoded in the same run.
template <bool kCombined, bool kHandBack = true>
inline bool fastBlock(FAST_WINDOW& window, const uint8_t* input, int32_t length, COEF_BLOCK* block,
                      int16_t* dc_predictor, const HUFF_DECODE_TABLE* dc_table,
                      const HUFF_DECODE_TABLE* ac_table, const HUFF_AC_FAST_TABLE* fast,
                      const HUFF_DC_FAST_TABLE* dc_fast = nullptr) {
  constexpr bool kDecline = false;
  FAST_WINDOW w = window;
  w.plain_bits = 0;
  if (length - w.pos < 24) return kDecline;

  // Eight 16-byte stores: a memset of this size may become a slow string store.
  const __m128i zero = _mm_setzero_si128();
  for (int32_t i = 0; i < 64; i += 8) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(block->v + i), zero);
  }

  // DC (F.2.2.1): the size category, then that many magnitude bits. With 32
  // bits held a code and its magnitude bits are both there. In a run of blocks
  // the window is topped up at every block's start whenever a byte fits: a
  // block's own bits (27 on average in a q75 photograph) then seldom need a
  // refill inside it, where the point the window runs low moves from block to
  // block and the branch would be mispredicted about once a block.
  if constexpr (!kHandBack) {
    if (w.count <= 56 && !fastRefill(w, input, length)) return kDecline;
  } else {
    if (__builtin_expect(w.count < 32, 0) && !fastRefill(w, input, length)) return kDecline;
  }
  int16_t predictor = *dc_predictor;
  const int32_t dcEntry = dc_fast != nullptr ? dc_fast->entries[w.bits >> (64 - kAcFastBits)] : 0;
  int32_t symbol = 0;
  int32_t size = 0;
  if (dcEntry != 0) {
    // A short size code and its magnitude bits in one look.
    predictor = wrapAdd16(predictor, fastEntryValue(dcEntry));
    w.bits <<= dcEntry & 63;  // fastEntryUsed(dcEntry): x86 shifts take the count modulo 64
    w.count -= fastEntryUsed(dcEntry);
  } else {
    symbol = fastSymbol(w, dc_table);
    if (__builtin_expect(symbol < 0, 0)) return kDecline;
    size = symbol & 15;
    if (size != 0) {
      predictor = wrapAdd16(predictor, extendFromWindow(w.bits, size));
      w.bits <<= size;
      w.count -= size;
    }
  }
  block->v[0] = predictor;

  // AC (F.2.2.2): run/size symbols, ZRL and EOB. k is the next zig-zag
  // position to fill.
  int32_t k = 1;
  while (k <= 63) {
    // In a run of blocks the combined lookup waits for a refill only until
    // fewer than its kAcFastBits bits are data; the symbol-then-magnitude path
    // below needs 32. A single block keeps 32 throughout.
    constexpr bool kShortLookup = kCombined && !kHandBack;
    constexpr int32_t kLookupBits = kShortLookup ? kAcFastBits : 32;
    if (__builtin_expect(w.count < kLookupBits, 0) && !fastRefill(w, input, length)) return kDecline;
    if constexpr (kCombined) {
      // A short code and its magnitude bits in one look: the same coefficient,
      // position and bits consumed as the two steps below. The entry's step
      // moves k past the coefficient, or, for an end of block, by
      // kAcFastEndOfBlockStep, which ends the loop after storing 0 at the
      // still-empty position k (kZigzagBeforeStep); a run past position 63
      // stores at a guard and is declined below.
      const int32_t entry = fast->entries[w.bits >> (64 - kAcFastBits)];
      if (entry != 0) {
        w.bits <<= entry & 63;  // fastEntryUsed(entry), without its mask
        w.count -= fastEntryUsed(entry);
        k += fastEntryStep(entry);
        block->v[kZigzagBeforeStep[static_cast<size_t>(k)]] = static_cast<int16_t>(fastEntryValue(entry));
        continue;
      }
      if (kShortLookup && w.count < 32 && !fastRefill(w, input, length)) return kDecline;
    }
    symbol = fastSymbol(w, ac_table);
    if (__builtin_expect(symbol < 0, 0)) return kDecline;
    const int32_t run = symbol >> 4;
    size = symbol & 15;
    if (size == 0) {
      if (run != 15) break;       // EOB
      if (k >= 48) return kDecline;  // a ZRL that ends the block: rare, left to the exact path
      k += 16;
      continue;
    }
    k += run;
    if (__builtin_expect(k > 63, 0)) return kDecline;
    block->v[kZigzagBytes[k]] = static_cast<int16_t>(extendFromWindow(w.bits, size));
    w.bits <<= size;
    w.count -= size;
    ++k;
  }
  // A step past position 64 that is no end of block: corrupt data, left to the
  // exact path.
  if (__builtin_expect(k > 64 && k < kAcFastEndOfBlockStep, 0)) return kDecline;

  // Hand whole unstuffed bytes back so that 25 to 32 bits stay held, as the exact
  // reader would leave them. After an 8-byte refill the bytes to hand back are
  // always unstuffed ones; only right after a byte-at-a-time refill can they
  // include a stuffed byte, and then the exact path takes the block (rare).
  if (kHandBack && w.count > 32) {
    const int32_t give_back = ((w.count + 7) & ~7) - 32;
    if (give_back > w.plain_bits) return kDecline;
    w.count -= give_back;
    w.pos -= give_back >> 3;
    w.bits &= ~0ull << (64 - w.count);  // the handed-back bits leave the window
  }
  *dc_predictor = predictor;
  window = w;
  return true;
}

// The fast kernel on the reader's own state.
template <bool kCombined>
inline PRIMITIVE_STATUS fastKernel(const uint8_t* input, int32_t length, int32_t* position,
                                   COEF_BLOCK* block, int16_t* dc_predictor,
                                   int32_t* pending_marker, const HUFF_DECODE_TABLE* dc_table,
                                   const HUFF_DECODE_TABLE* ac_table,
                                   const HUFF_AC_FAST_TABLE* fast, HUFF_DECODER_STATE* state) {
  if (*pending_marker != 0) return PRIMITIVE_STATUS_RETRY_SLOW_PATH;
  FAST_WINDOW w{windowFromState(state), state->bit_count, *position, 0};
  if (!fastBlock<kCombined>(w, input, length, block, dc_predictor, dc_table, ac_table, fast)) {
    return PRIMITIVE_STATUS_RETRY_SLOW_PATH;
  }
  windowToState(w.bits, w.count, state);
  *position = w.pos;
  return PRIMITIVE_STATUS_OK;
}

}  // namespace

namespace {

// The entries of a combined lookup: for each kAcFastBits-bit window starting
// with a code the 8-bit lookahead holds (so the code read is the one it gives)
// whose magnitude bits follow within the window, fastEntry(value, step, bits
// used), the step being the zero run + 1; kDc: a DC size code (its run bits
// mean nothing there), step 0. An AC symbol of size 0 other than ZRL ends the
// block as on the exact path: step kAcFastEndOfBlockStep. Filled code by code:
// a code of length L whose magnitude bits fit spans 2^(kAcFastBits - L) entries,
// 2^(kAcFastBits - L - size) alike for each of its 2^size magnitudes.
template <bool kDc>
void buildFastEntries(const HUFF_DECODE_TABLE* table, int32_t* entries) {
  fillLookupByCode<kAcFastBits>(table, entries, 0, [](int32_t* first, int32_t length, int32_t symbol) {
    const int32_t span = 1 << (kAcFastBits - length);
    const int32_t run = kDc ? 0 : (symbol >> 4) & 15;
    const int32_t size = symbol & 15;
    if (size == 0) {
      int32_t entry = 0;
      if (kDc) entry = fastEntry(0, 0, length);  // a difference of 0
      else if (run != 15) entry = fastEntry(0, kAcFastEndOfBlockStep, length);
      fillEntryRun(first, span, entry);
    } else if (length + size > kAcFastBits) {
      fillEntryRun(first, span, 0);
    } else {
      const int32_t each = span >> size;
      for (int32_t magnitude = 0; magnitude < (1 << size); ++magnitude) {
        const int32_t value = extendMagnitude(static_cast<uint32_t>(magnitude), size);
        fillEntryRun(first + magnitude * each, each, fastEntry(value, kDc ? 0 : run + 1, length + size));
      }
    }
  });
}

}  // namespace

void buildAcFastTable(const HUFF_DECODE_TABLE* ac_table, HUFF_AC_FAST_TABLE* fast) {
  buildFastEntries<false>(ac_table, fast->entries);
}

void buildDcFastTable(const HUFF_DECODE_TABLE* dc_table, HUFF_DC_FAST_TABLE* fast) {
  buildFastEntries<true>(dc_table, fast->entries);
}

PRIMITIVE_STATUS decodeBlockBaselineFast(const uint8_t* input, int32_t length, int32_t* position,
                                         COEF_BLOCK* block, int16_t* dc_predictor,
                                         int32_t* pending_marker,
                                         const HUFF_DECODE_TABLE* dc_table,
                                         const HUFF_DECODE_TABLE* ac_table,
                                         HUFF_DECODER_STATE* state) {
  return fastKernel<false>(input, length, position, block, dc_predictor, pending_marker, dc_table,
                           ac_table, nullptr, state);
}

PRIMITIVE_STATUS decodeBlockBaselineFastCombined(const uint8_t* input, int32_t length,
                                                 int32_t* position, COEF_BLOCK* block,
                                                 int16_t* dc_predictor, int32_t* pending_marker,
                                                 const HUFF_DECODE_TABLE* dc_table,
                                                 const HUFF_DECODE_TABLE* ac_table,
                                                 const HUFF_AC_FAST_TABLE* ac_fast,
                                                 HUFF_DECODER_STATE* state) {
  return fastKernel<true>(input, length, position, block, dc_predictor, pending_marker, dc_table,
                          ac_table, ac_fast, state);
}

int32_t decodeBlocksBaselineFastCombined(const uint8_t* input, int32_t length, int32_t* position,
                                         int32_t keep_bytes, COEF_BLOCK* blocks,
                                         const HUFF_BLOCK_PLAN* plans, int32_t count,
                                         int16_t* dc_predictors, const int32_t* pending_marker,
                                         HUFF_DECODER_STATE* state) {
  if (*pending_marker != 0) return 0;
  // The window stays in registers from block to block, holding whatever bits it
  // has (a refill comes only when fewer than 32 are left). At the end, whole
  // unstuffed bytes loaded by the last block go back to the input as after a
  // single block; the state keeps the rest (the exact reader takes up to 64).
  FAST_WINDOW w{windowFromState(state), state->bit_count, *position, 0};
  int32_t done = 0;
  for (; done < count; ++done) {
    if (length - w.pos < keep_bytes) break;
    const HUFF_BLOCK_PLAN& plan = plans[done];
    if (!fastBlock<true, false>(w, input, length, blocks + done, dc_predictors + plan.predictor,
                                plan.dc, plan.ac, plan.ac_fast, plan.dc_fast)) {
      break;
    }
  }
  if (done != 0) {
    if (w.count > 32) {
      const int32_t give_back = std::min(((w.count + 7) & ~7) - 32, w.plain_bits & ~7);
      w.count -= give_back;
      w.pos -= give_back >> 3;
      w.bits &= ~0ull << (64 - w.count);
    }
    windowToState(w.bits, w.count, state);
    *position = w.pos;
  }
  return done;
}

PRIMITIVE_STATUS decodeBlockBaselineExact(const uint8_t* input, int32_t length,
                                          int32_t* position, COEF_BLOCK* block,
                                          int16_t* dc_predictor, int32_t* pending_marker,
                                          const HUFF_DECODE_TABLE* dc_table,
                                          const HUFF_DECODE_TABLE* ac_table,
                                          HUFF_DECODER_STATE* state) {
  std::memset(block->v, 0, sizeof block->v);

  int32_t symbol = 0;
  PRIMITIVE_STATUS status =
      decodeHuffSymbol(input, length, position, pending_marker, &symbol, dc_table, state);
  if (status != PRIMITIVE_STATUS_OK) return status;
  int32_t size = symbol & 15;
  if (size != 0) {
    status = needBits(input, length, position, pending_marker, size, state);
    if (status != PRIMITIVE_STATUS_OK) return status;
    *dc_predictor = wrapAdd16(*dc_predictor, extendMagnitude(takeStateBits(state, size), size));
  }
  block->v[0] = *dc_predictor;

  for (int32_t k = 1; k <= 63;) {
    status = decodeHuffSymbol(input, length, position, pending_marker, &symbol, ac_table, state);
    if (status != PRIMITIVE_STATUS_OK) return status;
    const int32_t run = (symbol >> 4) & 15;
    size = symbol & 15;
    if (size == 0) {
      if (run != 15) return PRIMITIVE_STATUS_OK;  // EOB; its run bits mean nothing here
      k += 16;
      continue;
    }
    k += run;
    status = needBits(input, length, position, pending_marker, size, state);
    if (status != PRIMITIVE_STATUS_OK) return status;
    const int32_t value = extendMagnitude(takeStateBits(state, size), size);
    // Positions 64..71 are guard entries naming index 63; anything further is
    // corrupt data.
    if (k >= 72) return PRIMITIVE_STATUS_INDEX_OUT_OF_RANGE;
    block->v[kZigzag32[k]] = static_cast<int16_t>(value);
    ++k;
  }
  return PRIMITIVE_STATUS_OK;
}

PRIMITIVE_STATUS decodeBlockBaseline(const uint8_t* input, int32_t length, int32_t* position,
                                     COEF_BLOCK* block, int16_t* dc_predictor,
                                     int32_t* pending_marker, const HUFF_DECODE_TABLE* dc_table,
                                     const HUFF_DECODE_TABLE* ac_table, HUFF_DECODER_STATE* state) {
  if (input == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  if (length < 0) return PRIMITIVE_STATUS_BAD_ARGUMENT;
  if (position == nullptr || block == nullptr || dc_predictor == nullptr ||
      pending_marker == nullptr || dc_table == nullptr || ac_table == nullptr ||
      state == nullptr) {
    return PRIMITIVE_STATUS_NULL_POINTER;
  }
  if (decodeBlockBaselineFast(input, length, position, block, dc_predictor, pending_marker,
                              dc_table, ac_table, state) == PRIMITIVE_STATUS_OK) {
    return PRIMITIVE_STATUS_OK;
  }
  return decodeBlockBaselineExact(input, length, position, block, dc_predictor, pending_marker,
                                  dc_table, ac_table, state);
}

PRIMITIVE_STATUS decodeBlockBaselineCombined(const uint8_t* input, int32_t length,
                                             int32_t* position, COEF_BLOCK* block,
                                             int16_t* dc_predictor, int32_t* pending_marker,
                                             const HUFF_DECODE_TABLE* dc_table,
                                             const HUFF_DECODE_TABLE* ac_table,
                                             const HUFF_AC_FAST_TABLE* ac_fast,
                                             HUFF_DECODER_STATE* state) {
  if (decodeBlockBaselineFastCombined(input, length, position, block, dc_predictor, pending_marker,
                                      dc_table, ac_table, ac_fast, state) == PRIMITIVE_STATUS_OK) {
    return PRIMITIVE_STATUS_OK;
  }
  return decodeBlockBaselineExact(input, length, position, block, dc_predictor, pending_marker,
                                  dc_table, ac_table, state);
}

PRIMITIVE_STATUS decodeBlockDcFirst(const uint8_t* input, int32_t length, int32_t* position,
                                    COEF_BLOCK* block, int16_t* dc_predictor,
                                    int32_t* pending_marker, int32_t al,
                                    const HUFF_DECODE_TABLE* dc_table, HUFF_DECODER_STATE* state) {
  if (input == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  if (length < 0) return PRIMITIVE_STATUS_BAD_SIZE;
  if (position == nullptr || block == nullptr || dc_predictor == nullptr ||
      pending_marker == nullptr) {
    return PRIMITIVE_STATUS_NULL_POINTER;
  }
  if (al < 0 || al > 13) return PRIMITIVE_STATUS_BAD_ARGUMENT;
  if (dc_table == nullptr || state == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;

  int32_t symbol = 0;
  PRIMITIVE_STATUS status =
      decodeHuffSymbol(input, length, position, pending_marker, &symbol, dc_table, state);
  if (status != PRIMITIVE_STATUS_OK) return status;
  const int32_t size = symbol & 15;
  if (size != 0) {
    status = needBits(input, length, position, pending_marker, size, state);
    if (status != PRIMITIVE_STATUS_OK) return status;
    *dc_predictor = wrapAdd16(*dc_predictor, extendMagnitude(takeStateBits(state, size), size));
  }
  // G.1.2.1: the first pass codes the DC value divided by 2^Al.
  block->v[0] = static_cast<int16_t>(
      static_cast<uint16_t>(static_cast<uint32_t>(static_cast<int32_t>(*dc_predictor)) << al));
  return PRIMITIVE_STATUS_OK;
}

PRIMITIVE_STATUS decodeBlockDcRefine(const uint8_t* input, int32_t length, int32_t* position,
                                     COEF_BLOCK* block, int32_t* pending_marker, int32_t al,
                                     HUFF_DECODER_STATE* state) {
  if (input == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  if (length < 0) return PRIMITIVE_STATUS_BAD_SIZE;
  if (position == nullptr || block == nullptr || pending_marker == nullptr) {
    return PRIMITIVE_STATUS_NULL_POINTER;
  }
  if (al < 0 || al > 13) return PRIMITIVE_STATUS_BAD_ARGUMENT;
  if (state == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;

  const PRIMITIVE_STATUS status = needBits(input, length, position, pending_marker, 1, state);
  if (status != PRIMITIVE_STATUS_OK) return status;
  if (takeStateBits(state, 1) != 0) {
    block->v[0] = static_cast<int16_t>(block->v[0] | static_cast<int16_t>(1 << al));
  }
  return PRIMITIVE_STATUS_OK;
}
