// Huffman code tables, the exact bit writer, sequential block coding and the
// progressive DC coders.
#include "primitives/huffman_encode.h"

#include <emmintrin.h>

#include <cstring>

#include "primitives/huffman_bit_sink.h"
#include "primitives/zigzag.h"
#include "primitives/zigzag_mask.h"

using huffsink::bitLength;
using huffsink::lowMask;

namespace {

constexpr uint32_t kZrlSymbol = 0xF0;
constexpr uint32_t kEobSymbol = 0x00;

// Magnitude bits of a value of category cat (T.81 F.1.2.1): v itself when
// positive, v - 1 when negative, low cat bits. Computed in 32 bits.
inline uint32_t magnitudeBits(int32_t v, uint32_t cat) {
  const uint32_t u = static_cast<uint32_t>(v) - (v < 0 ? 1u : 0u);
  return u & static_cast<uint32_t>(lowMask(static_cast<int32_t>(cat)));
}

inline uint32_t magnitudeOf(int32_t v) {
  return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
}

// Writes the code of one symbol with the exact bit writer.
inline PRIMITIVE_STATUS writeSymbol(const HUFF_ENCODE_TABLE* table, uint32_t symbol,
                                    uint8_t* output, int32_t room, int32_t* position,
                                    HUFF_ENCODER_STATE* state) {
  const uint32_t e = table->entry[symbol];
  return writeBits(static_cast<int32_t>(huffCode(e)), static_cast<int32_t>(huffCodeLength(e)),
                   output, room, position, state);
}

// The flush shared by the sequential and DC entries: seven 1-bits complete a
// partial byte (T.81 F.1.2.3), then the state is cleared.
PRIMITIVE_STATUS flushSequential(uint8_t* output, int32_t room, int32_t* position,
                                 HUFF_ENCODER_STATE* state) {
  PRIMITIVE_STATUS status = PRIMITIVE_STATUS_OK;
  if (state->bit_count > 0) status = writeBits(0x7F, 7, output, room, position, state);
  clearHuffEncoderState(state);
  return status;
}

// Codes a difference of category cat: the symbol, then the magnitude bits.
PRIMITIVE_STATUS writeCategoryAndBits(const HUFF_ENCODE_TABLE* table, int32_t diff,
                                      uint8_t* output, int32_t room, int32_t* position,
                                      HUFF_ENCODER_STATE* state) {
  const uint32_t cat = bitLength(magnitudeOf(diff));
  PRIMITIVE_STATUS status = writeSymbol(table, cat, output, room, position, state);
  if (status != PRIMITIVE_STATUS_OK || cat == 0) return status;
  return writeBits(static_cast<int32_t>(magnitudeBits(diff, cat)), static_cast<int32_t>(cat),
                   output, room, position, state);
}

}  // namespace

PRIMITIVE_STATUS encodeBlockBaselineExact(const COEF_BLOCK* block, uint8_t* output, int32_t room,
                                          int32_t* position, int16_t* dc_predictor,
                                          const HUFF_ENCODE_TABLE* dc_table,
                                          const HUFF_ENCODE_TABLE* ac_table,
                                          HUFF_ENCODER_STATE* state) {
  const int32_t dc = block->v[0];
  const int32_t diff = dc - *dc_predictor;
  *dc_predictor = block->v[0];
  PRIMITIVE_STATUS status = writeCategoryAndBits(dc_table, diff, output, room, position, state);
  if (status != PRIMITIVE_STATUS_OK) return status;

  int32_t run = 0;
  for (int k = 1; k < 64; ++k) {
    const int32_t v = block->v[kZigzagBytes[k]];
    if (v == 0) {
      ++run;
      continue;
    }
    while (run > 15) {
      status = writeSymbol(ac_table, kZrlSymbol, output, room, position, state);
      if (status != PRIMITIVE_STATUS_OK) return status;
      run -= 16;
    }
    const uint32_t cat = bitLength(magnitudeOf(v));
    // -32768 has category 16, which the 4-bit size field of a run/size symbol
    // cannot carry.
    if (cat > 15) return PRIMITIVE_STATUS_CODING_ERROR;
    status = writeSymbol(ac_table, static_cast<uint32_t>(run) * 16 + cat, output, room, position,
                         state);
    if (status != PRIMITIVE_STATUS_OK) return status;
    status = writeBits(static_cast<int32_t>(magnitudeBits(v, cat)), static_cast<int32_t>(cat),
                       output, room, position, state);
    if (status != PRIMITIVE_STATUS_OK) return status;
    run = 0;
  }
  if (run > 0) return writeSymbol(ac_table, kEobSymbol, output, room, position, state);
  return PRIMITIVE_STATUS_OK;
}

