// Progressive AC coding: first pass, refinement, end-of-band runs, flushes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "primitives/huffman_encode.h"
#include "primitives/huffman_encode_progressive.h"
#include "primitives/zigzag.h"
#include "support/expected_bits.h"

namespace {

using I = EXPECTED_BITS::ITEM;

// Symbols 0..254 with 8-bit codes equal to the symbol: the coded bytes show the
// symbols directly.
HUFF_ENCODE_TABLE identityTable() {
  uint8_t bits[16] = {};
  bits[7] = 255;
  uint8_t values[255];
  for (int i = 0; i < 255; ++i) values[i] = static_cast<uint8_t>(i);
  HUFF_ENCODE_TABLE t;
  EXPECT_EQ(buildHuffEncodeTable(bits, values, &t), PRIMITIVE_STATUS_OK);
  return t;
}

COEF_BLOCK zigzagBlock(std::initializer_list<std::pair<int, int>> entries) {
  COEF_BLOCK b{};
  for (auto [k, v] : entries) b.v[kZigzagBytes[k]] = static_cast<int16_t>(v);
  return b;
}

teststream::CODE_TABLE identityCodes() {
  uint8_t bits[16] = {};
  bits[7] = 255;
  uint8_t values[255];
  for (int i = 0; i < 255; ++i) values[i] = static_cast<uint8_t>(i);
  return teststream::makeCodes(bits, values);
}

struct SCAN {
  HUFF_ENCODE_TABLE table = identityTable();
  teststream::CODE_TABLE codes = identityCodes();
  HUFF_ENCODER_STATE state{};
  std::vector<uint8_t> out = std::vector<uint8_t>(1 << 16, 0xEE);
  int32_t pos = 0;
  int32_t room = 1 << 16;

  PRIMITIVE_STATUS first(const COEF_BLOCK& b, int ss, int se, int al) {
    return encodeBlockAcFirst(&b, out.data(), room, &pos, ss, se, al, &table, &state, 0);
  }
  PRIMITIVE_STATUS refine(const COEF_BLOCK& b, int ss, int se, int al) {
    return encodeBlockAcRefine(&b, out.data(), room, &pos, ss, se, al, &table, &state, 0);
  }
  PRIMITIVE_STATUS flush() {
    return encodeBlockAcFirst(nullptr, out.data(), room, &pos, 0, 0, 0, &table, &state, 1);
  }
  std::vector<uint8_t> bytes() const { return {out.begin(), out.begin() + pos}; }
  std::vector<uint8_t> expect(std::initializer_list<I> items) const {
    EXPECTED_BITS e(codes, codes);
    for (const I& i : items) e.add(i);
    return e.bytes();
  }
};

}  // namespace

