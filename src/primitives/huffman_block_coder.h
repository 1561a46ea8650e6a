// The fast sequential block coder (T.81 F.1.2) as one inline step over a
// huffsink::FAST_SINK, shared by encodeBlockBaselineFast (one block, the pending
// bits through HUFF_ENCODER_STATE) and the fused block path of
// sequential_block_encode.h (a run of blocks, the pending bits in registers
// from block to block).
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "primitives/huffman_bit_sink.h"
#include "primitives/huffman_encoder_state.h"
#include "primitives/zigzag.h"
#include "primitives/zigzag_mask.h"

namespace huffsink {

constexpr uint32_t kZrlSymbol = 0xF0;
constexpr uint32_t kEobSymbol = 0x00;

// Magnitude bits of a value of category cat (T.81 F.1.2.1): v itself when
// positive, v - 1 when negative, low cat bits. Computed in 32 bits.
inline uint32_t magnitudeBits(int32_t v, uint32_t cat) {
  const uint32_t u = static_cast<uint32_t>(v) - (v < 0 ? 1u : 0u);
  return u & static_cast<uint32_t>(lowMask(static_cast<int32_t>(cat)));
}

// Codes one block: the DC difference to *dc_predictor, then the AC run/size
// symbols with ZRL and EOB. True with the block appended to the sink and the
// predictor taking coefficient 0. False when the block needs the exact path (a
// symbol without a code, an AC coefficient of -32768, or the room ran out): the
// predictor is untouched, the sink may have taken part of the block, so the
// caller restores its copy from before the block.
//
// `nonzero` names the coefficients that are not zero, bit k for zig-zag position
// k; only those are visited, each taking its category and magnitude bits in
// scalar steps (at usual qualities far fewer than the 64 a vector pass over the
// block would classify).
inline bool codeBlockBaseline(FAST_SINK& s, const int16_t* coef, uint64_t nonzero, int16_t* dc_predictor,
                              const HUFF_ENCODE_TABLE* dc_table, const HUFF_ENCODE_TABLE* ac_table) {
  nonzero &= ~uint64_t{1};

  // DC difference (T.81 F.1.2.1).
  const int32_t diff = static_cast<int32_t>(coef[0]) - *dc_predictor;
  {
    const int32_t sign = diff >> 31;
    const uint32_t m = static_cast<uint32_t>((diff ^ sign) - sign);
    // Branch-free bit length, 0 for 0.
    const uint32_t cat = 63u - static_cast<uint32_t>(__builtin_clzll(2 * uint64_t{m} + 1));
    const uint32_t e = dc_table->entry[cat];
    const int32_t len = static_cast<int32_t>(huffCodeLength(e));
    if (len == 0) return false;
    const uint64_t bits = (static_cast<uint64_t>(huffCode(e)) << cat) | magnitudeBits(diff, cat);
    if (!s.put(bits, len + static_cast<int32_t>(cat))) return false;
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
      if (len == 0 || !s.put(huffCode(zrl), len)) return false;
      run -= 16;
    }
    const int32_t v = coef[kZigzagBytes[k]];
    const int32_t sign = v >> 31;
    // Not zero, so the bit length needs no test for 0.
    const uint32_t cat = 32u - static_cast<uint32_t>(__builtin_clz(static_cast<uint32_t>((v ^ sign) - sign)));
    // -32768 (category 16): the exact path refuses it.
    if (cat > 15) return false;
    const uint32_t e = ac_table->entry[static_cast<uint32_t>(run) * 16 + cat];
    const int32_t len = static_cast<int32_t>(huffCodeLength(e));
    if (len == 0) return false;
    // The magnitude bits: v, or v - 1 when negative, cut to the category.
    const uint32_t magnitude = static_cast<uint32_t>(v + sign) & ((1u << cat) - 1);
    const uint64_t bits = (static_cast<uint64_t>(huffCode(e)) << cat) | magnitude;
    if (!s.put(bits, len + static_cast<int32_t>(cat))) return false;
  }
  if (last != 63) {  // the block ends in zeros
    const uint32_t e = ac_table->entry[kEobSymbol];
    const int32_t len = static_cast<int32_t>(huffCodeLength(e));
    if (len == 0 || !s.put(huffCode(e), len)) return false;
  }
  *dc_predictor = coef[0];
  return true;
}

// The writer of codeBlockUnstuffed: the pending bits right-aligned in `acc`
// (what lies above the low `count` bits is left over and ignored), whole bytes
// written unstuffed at `out` eight at a time, stuffed later by stuffInPlace. The
// 8-byte stores reach up to 7 bytes past the last whole byte: the caller keeps
// the room.
struct UNSTUFFED_SINK {
  uint8_t* out;  // where the first byte not yet whole goes
  uint64_t acc;
  uint32_t count;

  // Appends n >= 1 bits (zero above n); count + n stays at most 64.
  void append(uint64_t bits, uint32_t n) {
    acc = (acc << n) | bits;
    count += n;
  }
  // Writes every whole pending byte (count >= 1), leaving at most 7 bits.
  void write() {
    storeBigEndian64(out, acc << (64 - count));
    out += count >> 3;
    count &= 7;
  }
};

inline uint32_t coefCodeLength(uint64_t entry) { return static_cast<uint32_t>(entry >> kHuffCoefCodeLengthShift); }