ptrdiff_t huffsink::emitStuffedBytes(uint8_t* out, ptrdiff_t pos, ptrdiff_t room, uint64_t w,
                                     int32_t nbytes) {
  if (room - pos < 2 * nbytes) return -1;
  for (int32_t i = 0; i < nbytes; ++i) {
    const uint8_t b = static_cast<uint8_t>(w >> (56 - 8 * i));
    out[pos++] = b;
    if (b == 0xFF) out[pos++] = 0x00;
  }
  return pos;
}

PRIMITIVE_STATUS buildHuffEncodeTable(const uint8_t* bits, const uint8_t* huffval,
                                      HUFF_ENCODE_TABLE* table) {
  if (bits == nullptr || huffval == nullptr || table == nullptr) {
    return PRIMITIVE_STATUS_NULL_POINTER;
  }
  std::memset(table, 0, sizeof(*table));

  // Annex C, figure C.1: the list of code sizes.
  int32_t total = 0;
  for (int l = 1; l <= 16; ++l) {
    if (total + bits[l - 1] > 256) return PRIMITIVE_STATUS_BAD_HUFFMAN_TABLE;
    total += bits[l - 1];
  }

  // Figure C.2: canonical codes. One past the last code of each length must still
  // fit in that length, which also keeps every code from being all ones.
  uint32_t code = 0;
  int32_t k = 0;
  uint32_t entries[256];
  for (int l = 1; l <= 16; ++l) {
    for (int i = 0; i < bits[l - 1]; ++i) entries[k++] = (static_cast<uint32_t>(l) << 16) | code++;
    if (code >= (1u << l)) return PRIMITIVE_STATUS_BAD_HUFFMAN_TABLE;
    code <<= 1;
  }

  // Figure C.3: order the codes by symbol; a symbol listed twice keeps its last code.
  for (int i = 0; i < total; ++i) table->entry[huffval[i]] = entries[i];
  return PRIMITIVE_STATUS_OK;
}

PRIMITIVE_STATUS writeBits(int32_t value, int32_t n, uint8_t* output, int32_t room,
                           int32_t* position, HUFF_ENCODER_STATE* state) {
  if (n <= 0 || n > 32) return PRIMITIVE_STATUS_BAD_HUFFMAN_TABLE;
  int32_t count = state->bit_count + n;
  uint64_t acc = ((state->bit_buffer & lowMask(state->bit_count)) << n) | (static_cast<uint32_t>(value) & lowMask(n));
  int32_t pos = *position;
  while (count >= 8) {
    if (pos >= room) {
      *position = pos;
      return PRIMITIVE_STATUS_END_OF_BUFFER;
    }
    const uint8_t b = static_cast<uint8_t>(acc >> (count - 8));
    output[pos++] = b;
    if (b == 0xFF) {
      if (pos >= room) {
        *position = pos;
        return PRIMITIVE_STATUS_END_OF_BUFFER;
      }
      output[pos++] = 0x00;
    }
    count -= 8;
  }
  *position = pos;
  state->bit_buffer = acc & lowMask(count);
  state->bit_count = count;
  return PRIMITIVE_STATUS_OK;
}