TEST(HuffEncodeAc, ArgumentChecksInOrder) {
  SCAN s;
  COEF_BLOCK b{};
  auto first = [&](const COEF_BLOCK* blk, uint8_t* o, int32_t room, int32_t* p, int ss, int se,
                   int al, const HUFF_ENCODE_TABLE* t, HUFF_ENCODER_STATE* st, int flush) {
    return encodeBlockAcFirst(blk, o, room, p, ss, se, al, t, st, flush);
  };
  uint8_t* o = s.out.data();
  EXPECT_EQ(first(&b, nullptr, 0, nullptr, 0, 0, 0, nullptr, nullptr, 0), PRIMITIVE_STATUS_NULL_POINTER);
  EXPECT_EQ(first(&b, o, 0, nullptr, 0, 0, 0, nullptr, nullptr, 0), PRIMITIVE_STATUS_BAD_SIZE);
  EXPECT_EQ(first(&b, o, 9, nullptr, 1, 1, 0, &s.table, &s.state, 0), PRIMITIVE_STATUS_NULL_POINTER);
  EXPECT_EQ(first(&b, o, 9, &s.pos, 1, 1, 0, nullptr, &s.state, 1), PRIMITIVE_STATUS_NULL_POINTER);
  EXPECT_EQ(first(&b, o, 9, &s.pos, 1, 1, 0, &s.table, nullptr, 1), PRIMITIVE_STATUS_NULL_POINTER);
  EXPECT_EQ(first(nullptr, o, 9, &s.pos, 0, 0, 99, &s.table, &s.state, 0), PRIMITIVE_STATUS_NULL_POINTER);
  EXPECT_EQ(first(&b, o, 9, &s.pos, 0, 5, 0, &s.table, &s.state, 0), PRIMITIVE_STATUS_BAD_ARGUMENT);
  EXPECT_EQ(first(&b, o, 9, &s.pos, 6, 5, 0, &s.table, &s.state, 0), PRIMITIVE_STATUS_BAD_ARGUMENT);
  EXPECT_EQ(first(&b, o, 9, &s.pos, 1, 64, 0, &s.table, &s.state, 0), PRIMITIVE_STATUS_BAD_ARGUMENT);
  EXPECT_EQ(first(&b, o, 9, &s.pos, 1, 63, 14, &s.table, &s.state, 0), PRIMITIVE_STATUS_BAD_ARGUMENT);
  EXPECT_EQ(encodeBlockAcRefine(&b, o, 9, &s.pos, 1, 63, -1, &s.table, &s.state, 0), PRIMITIVE_STATUS_BAD_ARGUMENT);
  EXPECT_EQ(encodeBlockAcRefine(nullptr, o, 9, &s.pos, 1, 63, 0, &s.table, &s.state, 0), PRIMITIVE_STATUS_NULL_POINTER);
  EXPECT_EQ(s.pos, 0);
  EXPECT_EQ(s.state.eob_run, 0);
}

TEST(HuffEncodeAc, FirstPassSymbolsAndRuns) {
  SCAN s;
  // Al 1: -3 gives v = 1, category 1, bit NOT 1 = 0. 20 zeros: ZRL, then run 4.
  ASSERT_EQ(s.first(zigzagBlock({{1, -3}, {22, 8}}), 1, 63, 1), PRIMITIVE_STATUS_OK);
  // Coefficient at Se non-zero: no run increment.
  ASSERT_EQ(s.first(zigzagBlock({{5, 1}}), 1, 5, 0), PRIMITIVE_STATUS_OK);
  EXPECT_EQ(s.state.eob_run, 0);
  // Five all-zero bands (values below 1 << Al vanish) make one run of 5: EOB2, bits 01.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(s.first(zigzagBlock({{3, 1}}), 1, 63, 1), PRIMITIVE_STATUS_OK);
  EXPECT_EQ(s.state.eob_run, 5);
  EXPECT_EQ(s.pos, 0);  // everything still in the accumulator
  // A coded coefficient codes the pending run first.
  ASSERT_EQ(s.first(zigzagBlock({{2, -2}}), 1, 2, 0), PRIMITIVE_STATUS_OK);
  // A run of 1 at the flush is EOB0 without bits.
  ASSERT_EQ(s.first(COEF_BLOCK{}, 1, 63, 0), PRIMITIVE_STATUS_OK);
  ASSERT_EQ(s.flush(), PRIMITIVE_STATUS_OK);
  EXPECT_EQ(s.bytes(), s.expect({I::ac(0x01), I::raw(0, 1), I::ac(0xF0), I::ac(0x43),
                                 I::raw(4, 3),                            // run to 63 follows
                                 I::ac(0x00), I::ac(0x41), I::raw(1, 1),  // EOB0, 4 zeros
                                 I::ac(0x20), I::raw(1, 2),               // run of 5
                                 I::ac(0x12), I::raw(1, 2), I::ac(0x00)}));
  static const HUFF_ENCODER_STATE kCleared{};
  EXPECT_EQ(std::memcmp(&s.state, &kCleared, sizeof(kCleared)), 0);
}

