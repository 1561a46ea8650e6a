// Huffman code tables, the exact bit writer, sequential block coding and the
// progressive DC coders.
#include "primitives/huffman_encode.h"

#include <cstring>

#include "primitives/huffman_bit_sink.h"
#include "primitives/huffman_block_coder.h"
#include "primitives/zigzag.h"
#include "primitives/zigzag_mask.h"

using huffsink::bitLength;
using huffsink::kEobSymbol;
using huffsink::kZrlSymbol;
using huffsink::lowMask;
using huffsink::magnitudeBits;

namespace {

// Negates in unsigned arithmetic, so even the smallest int32 has a defined magnitude. A
// coefficient of -32768 gives 32768, which is 16 bits long.
inline uint32_t magnitudeOf(int32_t v) {
  return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
}

// Writes the code of one symbol with the exact bit writer.
inline PRIMITIVE_STATUS writeSymbol(const HUFF_ENCODE_TABLE* table, uint32_t symbol,
                                    uint8_t* output, int32_t room, int32_t* position,
                                    HUFF_ENCODER_STATE* state) {
  // The entry packs length and code as buildHuffEncodeTable stored them. A symbol absent from the
  // table has a zero entry, so its length is 0 and writeBits refuses it before writing anything.
  const uint32_t e = table->entry[symbol];
  return writeBits(static_cast<int32_t>(huffCode(e)), static_cast<int32_t>(huffCodeLength(e)),
                   output, room, position, state);
}

// The flush shared by the sequential and DC entries: seven 1-bits complete a
// partial byte (T.81 F.1.2.3), then the state is cleared.
PRIMITIVE_STATUS flushSequential(uint8_t* output, int32_t room, int32_t* position,
                                 HUFF_ENCODER_STATE* state) {
  PRIMITIVE_STATUS status = PRIMITIVE_STATUS_OK;
  // With 1 to 7 bits pending the sum is 8 to 14 bits, so one byte is completed and the surplus
  // 1-bits vanish in the clear below. Pending 101 becomes 1011111111: 0xBF is written and 11
  // dropped. With nothing pending no byte is added. The state is cleared even if the write fails.
  if (state->bit_count > 0) status = writeBits(0x7F, 7, output, room, position, state);
  clearHuffEncoderState(state);
  return status;
}

// Codes a difference of category cat: the symbol, then the magnitude bits.
PRIMITIVE_STATUS writeCategoryAndBits(const HUFF_ENCODE_TABLE* table, int32_t diff,
                                      uint8_t* output, int32_t room, int32_t* position,
                                      HUFF_ENCODER_STATE* state) {
  // The category is the bit length of the magnitude: a difference of -5 has magnitude 5, so
  // category 3.
  const uint32_t cat = bitLength(magnitudeOf(diff));
  PRIMITIVE_STATUS status = writeSymbol(table, cat, output, room, position, state);
  // Category 0 is complete with its symbol alone; going on would hand writeBits a length of 0,
  // which it reports as an error.
  if (status != PRIMITIVE_STATUS_OK || cat == 0) return status;
  return writeBits(static_cast<int32_t>(magnitudeBits(diff, cat)), static_cast<int32_t>(cat),
                   output, room, position, state);
}

}  // namespace