PRIMITIVE_STATUS encodeBlockBaselineFast(const COEF_BLOCK* block, uint8_t* output, int32_t room,
                                         int32_t* position, int16_t* dc_predictor,
                                         const HUFF_ENCODE_TABLE* dc_table,
                                         const HUFF_ENCODE_TABLE* ac_table,
                                         HUFF_ENCODER_STATE* state) {
  if (room - *position < 24) return PRIMITIVE_STATUS_RETRY_SLOW_PATH;
  huffsink::FastSink s;
  s.load(output, room, *position, state);

  // The non-zero AC positions in zig-zag order; only those are visited. For all
  // 64 coefficients at once, in natural order: the category (bit length of the
  // magnitude, from the exponent of its float conversion) and the magnitude bits
  // (the magnitude, or its complement for a negative value, cut to the category).
  const int16_t* coef = block->v;
  alignas(16) uint16_t catOf[64];
  alignas(16) uint16_t bitsOf[64];
  uint64_t nonzero;
  {
    const __m128i zero = _mm_setzero_si128();
    const __m128i bias = _mm_set1_epi16(126);
    __m128i isZero[8];
    for (int i = 0; i < 8; ++i) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coef + 8 * i));
      const __m128i sg = _mm_srai_epi16(v, 15);
      const __m128i m = _mm_sub_epi16(_mm_xor_si128(v, sg), sg);
      const __m128i lo = _mm_castps_si128(_mm_cvtepi32_ps(_mm_unpacklo_epi16(m, zero)));
      const __m128i hi = _mm_castps_si128(_mm_cvtepi32_ps(_mm_unpackhi_epi16(m, zero)));
      const __m128i e = _mm_packs_epi32(_mm_srli_epi32(lo, 23), _mm_srli_epi32(hi, 23));
      const __m128i cat = _mm_max_epi16(_mm_sub_epi16(e, bias), zero);
      __m128i smear = _mm_or_si128(m, _mm_srli_epi16(m, 1));
      smear = _mm_or_si128(smear, _mm_srli_epi16(smear, 2));
      smear = _mm_or_si128(smear, _mm_srli_epi16(smear, 4));
      smear = _mm_or_si128(smear, _mm_srli_epi16(smear, 8));
      _mm_store_si128(reinterpret_cast<__m128i*>(catOf + 8 * i), cat);
      _mm_store_si128(reinterpret_cast<__m128i*>(bitsOf + 8 * i),
                      _mm_and_si128(_mm_xor_si128(m, sg), smear));
      isZero[i] = _mm_cmpeq_epi16(v, zero);
    }
    nonzero = zigzag_mask::naturalToZigzag(~zigzag_mask::laneMasksToBits(isZero)) & ~uint64_t{1};
  }

  // DC difference (T.81 F.1.2.1).
  const int32_t diff = static_cast<int32_t>(block->v[0]) - *dc_predictor;
  {
    const int32_t sign = diff >> 31;
    const uint32_t m = static_cast<uint32_t>((diff ^ sign) - sign);
    // Branch-free bit length, 0 for 0.
    const uint32_t cat = 63u - static_cast<uint32_t>(__builtin_clzll(2 * uint64_t{m} + 1));
    const uint32_t e = dc_table->entry[cat];
    const int32_t len = static_cast<int32_t>(huffCodeLength(e));
    if (len == 0) return PRIMITIVE_STATUS_RETRY_SLOW_PATH;
    const uint64_t bits = (static_cast<uint64_t>(huffCode(e)) << cat) | magnitudeBits(diff, cat);
    if (!s.put(bits, len + static_cast<int32_t>(cat))) return PRIMITIVE_STATUS_RETRY_SLOW_PATH;
  }

  // AC run/size symbols (T.81 F.1.2.2), visiting only the non-zero positions;
  // the run is the distance from the previous one.
  int32_t last = 0;
  while (nonzero != 0) {
    const int32_t k = __builtin_ctzll(nonzero);
    nonzero &= nonzero - 1;
    int32_t run = k - last - 1;
    last = k;
    while (run > 15) {
      const uint32_t zrl = ac_table->entry[kZrlSymbol];
      const int32_t len = static_cast<int32_t>(huffCodeLength(zrl));
      if (len == 0 || !s.put(huffCode(zrl), len)) return PRIMITIVE_STATUS_RETRY_SLOW_PATH;
      run -= 16;
    }
    const uint32_t nat = kZigzagBytes[k];
    const uint32_t cat = catOf[nat];
    // -32768 (category 16): the exact path refuses it.
    if (cat > 15) return PRIMITIVE_STATUS_RETRY_SLOW_PATH;
    const uint32_t e = ac_table->entry[static_cast<uint32_t>(run) * 16 + cat];
    const int32_t len = static_cast<int32_t>(huffCodeLength(e));
    if (len == 0) return PRIMITIVE_STATUS_RETRY_SLOW_PATH;
    const uint64_t bits = (static_cast<uint64_t>(huffCode(e)) << cat) | bitsOf[nat];
    if (!s.put(bits, len + static_cast<int32_t>(cat))) return PRIMITIVE_STATUS_RETRY_SLOW_PATH;
  }
  if (last != 63) {  // the block ends in zeros
    const uint32_t e = ac_table->entry[kEobSymbol];
    const int32_t len = static_cast<int32_t>(huffCodeLength(e));
    if (len == 0 || !s.put(huffCode(e), len)) return PRIMITIVE_STATUS_RETRY_SLOW_PATH;
  }
  if (!s.finish()) return PRIMITIVE_STATUS_RETRY_SLOW_PATH;

  *dc_predictor = block->v[0];
  *position = static_cast<int32_t>(s.pos);
  state->bit_buffer = s.pending();
  state->bit_count = s.count;
  return PRIMITIVE_STATUS_OK;
}