TEST(HuffEncodeAc, LongestRunIsCodedAtOnce) {
  SCAN s;
  const COEF_BLOCK zero{};
  for (int i = 0; i < 32766; ++i) ASSERT_EQ(s.first(zero, 1, 63, 0), PRIMITIVE_STATUS_OK);
  EXPECT_EQ(s.state.eob_run, 32766);
  EXPECT_EQ(s.state.bit_count, 0);
  ASSERT_EQ(s.first(zero, 1, 63, 0), PRIMITIVE_STATUS_OK);
  EXPECT_EQ(s.state.eob_run, 0);
  EXPECT_EQ(s.state.bit_count, 8 + 14);
  ASSERT_EQ(s.flush(), PRIMITIVE_STATUS_OK);
  const std::vector<uint8_t> want = s.expect({I::ac(0xE0), I::raw(0x3FFF, 14)});
  EXPECT_EQ(s.bytes(), want);
  // A flush with nothing pending writes nothing.
  ASSERT_EQ(s.flush(), PRIMITIVE_STATUS_OK);
  EXPECT_EQ(s.bytes().size(), want.size());
}

TEST(HuffEncodeAc, FirstPassRefusesCategoriesAbove11) {
  SCAN s;
  EXPECT_EQ(s.first(zigzagBlock({{1, 2047}}), 1, 63, 0), PRIMITIVE_STATUS_OK);       // category 11 codes
  EXPECT_EQ(s.first(zigzagBlock({{1, 2048}}), 1, 63, 0), PRIMITIVE_STATUS_CODING_ERROR);
  // -32768 would be category 16, which no symbol carries: it is refused.
  EXPECT_EQ(s.first(zigzagBlock({{7, -32768}}), 1, 63, 0), PRIMITIVE_STATUS_CODING_ERROR);
  // After the point transform it is an ordinary value: 32768 >> 5 = 1024, category 11.
  EXPECT_EQ(s.first(zigzagBlock({{7, -32768}}), 1, 63, 5), PRIMITIVE_STATUS_OK);
}

TEST(HuffEncodeAc, RefinementCorrectionBitsAndRuns) {
  SCAN s;
  // Al 1: a = 3 (already non-zero, correction bit 1), a = 2 (bit 0), a = 1 newly
  // non-zero and negative (symbol run 1 size 1, sign bit 0), then a zero at Se.
  ASSERT_EQ(s.refine(zigzagBlock({{1, 6}, {2, 0}, {3, -4}, {4, -2}}), 1, 5, 1), PRIMITIVE_STATUS_OK);
  EXPECT_EQ(s.state.eob_run, 1);
  EXPECT_EQ(s.state.correction_count, 0);
  // Only already non-zero coefficients after the last new one: the block joins the
  // run with its correction bits buffered.
  ASSERT_EQ(s.refine(zigzagBlock({{1, 3}, {9, -2}}), 1, 63, 0), PRIMITIVE_STATUS_OK);
  EXPECT_EQ(s.state.eob_run, 2);
  EXPECT_EQ(s.state.correction_count, 2);
  // 17 zeros before a new coefficient: the run and its bits, ZRL, this block's
  // bits, then the symbol; zeros after it are absorbed by a new run.
  ASSERT_EQ(s.refine(zigzagBlock({{1, 5}, {19, 1}}), 1, 63, 0), PRIMITIVE_STATUS_OK);
  EXPECT_EQ(s.state.eob_run, 1);
  ASSERT_EQ(s.flush(), PRIMITIVE_STATUS_OK);
  EXPECT_EQ(s.bytes(),
            s.expect({I::ac(0x11), I::raw(0, 1), I::raw(1, 1), I::raw(0, 1),    // block 1
                      I::ac(0x10), I::raw(0, 1), I::raw(1, 1), I::raw(0, 1),    // run of 2
                      I::ac(0xF0), I::raw(1, 1), I::ac(0x11), I::raw(1, 1),     // block 3
                      I::ac(0x00)}));
}