// Keeps no copy to roll back to: when a write fails, the predictor, the position and the bits of
// earlier symbols stay as they were at that moment.
PRIMITIVE_STATUS encodeBlockBaselineExact(const COEF_BLOCK* block, uint8_t* output, int32_t room,
                                          int32_t* position, int16_t* dc_predictor,
                                          const HUFF_ENCODE_TABLE* dc_table,
                                          const HUFF_ENCODE_TABLE* ac_table,
                                          HUFF_ENCODER_STATE* state) {
  const int32_t dc = block->v[0];
  // Both operands are widened to 32 bits, so the extreme difference of -65535 does not wrap.
  const int32_t diff = dc - *dc_predictor;
  *dc_predictor = block->v[0];
  PRIMITIVE_STATUS status = writeCategoryAndBits(dc_table, diff, output, room, position, state);
  if (status != PRIMITIVE_STATUS_OK) return status;

  // Counts the zeros since the last coded coefficient in zigzag order. They are turned into
  // symbols only when a non-zero value follows, so zeros at the end of the block never produce a
  // ZRL.
  int32_t run = 0;
  for (int k = 1; k < 64; ++k) {
    const int32_t v = block->v[kZigzagBytes[k]];
    if (v == 0) {
      ++run;
      continue;
    }
    // A run/size symbol holds a run of at most 15, and each ZRL stands for 16 zeros. After 18
    // zeros, a value of 3 is coded as one ZRL, then run 2 with category 2, symbol 0x22, then the
    // bits 11.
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
  // When coefficient 63 is non-zero the run is 0 here and the block ends without an EOB.
  if (run > 0) return writeSymbol(ac_table, kEobSymbol, output, room, position, state);
  return PRIMITIVE_STATUS_OK;
}

// Writes the top nbytes (at most 8) of w, most significant byte first, adding a zero byte after
// each 0xFF, and returns the new position. For w starting 0x12FF and nbytes 2 it writes 12 FF 00
// and advances by 3.
ptrdiff_t huffsink::emitStuffedBytes(uint8_t* out, ptrdiff_t pos, ptrdiff_t room, uint64_t w,
                                     int32_t nbytes) {
  // Demands room for the worst case, every byte being 0xFF, so the loop needs no checks. It can
  // therefore refuse bytes that would have fitted; on -1 nothing has been written.
  if (room - pos < 2 * nbytes) return -1;
  for (int32_t i = 0; i < nbytes; ++i) {
    const uint8_t b = static_cast<uint8_t>(w >> (56 - 8 * i));
    out[pos++] = b;
    if (b == 0xFF) out[pos++] = 0x00;
  }
  return pos;
}

// Codes are gathered in a local array and copied to the table only after every check has passed,
// which is why a refused table stays all zero.
PRIMITIVE_STATUS buildHuffEncodeTable(const uint8_t* bits, const uint8_t* huffval,
                                      HUFF_ENCODE_TABLE* table) {
  if (bits == nullptr || huffval == nullptr || table == nullptr) {
    return PRIMITIVE_STATUS_NULL_POINTER;
  }
  std::memset(table, 0, sizeof(*table));

  // Annex C, figure C.1: the list of code sizes.
  int32_t total = 0;
  for (int l = 1; l <= 16; ++l) {
    // Tested before adding, this bounds both the writes to entries and the later reads of huffval
    // to 256.
    if (total + bits[l - 1] > 256) return PRIMITIVE_STATUS_BAD_HUFFMAN_TABLE;
    total += bits[l - 1];
  }

  // Figure C.2: canonical codes. One past the last code of each length must still
  // fit in that length, which also keeps every code from being all ones.
  uint32_t code = 0;
  int32_t k = 0;
  uint32_t entries[256];
  for (int l = 1; l <= 16; ++l) {
    // With one code of length 2 and five of length 3, the first is 00; code then goes from 1 to 2
    // by the shift, and length 3 takes 010 to 110.
    for (int i = 0; i < bits[l - 1]; ++i) entries[k++] = (static_cast<uint32_t>(l) << 16) | code++;
    // In that example code is now 7, below 8, and passes. A sixth code of length 3 would be 111
    // and leave 8, which is refused.
    if (code >= (1u << l)) return PRIMITIVE_STATUS_BAD_HUFFMAN_TABLE;
    code <<= 1;
  }

  // Figure C.3: order the codes by symbol; a symbol listed twice keeps its last code.
  for (int i = 0; i < total; ++i) table->entry[huffval[i]] = entries[i];
  return PRIMITIVE_STATUS_OK;
}

namespace {

// One HUFF_COEF_CODES entry: the symbol's code (table entry e) for a value of
// category cat and the given sign. A missing one still has a length of 1, so a
// coder that goes on with it before looking at the mark shifts by a valid count.
uint64_t coefCode(uint32_t e, uint32_t cat, bool negative) {
  // Lengths of the code and of the magnitude bits are merged, so one entry describes both.
  const uint32_t length = huffCodeLength(e);
  const uint64_t lengthOne = uint64_t{1} << kHuffCoefCodeLengthShift;
  if (length == 0 || cat > 15 || length + cat > static_cast<uint32_t>(kHuffCoefCodeMaxBits)) {
    return kHuffCoefCodeMissing | lengthOne;
  }
  // The low cat bits are all ones for a negative value and zeros for a positive one, so adding the
  // signed value yields the code followed by its magnitude bits. For code 100 and category 3, -5
  // gives 39 - 5 = 34 (100 010) and 5 gives 32 + 5 = 37 (100 101).
  const uint64_t code = negative ? ((uint64_t{huffCode(e)} + 1) << cat) - 1 : uint64_t{huffCode(e)} << cat;
  return code | (static_cast<uint64_t>(length + cat) << kHuffCoefCodeLengthShift);
}

}  // namespace

void buildHuffCoefCodes(const HUFF_ENCODE_TABLE* dc_table, const HUFF_ENCODE_TABLE* ac_table,
                        HUFF_COEF_CODES* codes) {
  // Category 16 gets slots too, always marked missing. In category 0 both signs produce the same
  // entry.
  for (uint32_t cat = 0; cat <= 16; ++cat) {
    for (uint32_t negative = 0; negative < 2; ++negative) {
      codes->dc[2 * cat + negative] = coefCode(cat <= 15 ? dc_table->entry[cat] : 0, cat, negative != 0);
    }
  }
  for (uint32_t run = 0; run < 16; ++run) {
    // Categories start at 1 because a coded AC coefficient is never zero. Run 2, category 3,
    // negative lands at 64 + 4 + 1 = 69.
    for (uint32_t cat = 1; cat <= 16; ++cat) {
      // Category 16 must not be looked up: 16 * run + 16 is the symbol of the next run with size
      // 0, and for run 15 it is 256, beyond any byte symbol.
      const uint32_t e = cat <= 15 ? ac_table->entry[16 * run + cat] : 0;
      for (uint32_t negative = 0; negative < 2; ++negative) {
        codes->ac[32 * run + 2 * (cat - 1) + negative] = coefCode(e, cat, negative != 0);
      }
    }
  }
  codes->eob = coefCode(ac_table->entry[kEobSymbol], 0, false);
  codes->zrl = coefCode(ac_table->entry[kZrlSymbol], 0, false);
}

// Joins the pending bits and the new ones in a 64-bit accumulator, then writes whole bytes from
// its top. After success fewer than 8 bits remain pending.
PRIMITIVE_STATUS writeBits(int32_t value, int32_t n, uint8_t* output, int32_t room,
                           int32_t* position, HUFF_ENCODER_STATE* state) {
  if (n <= 0 || n > 32) return PRIMITIVE_STATUS_BAD_HUFFMAN_TABLE;
  int32_t count = state->bit_count + n;
  // Both masks matter: bits above bit_count may be stale, and value may carry bits above n, either
  // of which would corrupt neighbouring codes.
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
      // The stuffed zero needs its own room check. If it fails, the 0xFF is already in the output
      // and counted in the position.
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

// Codes into a local sink and a local predictor, and copies them back only once the whole block
// has succeeded.
PRIMITIVE_STATUS encodeBlockBaselineFast(const COEF_BLOCK* block, uint8_t* output, int32_t room,
                                         int32_t* position, int16_t* dc_predictor,
                                         const HUFF_ENCODE_TABLE* dc_table,
                                         const HUFF_ENCODE_TABLE* ac_table,
                                         HUFF_ENCODER_STATE* state) {
  if (room - *position < 24) return PRIMITIVE_STATUS_RETRY_SLOW_PATH;
  huffsink::FAST_SINK s;
  s.load(output, room, *position, state);
  int16_t predictor = *dc_predictor;
  // finish runs only if the block was coded; a failure of either leaves the caller's predictor,
  // position and state as they were.
  if (!huffsink::codeBlockBaseline(s, block->v, zigzag_mask::nonzeroZigzagMask(block->v), &predictor,
                                   dc_table, ac_table) || !s.finish()) {
    return PRIMITIVE_STATUS_RETRY_SLOW_PATH;
  }
  *dc_predictor = predictor;
  s.store(position, state);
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
  // Flushing comes before the block and table checks, so those pointers may be null when a scan is
  // ended.
  if (flush != 0) return flushSequential(output, room, position, state);
  if (block == nullptr || dc_predictor == nullptr || dc_table == nullptr || ac_table == nullptr) {
    return PRIMITIVE_STATUS_NULL_POINTER;
  }
  // Any failure here is discarded and the exact path codes the block again from the same starting
  // state, overwriting whatever bytes were left behind. Errors that reach the caller thus come
  // from the exact path.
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
  // The predictor holds shifted values, so al has to stay the same between blocks that share it.
  // The shift rounds down: -5 with al 1 becomes -3, not -2.
  const int32_t diff = v - *dc_predictor;
  *dc_predictor = static_cast<int16_t>(v);
  // The largest accepted difference is 2047 either way; 2048 has category 12 and is refused before
  // any bit is written.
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
  // Takes the bit from the two's complement value, not from the magnitude: -5 ends in 1011, so al
  // 2 sends 0 and al 1 sends 1. No predictor or code table is involved.
  return writeBits((static_cast<int32_t>(block->v[0]) >> al) & 1, 1, output, room, position,
                   state);
}