PRIMITIVE_STATUS encodeBlockBaseline(const COEF_BLOCK* block, uint8_t* output, int32_t room,
                                     int32_t* position, int16_t* dc_predictor,
                                     const HUFF_ENCODE_TABLE* dc_table,
                                     const HUFF_ENCODE_TABLE* ac_table,
                                     HUFF_ENCODER_STATE* state, int32_t flush) {
  if (output == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  if (room <= 0) return PRIMITIVE_STATUS_BAD_SIZE;
  if (position == nullptr || state == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  if (flush != 0) return flushSequential(output, room, position, state);
  if (block == nullptr || dc_predictor == nullptr || dc_table == nullptr || ac_table == nullptr) {
    return PRIMITIVE_STATUS_NULL_POINTER;
  }
  if (encodeBlockBaselineFast(block, output, room, position, dc_predictor, dc_table, ac_table,
                              state) == PRIMITIVE_STATUS_OK) {
    return PRIMITIVE_STATUS_OK;
  }
  return encodeBlockBaselineExact(block, output, room, position, dc_predictor, dc_table, ac_table,
                                  state);
}

PRIMITIVE_STATUS encodeBlockDcFirst(const COEF_BLOCK* block, uint8_t* output, int32_t room,
                                    int32_t* position, int16_t* dc_predictor, int32_t al,
                                    const HUFF_ENCODE_TABLE* dc_table,
                                    HUFF_ENCODER_STATE* state, int32_t flush) {
  if (output == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  if (room <= 0) return PRIMITIVE_STATUS_BAD_SIZE;
  if (position == nullptr || state == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  if (flush != 0) return flushSequential(output, room, position, state);
  if (block == nullptr || dc_predictor == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  if (al < 0 || al > 13) return PRIMITIVE_STATUS_BAD_ARGUMENT;
  if (dc_table == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;

  // T.81 G.1.2.1: the point transform is an arithmetic shift.
  const int32_t v = static_cast<int32_t>(block->v[0]) >> al;
  const int32_t diff = v - *dc_predictor;
  *dc_predictor = static_cast<int16_t>(v);
  if (bitLength(magnitudeOf(diff)) > 11) return PRIMITIVE_STATUS_CODING_ERROR;
  return writeCategoryAndBits(dc_table, diff, output, room, position, state);
}

PRIMITIVE_STATUS encodeBlockDcRefine(const COEF_BLOCK* block, uint8_t* output, int32_t room,
                                     int32_t* position, int32_t al, HUFF_ENCODER_STATE* state,
                                     int32_t flush) {
  if (output == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  if (room <= 0) return PRIMITIVE_STATUS_BAD_SIZE;
  if (position == nullptr || state == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  if (flush != 0) return flushSequential(output, room, position, state);
  if (block == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  if (al < 0 || al > 13) return PRIMITIVE_STATUS_BAD_ARGUMENT;
  return writeBits((static_cast<int32_t>(block->v[0]) >> al) & 1, 1, output, room, position,
                   state);
}