TEST(HuffEncodeAc, RefinementZerosPastTheLastNewCoefficientNeedNoZrl) {
  SCAN s;
  // 40 zeros then an already non-zero coefficient: no ZRL, the block joins the run.
  ASSERT_EQ(s.refine(zigzagBlock({{41, 2}}), 1, 63, 0), PRIMITIVE_STATUS_OK);
  EXPECT_EQ(s.state.eob_run, 1);
  EXPECT_EQ(s.state.correction_count, 1);
  ASSERT_EQ(s.flush(), PRIMITIVE_STATUS_OK);
  EXPECT_EQ(s.bytes(), s.expect({I::ac(0x00), I::raw(0, 1)}));
}

TEST(HuffEncodeAc, RefinementCodesTheRunWhenCorrectionBitsPass937) {
  SCAN s;
  // 62 correction bits per block (positions 1..62, a = 3 or 2 alternately).
  COEF_BLOCK b{};
  for (int k = 1; k <= 62; ++k) b.v[kZigzagBytes[k]] = static_cast<int16_t>(k % 2 ? 3 : 2);
  for (int i = 0; i < 15; ++i) ASSERT_EQ(s.refine(b, 1, 63, 0), PRIMITIVE_STATUS_OK);
  EXPECT_EQ(s.state.correction_count, 930);
  EXPECT_EQ(s.state.eob_run, 15);
  ASSERT_EQ(s.refine(b, 1, 63, 0), PRIMITIVE_STATUS_OK);  // 992 > 937: coded at once
  EXPECT_EQ(s.state.correction_count, 0);
  EXPECT_EQ(s.state.eob_run, 0);
  ASSERT_EQ(s.flush(), PRIMITIVE_STATUS_OK);
  std::vector<uint8_t> got = s.bytes();
  // EOB4 (symbol 0x40) with the low 4 bits of 16, then 992 correction bits.
  EXPECTED_BITS want(s.codes, s.codes);
  want.add(I::ac(0x40));
  want.addBits(0, 4);
  for (int i = 0; i < 16; ++i)
    for (uint32_t k = 1; k <= 62; ++k) want.addBits(k % 2, 1);
  EXPECT_EQ(got, want.bytes());
}

// A 0xFF is written only together with its stuffed 0x00: when the 0x00 does
// not fit, the coder reports the end of the room and the byte stays pending.
TEST(HuffEncodeAc, NeverWritesAn0xFFWithoutIts0x00) {
  SCAN s;
  // Symbol 0xFE then raw bits 1...: the second byte is 0xFF.
  COEF_BLOCK b = zigzagBlock({{1, 255}});  // symbol 0x08, bits 11111111
  ASSERT_EQ(s.first(b, 1, 1, 0), PRIMITIVE_STATUS_OK);
  s.room = 2;  // the 0x08 and the 0xFF fit, its 0x00 does not
  EXPECT_EQ(s.flush(), PRIMITIVE_STATUS_END_OF_BUFFER);
  EXPECT_EQ(s.pos, 1);
  EXPECT_EQ(s.out[0], 0x08);
  EXPECT_EQ(s.out[1], 0xEE);

  // Inside a block: the accumulator fills and the room ends on an 0xFF.
  SCAN t;
  t.room = 8;
  const COEF_BLOCK full = zigzagBlock({{1, 255}, {2, 255}, {3, 255}, {4, 255}, {5, 255}, {6, 255}});
  PRIMITIVE_STATUS st = PRIMITIVE_STATUS_OK;
  for (int i = 0; i < 4 && st == PRIMITIVE_STATUS_OK; ++i) st = t.first(full, 1, 63, 0);
  EXPECT_EQ(st, PRIMITIVE_STATUS_END_OF_BUFFER);
  const size_t written = static_cast<size_t>(t.pos);
  for (size_t i = 0; i < written; ++i) {
    if (t.out[i] == 0xFF) {
      ASSERT_LT(i + 1, written);
      EXPECT_EQ(t.out[i + 1], 0x00);
    }
  }
  EXPECT_LE(t.pos, 8);
  EXPECT_EQ(t.out[8], 0xEE);
}