// The code and magnitude bits of value v under its entry.
inline uint64_t coefCodeBits(uint64_t entry, int32_t v) {
  return static_cast<uint32_t>(entry + static_cast<uint64_t>(static_cast<int64_t>(v)));
}

// kCoefPlace.place[u], u the 16 bits of a value v != 0, is v's place within a run's
// row of HUFF_COEF_CODES::ac: 2 * (category - 1) + (v < 0). It covers every
// 16-bit value (64 KiB, of which the coder touches the few lines around 0 that
// quantised values fall in), so a value needs no range test; -32768 lands on
// category 16, whose entries carry the missing mark.
struct COEF_PLACE_TABLE {
  uint8_t place[65536];
};
// Filled category by category, a few steps a value, so that every compiler's
// limit on constant evaluation holds.
constexpr COEF_PLACE_TABLE makeCoefPlaceTable() {
  COEF_PLACE_TABLE t{};
  for (uint32_t cat = 1; cat <= 16; ++cat) {
    const uint8_t positive = static_cast<uint8_t>(2 * (cat - 1));
    for (uint32_t m = 1u << (cat - 1); m < (1u << cat) && m <= 32768; ++m) {
      if (m < 32768) t.place[m] = positive;
      t.place[65536 - m] = static_cast<uint8_t>(positive + 1);
    }
  }
  return t;
}
inline constexpr COEF_PLACE_TABLE kCoefPlace = makeCoefPlaceTable();

// Codes one block as codeBlockBaseline does, through the derived entries of
// `codes`, into an UNSTUFFED_SINK. A value costs a look-up of its place, one
// entry, an addition and a shift; two values share one write, which
// kHuffCoefCodeMaxBits allows. The end-of-block code stays pending (at most
// 7 + 16 bits), written with the next block's DC code or by the caller.
//
// True with the block appended and the predictor taking coefficient 0; false,
// with the sink and predictor untouched (bytes past sink.out may have been
// written), when a value needs a code the entries lack: the block is then for
// codeBlockBaseline, which reports it.
[[gnu::always_inline]] inline bool codeBlockUnstuffed(UNSTUFFED_SINK& sink, const int16_t* coef, uint64_t nonzero,
                                                      int16_t* dc_predictor, const HUFF_COEF_CODES* codes) {
  UNSTUFFED_SINK s = sink;  // in registers while the block is coded
  uint64_t used;           // every entry used, or-ed: a missing one leaves its mark
  {
    const int32_t diff = static_cast<int32_t>(coef[0]) - *dc_predictor;
    const int32_t sign = diff >> 31;
    const uint32_t m = static_cast<uint32_t>((diff ^ sign) - sign);
    // At most category 16 (two 16-bit values apart), which has only missing entries.
    const uint32_t cat = 63u - static_cast<uint32_t>(__builtin_clzll(2 * uint64_t{m} + 1));
    const uint64_t e = codes->dc[2 * cat + static_cast<uint32_t>(-sign)];
    used = e;
    s.append(coefCodeBits(e, diff), coefCodeLength(e));
    s.write();
  }

  // AC values in zig-zag order.
  struct VALUE {
    uint64_t entry;
    int32_t v;
    int32_t zrls;  // ZRL codes before it
  };
  uint64_t next = 1;  // the zig-zag position after the last value taken
  nonzero &= ~uint64_t{1};
  auto take = [&]() {
    const uint64_t k = static_cast<uint64_t>(__builtin_ctzll(nonzero));
    nonzero &= nonzero - 1;
    uint64_t run = k - next;
    next = k + 1;
    const uint16_t u = static_cast<uint16_t>(coef[kZigzagBytes[k]]);
    const int32_t v = static_cast<int16_t>(u);
    int32_t zrls = 0;
    uint64_t e;
    if (__builtin_expect(run < 16, 1)) {
      e = codes->ac[32 * run + uint64_t{kCoefPlace.place[u]}];
    } else {  // a run of 16 zeros or more: ZRL codes first
      zrls = static_cast<int32_t>(run >> 4);
      e = codes->ac[32 * (run & 15) + uint64_t{kCoefPlace.place[u]}];
    }
    used |= e;
    return VALUE{e, v, zrls};
  };
  auto zeroRuns = [&](int32_t n) {
    used |= codes->zrl;
    for (; n > 0; --n) {
      s.append(coefCodeBits(codes->zrl, 0), coefCodeLength(codes->zrl));
      s.write();
    }
  };
  while (nonzero != 0) {
    const VALUE a = take();
    if (__builtin_expect(a.zrls != 0, 0)) zeroRuns(a.zrls);
    if (nonzero == 0) {
      s.append(coefCodeBits(a.entry, a.v), coefCodeLength(a.entry));
      s.write();
      break;
    }
    const VALUE b = take();
    s.append(coefCodeBits(a.entry, a.v), coefCodeLength(a.entry));
    if (__builtin_expect(b.zrls != 0, 0)) {
      s.write();
      zeroRuns(b.zrls);
    }
    s.append(coefCodeBits(b.entry, b.v), coefCodeLength(b.entry));
    s.write();
  }
  if (next != 64) {  // the block ends in zeros
    used |= codes->eob;
    s.append(coefCodeBits(codes->eob, 0), coefCodeLength(codes->eob));
  }
  if ((used & kHuffCoefCodeMissing) != 0) return false;
  sink = s;
  *dc_predictor = coef[0];
  return true;
}

}  // namespace huffsink