TEST(HuffEncodeAc, MissingCodesGive64) {
  SCAN s;
  uint8_t bits[16] = {};
  bits[1] = 1;
  const uint8_t values[1] = {0x01};
  ASSERT_EQ(buildHuffEncodeTable(bits, values, &s.table), PRIMITIVE_STATUS_OK);
  EXPECT_EQ(s.first(zigzagBlock({{1, 1}}), 1, 63, 0), PRIMITIVE_STATUS_OK);
  EXPECT_EQ(s.first(zigzagBlock({{1, 2}}), 1, 63, 0), PRIMITIVE_STATUS_BAD_HUFFMAN_TABLE);
  EXPECT_EQ(s.first(zigzagBlock({{17, 1}}), 1, 63, 0), PRIMITIVE_STATUS_BAD_HUFFMAN_TABLE);
  // A pending run without an EOB code: the flush reports it, still ends the
  // scan and clears the state.
  EXPECT_EQ(s.first(COEF_BLOCK{}, 1, 63, 0), PRIMITIVE_STATUS_OK);
  EXPECT_EQ(s.flush(), PRIMITIVE_STATUS_BAD_HUFFMAN_TABLE);
  EXPECT_EQ(s.state.eob_run, 0);
  EXPECT_EQ(s.state.bit_count, 0);
}

// Whatever the room, the coders write a prefix of the stream a large room gives,
// never past the room and never an 0xFF without its 0x00; running out of room is
// reported, in the middle of a block too.
TEST(HuffEncodeAc, SmallRoomsGiveAPrefixOfTheStream) {
  std::mt19937 rng(99);
  std::vector<COEF_BLOCK> blocks(24);
  // Magnitudes of all ones (after the point transform) make many 0xFF bytes.
  for (COEF_BLOCK& b : blocks)
    for (int i = 1; i < 64; ++i)
      if (rng() % 3 == 0) b.v[i] = static_cast<int16_t>(rng() % 4 ? 510 : static_cast<int>(rng() % 511) - 255);
  for (int refine = 0; refine < 2; ++refine) {
    auto code = [&](SCAN& s) {
      PRIMITIVE_STATUS st = PRIMITIVE_STATUS_OK;
      for (const COEF_BLOCK& b : blocks) {
        st = refine ? s.refine(b, 1, 63, 1) : s.first(b, 1, 63, 1);
        if (st != PRIMITIVE_STATUS_OK) return st;
      }
      return s.flush();
    };
    SCAN full;
    ASSERT_EQ(code(full), PRIMITIVE_STATUS_OK);
    const std::vector<uint8_t> want = full.bytes();
    for (int32_t room = 1; room < static_cast<int32_t>(want.size()); ++room) {
      SCAN s;
      s.room = room;
      const PRIMITIVE_STATUS st = code(s);
      ASSERT_EQ(st, PRIMITIVE_STATUS_END_OF_BUFFER) << room;
      ASSERT_LE(s.pos, room);
      ASSERT_TRUE(std::equal(s.out.begin(), s.out.begin() + s.pos, want.begin())) << room;
      // A stuffed pair ends in 0x00: the last byte written is never a lone 0xFF.
      if (s.pos > 0) { ASSERT_NE(s.out[static_cast<size_t>(s.pos) - 1], 0xFF) << room; }
      ASSERT_TRUE(std::all_of(s.out.begin() + room, s.out.begin() + room + 64,
                              [](uint8_t x) { return x == 0xEE; }))
          << room;
    }
  }
}
