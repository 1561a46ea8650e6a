// Code tables, the bit writer, sequential and DC block coding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "primitives/huffman_encode.h"
#include "primitives/zigzag.h"
#include "rmx.h"
#include "support/annex_k_tables.h"
#include "support/expected_bits.h"
#include "support/random_cases.h"

namespace {

// Sets the number of rounds in FastAndExactPathsAgreeOnRandomBlocks and also its acceptance
// threshold, so the demand that more than half of the blocks take the fast path scales with the
// count.
constexpr int kRandomBlocks = rmxtest::randomCases(200000, 20000);

// A failed build is recorded by EXPECT_EQ but does not stop the test: the table is returned either
// way, because the ASSERT macros cannot be used in a function that returns a value.
HUFF_ENCODE_TABLE buildOrDie(const ANNEX_K_TABLE& t) {
  HUFF_ENCODE_TABLE table;
  EXPECT_EQ(buildHuffEncodeTable(t.bits, t.huffval, &table), PRIMITIVE_STATUS_OK);
  return table;
}

// Pairs the tables given to the encoder with codes derived separately by makeCodes from the same
// bits and huffval lists, so a wrong code from buildHuffEncodeTable shows up as a byte mismatch.
struct TABLES {
  HUFF_ENCODE_TABLE dc = buildOrDie(kAnnexKDcLuminance);
  HUFF_ENCODE_TABLE ac = buildOrDie(kAnnexKAcLuminance);
  // The same codes made by the test stream writer, for expected bytes.
  teststream::CODE_TABLE dcCodes =
      teststream::makeCodes(kAnnexKDcLuminance.bits, kAnnexKDcLuminance.huffval);
  teststream::CODE_TABLE acCodes =
      teststream::makeCodes(kAnnexKAcLuminance.bits, kAnnexKAcLuminance.huffval);
};

// Takes (zigzag position, value) pairs; kZigzagBytes turns the position, which must be 0..63, into
// an index of b.v. Positions not listed stay zero, a repeated position keeps its last value, and a
// value must fit in 16 signed bits.
COEF_BLOCK zigzagBlock(std::initializer_list<std::pair<int, int>> entries) {
  COEF_BLOCK b{};
  for (auto [k, v] : entries) b.v[kZigzagBytes[k]] = static_cast<int16_t>(v);
  return b;
}

// After a failure, bytes still holds what was written before it, so status has to be checked
// before the bytes are taken as a full stream.
struct CODED {
  std::vector<uint8_t> bytes;
  PRIMITIVE_STATUS status;
};

// Codes the blocks with encodeBlockBaseline from a cleared state and flushes.
CODED codeBaseline(const std::vector<COEF_BLOCK>& blocks, const TABLES& t, int32_t room = 4096) {
  // The buffer is exactly as long as the room passed on, so codeBaseline can force the end of the
  // room by its size alone.
  std::vector<uint8_t> out(static_cast<size_t>(room), 0xEE);
  HUFF_ENCODER_STATE state{};
  int16_t pred = 0;
  int32_t pos = 0;
  for (const COEF_BLOCK& b : blocks) {
    // pred and state live across the loop: each DC value is coded as a difference from the block
    // before, and the bits of an unfinished byte wait in state for the next block.
    PRIMITIVE_STATUS s =
        encodeBlockBaseline(&b, out.data(), room, &pos, &pred, &t.dc, &t.ac, &state, 0);
    // This early return skips the flush, so bits still pending in state are missing from the
    // result.
    if (s != PRIMITIVE_STATUS_OK) return {std::vector<uint8_t>(out.begin(), out.begin() + pos), s};
  }
  // A flush needs just the output and the state; the block, predictor and tables may be null here.
  PRIMITIVE_STATUS s = encodeBlockBaseline(nullptr, out.data(), room, &pos, nullptr, nullptr,
                                           nullptr, &state, 1);
  return {std::vector<uint8_t>(out.begin(), out.begin() + pos), s};
}

}  // namespace

// An entry holds the code length from bit 16 up and the code itself below. Category 11 is nine
// bits, 1 1111 1110, hence 9 and 0x1FE. A symbol that has no code keeps an entry of 0, that is,
// length 0.
TEST(HuffEncodeTable, AnnexKTablesBuildWithTheirCanonicalCodes) {
  TABLES t;
  HUFF_ENCODE_TABLE dcc = buildOrDie(kAnnexKDcChrominance);
  HUFF_ENCODE_TABLE acc = buildOrDie(kAnnexKAcChrominance);
  // Table K.3: category 0 is 00, category 11 is 111111110.
  EXPECT_EQ(t.dc.entry[0], (2u << 16) | 0x0u);
  EXPECT_EQ(t.dc.entry[11], (9u << 16) | 0x1FEu);
  EXPECT_EQ(t.dc.entry[12], 0u);
  // Table K.5: EOB 1010, 0/1 00, ZRL 11111111001, 15/10 1111111111111110.
  EXPECT_EQ(t.ac.entry[0x00], (4u << 16) | 0xAu);
  EXPECT_EQ(t.ac.entry[0x01], (2u << 16) | 0x0u);
  EXPECT_EQ(t.ac.entry[0xF0], (11u << 16) | 0x7F9u);
  // AC entries are indexed by run * 16 + size: 0xFA is run 15 with size 10, and 0x0B below is run
  // 0 with size 11, for which table K.5 lists no code.
  EXPECT_EQ(t.ac.entry[0xFA], (16u << 16) | 0xFFFEu);
  EXPECT_EQ(t.ac.entry[0x0B], 0u);
  // Tables K.4 and K.6.
  EXPECT_EQ(dcc.entry[0], (2u << 16) | 0x0u);
  EXPECT_EQ(acc.entry[0x00], (2u << 16) | 0x0u);
  EXPECT_EQ(acc.entry[0xF0], (10u << 16) | 0x3FAu);
}

// Codes are assigned in increasing order, and a code made of ones alone is refused at whatever
// length it appears. Counts of 1, 1, 1 give 0, 10, 110 and pass; counts of 1, 2 give 0, 10, 11 and
// fail on the 11.
TEST(HuffEncodeTable, RefusesCodesThatDoNotFit) {
  uint8_t values[256];
  // Holds one value for each possible byte symbol. The case with 257 codes asks for one more than
  // that, so its refusal has to come from the counts.
  for (int i = 0; i < 256; ++i) values[i] = static_cast<uint8_t>(i);
  struct CASE {
    const char* name;
    std::vector<std::pair<int, int>> bits;  // (length, count)
    PRIMITIVE_STATUS expected;
  };
  const CASE cases[] = {
      {"257 codes", {{9, 255}, {10, 2}}, PRIMITIVE_STATUS_BAD_HUFFMAN_TABLE},
      {"three codes of length 1", {{1, 3}}, PRIMITIVE_STATUS_BAD_HUFFMAN_TABLE},
      {"complete code of two 1-bit codes", {{1, 2}}, PRIMITIVE_STATUS_BAD_HUFFMAN_TABLE},
      {"all-ones 2-bit code", {{2, 4}}, PRIMITIVE_STATUS_BAD_HUFFMAN_TABLE},
      {"all-ones 16-bit code", {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1},
                                {9, 1}, {10, 1}, {11, 1}, {12, 1}, {13, 1}, {14, 1}, {15, 1},
                                {16, 2}},
       PRIMITIVE_STATUS_BAD_HUFFMAN_TABLE},
      {"one short of all ones", {{1, 1}, {2, 1}, {3, 1}}, PRIMITIVE_STATUS_OK},
      {"complete 2-bit code after a 1-bit code", {{1, 1}, {2, 2}}, PRIMITIVE_STATUS_BAD_HUFFMAN_TABLE},
      {"256 codes", {{8, 128}, {9, 128}}, PRIMITIVE_STATUS_OK},
  };
  for (const CASE& c : cases) {
    uint8_t bits[16] = {};
    // Index 0 of bits counts the codes of length 1, hence l - 1.
    for (auto [l, n] : c.bits) bits[l - 1] = static_cast<uint8_t>(n);
    HUFF_ENCODE_TABLE table;
    // The junk fill makes the comparison below meaningful: the table can equal a zeroed one only
    // if the failed build cleared it.
    std::memset(&table, 0x5A, sizeof(table));
    EXPECT_EQ(buildHuffEncodeTable(bits, values, &table), c.expected) << c.name;
    if (c.expected != PRIMITIVE_STATUS_OK) {
      // After a refusal no symbol has a code, so coding with such a table ends in a missing-code
      // status instead of using stale codes.
      static const HUFF_ENCODE_TABLE kCleared{};
      EXPECT_EQ(std::memcmp(&table, &kCleared, sizeof(table)), 0) << c.name;
    }
  }
  uint8_t bits[16] = {};
  HUFF_ENCODE_TABLE table;
  EXPECT_EQ(buildHuffEncodeTable(nullptr, values, &table), PRIMITIVE_STATUS_NULL_POINTER);
  EXPECT_EQ(buildHuffEncodeTable(bits, nullptr, &table), PRIMITIVE_STATUS_NULL_POINTER);
  EXPECT_EQ(buildHuffEncodeTable(bits, values, nullptr), PRIMITIVE_STATUS_NULL_POINTER);

  // A symbol listed twice keeps its last code.
  const uint8_t twice[3] = {7, 7, 9};
  bits[1] = 3;
  ASSERT_EQ(buildHuffEncodeTable(bits, twice, &table), PRIMITIVE_STATUS_OK);
  // The three 2-bit codes are 00, 01 and 10. Symbol 7 is given 00 first, then 01 replaces it;
  // symbol 9 gets 10.
  EXPECT_EQ(table.entry[7], (2u << 16) | 1u);
  EXPECT_EQ(table.entry[9], (2u << 16) | 2u);
}

TEST(HuffBitWriter, StuffsEveryFFAndStopsAtTheRoom) {
  HUFF_ENCODER_STATE state{};
  uint8_t out[8];
  std::memset(out, 0xEE, sizeof(out));
  int32_t pos = 0;
  // Six bits do not fill a byte, so they stay in the state and pos does not move.
  EXPECT_EQ(writeBits(0x3F, 6, out, 8, &pos, &state), PRIMITIVE_STATUS_OK);
  EXPECT_EQ(pos, 0);
  EXPECT_EQ(state.bit_count, 6);
  EXPECT_EQ(writeBits(0xFFF, 12, out, 8, &pos, &state), PRIMITIVE_STATUS_OK);  // 18 ones: two bytes
  EXPECT_EQ(pos, 4);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{0xFF, 0x00, 0xFF, 0x00}));
  // Of the 18 ones, 16 went out as two 0xFF bytes, each followed by its 0x00. The 2 left over sit
  // in the low bits of bit_buffer, with nothing above them.
  EXPECT_EQ(state.bit_count, 2);
  EXPECT_EQ(state.bit_buffer, 3u);
  // A length of 0 is what the table holds for a symbol without a code, so the writer itself
  // reports the missing code and callers need no separate lookup check.
  EXPECT_EQ(writeBits(5, 0, out, 8, &pos, &state), PRIMITIVE_STATUS_BAD_HUFFMAN_TABLE);

  // The room ends right after a 0xFF: -62, the byte stays written, the state is kept.
  HUFF_ENCODER_STATE s2{};
  pos = 0;
  // The eight bits count as consumed although the call fails, so pos can stop behind an 0xFF that
  // lacks its 0x00. The progressive AC coders differ here: they keep such a byte pending.
  EXPECT_EQ(writeBits(0xFF, 8, out, 1, &pos, &s2), PRIMITIVE_STATUS_END_OF_BUFFER);
  EXPECT_EQ(pos, 1);
  EXPECT_EQ(out[0], 0xFF);
  EXPECT_EQ(s2.bit_count, 0);
  pos = 1;
  // With pos already equal to the room, no byte is stored and pos stays where it is.
  EXPECT_EQ(writeBits(0x12, 8, out, 1, &pos, &s2), PRIMITIVE_STATUS_END_OF_BUFFER);
  EXPECT_EQ(pos, 1);
}

TEST(HuffBitWriter, FlushCompletesTheLastByteWithOnes) {
  TABLES t;
  uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  HUFF_ENCODER_STATE state{};
  int32_t pos = 0;
  // One pending 1-bit becomes 0xFF with its 0x00.
  ASSERT_EQ(writeBits(1, 1, out, 4, &pos, &state), PRIMITIVE_STATUS_OK);
  // The pending 1 is padded with seven ones, and the resulting 0xFF is stuffed like any other, so
  // flushing a single bit can take two bytes of room.
  EXPECT_EQ(encodeBlockBaseline(nullptr, out, 4, &pos, nullptr, nullptr, nullptr, &state, 1), PRIMITIVE_STATUS_OK);
  EXPECT_EQ(pos, 2);
  EXPECT_EQ(out[0], 0xFF);
  EXPECT_EQ(out[1], 0x00);
  EXPECT_EQ(state.bit_count, 0);
  // Nothing pending: nothing written, for every sequential and DC entry.
  EXPECT_EQ(encodeBlockDcFirst(nullptr, out, 4, &pos, nullptr, 0, nullptr, &state, 1), PRIMITIVE_STATUS_OK);
  EXPECT_EQ(encodeBlockDcRefine(nullptr, out, 4, &pos, 0, &state, 1), PRIMITIVE_STATUS_OK);
  EXPECT_EQ(pos, 2);
  // Pending 0, flushed: 0x7F.
  ASSERT_EQ(writeBits(0, 1, out, 4, &pos, &state), PRIMITIVE_STATUS_OK);
  // The flush works on the shared state whichever entry point is called, so bits queued by
  // writeBits can be finished by the DC refinement coder. Here 0 followed by seven ones gives
  // 0x7F, which needs no stuffing.
  EXPECT_EQ(encodeBlockDcRefine(nullptr, out, 4, &pos, 0, &state, 1), PRIMITIVE_STATUS_OK);
  EXPECT_EQ(pos, 3);
  EXPECT_EQ(out[2], 0x7F);
}

// Several calls break more than one rule at once, and the status returned shows which check comes
// first. A caller that relies on a particular status depends on this order.
TEST(HuffEncodeBaseline, ArgumentChecksInOrder) {
  TABLES t;
  COEF_BLOCK b{};
  uint8_t out[64];
  HUFF_ENCODER_STATE st{};
  int32_t pos = 0;
  int16_t pred = 0;
  EXPECT_EQ(encodeBlockBaseline(&b, nullptr, 0, nullptr, &pred, &t.dc, &t.ac, &st, 0), PRIMITIVE_STATUS_NULL_POINTER);
  // Both the room and the position pointer are bad; BAD_SIZE shows that the room is tested before
  // the position pointer.
  EXPECT_EQ(encodeBlockBaseline(&b, out, 0, nullptr, &pred, &t.dc, &t.ac, &st, 0), PRIMITIVE_STATUS_BAD_SIZE);
  EXPECT_EQ(encodeBlockBaseline(&b, out, 64, nullptr, &pred, &t.dc, &t.ac, &st, 0), PRIMITIVE_STATUS_NULL_POINTER);
  EXPECT_EQ(encodeBlockBaseline(&b, out, 64, &pos, &pred, &t.dc, &t.ac, nullptr, 0), PRIMITIVE_STATUS_NULL_POINTER);
  EXPECT_EQ(encodeBlockBaseline(nullptr, out, 64, &pos, &pred, &t.dc, &t.ac, &st, 0), PRIMITIVE_STATUS_NULL_POINTER);
  EXPECT_EQ(encodeBlockBaseline(&b, out, 64, &pos, nullptr, &t.dc, &t.ac, &st, 0), PRIMITIVE_STATUS_NULL_POINTER);
  EXPECT_EQ(encodeBlockBaseline(&b, out, 64, &pos, &pred, nullptr, &t.ac, &st, 0), PRIMITIVE_STATUS_NULL_POINTER);
  EXPECT_EQ(encodeBlockBaseline(&b, out, 64, &pos, &pred, &t.dc, nullptr, &st, 0), PRIMITIVE_STATUS_NULL_POINTER);
  EXPECT_EQ(encodeBlockDcFirst(&b, out, 64, &pos, &pred, 14, &t.dc, &st, 0), PRIMITIVE_STATUS_BAD_ARGUMENT);
  // The table is null as well, so the shift range is tested before the table. The next call, with
  // shift 13, passes the range and fails on the null table; the accepted range is thus 0..13.
  EXPECT_EQ(encodeBlockDcFirst(&b, out, 64, &pos, &pred, -1, nullptr, &st, 0), PRIMITIVE_STATUS_BAD_ARGUMENT);
  EXPECT_EQ(encodeBlockDcFirst(&b, out, 64, &pos, &pred, 13, nullptr, &st, 0), PRIMITIVE_STATUS_NULL_POINTER);
  // Shift 99 is out of range too, yet the null predictor is reported: it is tested before the
  // shift.
  EXPECT_EQ(encodeBlockDcFirst(&b, out, 64, &pos, nullptr, 99, &t.dc, &st, 0), PRIMITIVE_STATUS_NULL_POINTER);
  EXPECT_EQ(encodeBlockDcRefine(&b, out, -1, &pos, 0, &st, 0), PRIMITIVE_STATUS_BAD_SIZE);
  EXPECT_EQ(encodeBlockDcRefine(nullptr, out, 64, &pos, 99, &st, 0), PRIMITIVE_STATUS_NULL_POINTER);
  EXPECT_EQ(encodeBlockDcRefine(&b, out, 64, &pos, 14, &st, 0), PRIMITIVE_STATUS_BAD_ARGUMENT);
  // None of the refused calls moved the output position or the predictor.
  EXPECT_EQ(pos, 0);
  EXPECT_EQ(pred, 0);
}

TEST(HuffEncodeBaseline, BlocksCodeTheirSymbols) {
  TABLES t;
  struct CASE {
    const char* name;
    COEF_BLOCK block;
    std::vector<EXPECTED_BITS::ITEM> items;  // codes of the DC then the AC table
  };
  using I = EXPECTED_BITS::ITEM;
  // In the position 63 case, 62 zeros lie before the value: three ZRL cover 48 and leave a run of
  // 14, and -2 has category 2, giving 0xE2. A negative value v is sent as the low bits of v - 1,
  // so -2 becomes 01 and -1023 becomes ten zeros.
  const CASE cases[] = {
      {"all AC zero: DC then EOB", zigzagBlock({{0, 0}}), {I::dc(0), I::ac(0x00)}},
      {"DC difference -1: category 1, bit 0", zigzagBlock({{0, -1}}),
       {I::dc(1), I::raw(0, 1), I::ac(0x00)}},
      {"position 63 non-zero: no EOB", zigzagBlock({{0, 5}, {63, -2}}),
       {I::dc(3), I::raw(5, 3), I::ac(0xF0), I::ac(0xF0), I::ac(0xF0), I::ac(0xE2),
        I::raw(1, 2)}},
      {"17 zeros: ZRL then run 1", zigzagBlock({{18, 1}}),
       {I::dc(0), I::ac(0xF0), I::ac(0x11), I::raw(1, 1), I::ac(0x00)}},
      {"category 10 both signs", zigzagBlock({{1, 1023}, {2, -1023}}),
       {I::dc(0), I::ac(0x0A), I::raw(1023, 10), I::ac(0x0A), I::raw(0, 10), I::ac(0x00)}},
  };
  for (const CASE& c : cases) {
    EXPECTED_BITS e(t.dcCodes, t.acCodes);
    for (const I& item : c.items) e.add(item);
    const CODED got = codeBaseline({c.block}, t);
    EXPECT_EQ(got.status, PRIMITIVE_STATUS_OK) << c.name;
    EXPECT_EQ(got.bytes, e.bytes()) << c.name;
    // The same block with too little room for the fast kernel, on the exact path.
    const CODED exact = codeBaseline({c.block}, t, static_cast<int32_t>(got.bytes.size()));
    // Room equal to the length of the stream is enough: landing exactly on the end, final flush
    // included, is not an END_OF_BUFFER.
    EXPECT_EQ(exact.status, PRIMITIVE_STATUS_OK) << c.name;
    EXPECT_EQ(exact.bytes, got.bytes) << c.name;
  }
}

TEST(HuffEncodeBaseline, SymbolWithoutCodeAndRoomEnd) {
  TABLES t;
  // Category 11 has no AC code in table K.5.
  const COEF_BLOCK big = zigzagBlock({{1, 1024}});
  EXPECT_EQ(codeBaseline({big}, t).status, PRIMITIVE_STATUS_BAD_HUFFMAN_TABLE);
  // A DC difference of category 12 has no code either.
  const COEF_BLOCK dc = zigzagBlock({{0, 2048}});
  // The predictor starts at 0, so the difference is the full 2048. This coder reports the missing
  // table code, while encodeBlockDcFirst answers a category 12 difference with CODING_ERROR.
  EXPECT_EQ(codeBaseline({dc}, t).status, PRIMITIVE_STATUS_BAD_HUFFMAN_TABLE);
  // Two bytes of room for a block needing more.
  const COEF_BLOCK busy = zigzagBlock({{1, 100}, {2, -100}, {3, 100}, {4, -100}});
  // The four values carry 7 magnitude bits each; those 28 bits alone exceed the 16 that fit,
  // before any codes are counted.
  EXPECT_EQ(codeBaseline({busy}, t, 2).status, PRIMITIVE_STATUS_END_OF_BUFFER);
}

// -32768 would be category 16, which no run/size symbol can carry: both paths
// refuse it.
TEST(HuffEncodeBaseline, RefusesAcMinus32768OnBothPaths) {
  TABLES t;
  const COEF_BLOCK b = zigzagBlock({{0, 3}, {5, -32768}});
  uint8_t out[256];
  for (int path = 0; path < 2; ++path) {
    HUFF_ENCODER_STATE st{};
    int32_t pos = 0;
    int16_t pred = 0;
    if (path == 0) {
      // The fast kernel declines instead of failing. Since pred and pos are untouched, although
      // the DC value is 3, the same variables can go straight into the call below.
      EXPECT_EQ(encodeBlockBaselineFast(&b, out, 256, &pos, &pred, &t.dc, &t.ac, &st),
                PRIMITIVE_STATUS_RETRY_SLOW_PATH);
      EXPECT_EQ(pred, 0);
      EXPECT_EQ(pos, 0);
      EXPECT_EQ(encodeBlockBaseline(&b, out, 256, &pos, &pred, &t.dc, &t.ac, &st, 0),
                PRIMITIVE_STATUS_CODING_ERROR);
    } else {
      EXPECT_EQ(encodeBlockBaselineExact(&b, out, 256, &pos, &pred, &t.dc, &t.ac, &st),
                PRIMITIVE_STATUS_CODING_ERROR);
    }
  }
}

// Runs each block through the fast kernel, the exact coder and the public entry from identical
// starting states. The entry must match the exact coder in all respects, failures included; the
// fast kernel must either match it or decline without changing the caller's state.
TEST(HuffEncodeBaseline, FastAndExactPathsAgreeOnRandomBlocks) {
  TABLES t;
  std::mt19937 rng(1234);
  std::vector<uint8_t> outFast(600), outExact(600), outEntry(600);
  int accepted = 0;
  for (int n = 0; n < kRandomBlocks; ++n) {
    COEF_BLOCK b{};
    const int density = static_cast<int>(rng() % 64);
    const int magnitude = 1 << (rng() % 12);  // up to category 11 (no code: decline)
    for (int i = 0; i < 64; ++i) {
      if (static_cast<int>(rng() % 64) < density) {
        // Yields -magnitude..magnitude; for magnitude 1 that is -1, 0 or 1. The inner cast to int
        // comes before the subtraction, which would wrap in unsigned arithmetic.
        b.v[i] = static_cast<int16_t>(static_cast<int>(rng() % static_cast<uint32_t>(2 * magnitude + 1)) - magnitude);
      }
    }
    if (rng() % 200 == 0) b.v[rng() % 64] = -32768;
    if (rng() % 50 == 0) b.v[0] = static_cast<int16_t>(rng());
    HUFF_ENCODER_STATE s0{};
    s0.bit_count = static_cast<int32_t>(rng() % 8);
    // Keeps the state valid: 0 to 7 pending bits with nothing set above them. A bit_count of 3
    // gives the mask 7.
    s0.bit_buffer = rng() & ((1u << s0.bit_count) - 1);
    if (rng() % 4 == 0) s0.bit_buffer = (1u << s0.bit_count) - 1;  // ones feed 0xFF bytes
    const int16_t pred0 = static_cast<int16_t>(static_cast<int>(rng() % 2047) - 1023);
    // About a third of the rounds get a room of 1 to 80 bytes, so that it can run out inside a
    // block. pos0 is below room, which leaves at least one free byte at the start.
    const int32_t room = rng() % 3 == 0 ? static_cast<int32_t>(1 + rng() % 80) : 600;
    const int32_t pos0 = static_cast<int32_t>(rng() % static_cast<uint32_t>(room));

    std::fill(outFast.begin(), outFast.end(), 0xEE);
    std::fill(outExact.begin(), outExact.end(), 0xEE);
    std::fill(outEntry.begin(), outEntry.end(), 0xEE);
    HUFF_ENCODER_STATE sf = s0, se = s0, sn = s0;
    int16_t pf = pred0, pe = pred0, pn = pred0;
    int32_t qf = pos0, qe = pos0, qn = pos0;
    const PRIMITIVE_STATUS rf =
        encodeBlockBaselineFast(&b, outFast.data(), room, &qf, &pf, &t.dc, &t.ac, &sf);
    const PRIMITIVE_STATUS re =
        encodeBlockBaselineExact(&b, outExact.data(), room, &qe, &pe, &t.dc, &t.ac, &se);
    const PRIMITIVE_STATUS rn =
        encodeBlockBaseline(&b, outEntry.data(), room, &qn, &pn, &t.dc, &t.ac, &sn, 0);
    ASSERT_EQ(rn, re) << n;
    ASSERT_EQ(qn, qe) << n;
    ASSERT_EQ(pn, pe) << n;
    ASSERT_EQ(sn.bit_count, se.bit_count) << n;
    ASSERT_EQ(sn.bit_buffer, se.bit_buffer) << n;
    // Compares the bytes up to the exact coder's position; those before pos0 are still the 0xEE
    // fill in both buffers.
    ASSERT_TRUE(std::equal(outEntry.begin(), outEntry.begin() + qe, outExact.begin())) << n;
    if (rf == PRIMITIVE_STATUS_OK) {
      ++accepted;
      ASSERT_EQ(re, PRIMITIVE_STATUS_OK) << n;
      ASSERT_EQ(qf, qe) << n;
      ASSERT_EQ(pf, pe) << n;
      ASSERT_EQ(sf.bit_count, se.bit_count) << n;
      ASSERT_EQ(sf.bit_buffer, se.bit_buffer) << n;
      ASSERT_TRUE(std::equal(outFast.begin(), outFast.begin() + qe, outExact.begin())) << n;
    } else {
      // A decline must restore or leave alone the position, predictor and state. Bytes of outFast
      // below the room are not checked in this case, so a retry must write its output again from
      // pos0.
      ASSERT_EQ(rf, PRIMITIVE_STATUS_RETRY_SLOW_PATH) << n;
      ASSERT_EQ(qf, pos0) << n;
      ASSERT_EQ(pf, pred0) << n;
      ASSERT_EQ(std::memcmp(&sf, &s0, sizeof(s0)), 0) << n;
    }
    // Nothing is ever written at or past the room.
    ASSERT_TRUE(std::all_of(outFast.begin() + room, outFast.end(), [](uint8_t x) { return x == 0xEE; }));
    ASSERT_TRUE(std::all_of(outExact.begin() + room, outExact.end(), [](uint8_t x) { return x == 0xEE; }));
  }
  // Without this, a fast kernel that declined every block would pass the whole loop.
  EXPECT_GT(accepted, kRandomBlocks / 2);
}

// Random blocks in sequence coded as the test stream's plain F.1.2 coder codes them.
TEST(HuffEncodeBaseline, MatchesAPlainCoderOnRandomBlocks) {
  TABLES t;
  std::mt19937 rng(4321);
  std::vector<COEF_BLOCK> blocks(2000);
  for (COEF_BLOCK& b : blocks) {
    const int density = static_cast<int>(rng() % 64);
    // The values stay within 1 - magnitude..magnitude - 1, so at most 1023 in size. AC values then
    // reach category 10 and DC differences, at most 2046, category 11, and the tables have codes
    // for all of these.
    const int magnitude = 1 << (rng() % 11);
    for (int i = 0; i < 64; ++i)
      if (static_cast<int>(rng() % 64) < density)
        b.v[i] = static_cast<int16_t>(static_cast<int>(rng() % static_cast<uint32_t>(2 * magnitude - 1)) - magnitude + 1);
  }
  teststream::BIT_WRITER want;
  int16_t pred = 0;
  for (const COEF_BLOCK& b : blocks) teststream::putBaselineBlock(want, b.v, &pred, t.dcCodes, t.acCodes);
  // 1 << 20 leaves about 524 bytes per block. An AC value takes at most 16 + 10 bits, so a block
  // needs near 208 bytes, or 416 if every byte were stuffed.
  const CODED got = codeBaseline(blocks, t, 1 << 20);
  ASSERT_EQ(got.status, PRIMITIVE_STATUS_OK);
  EXPECT_TRUE(got.bytes == want.finish());
}

TEST(HuffEncodeDc, FirstPassAndRefinement) {
  TABLES t;
  uint8_t out[16];
  HUFF_ENCODER_STATE st{};
  int32_t pos = 0;
  int16_t pred = 0;
  // Al 1: -3 >> 1 = -2 (arithmetic shift): category 2, bits 01.
  COEF_BLOCK b = zigzagBlock({{0, -3}});
  ASSERT_EQ(encodeBlockDcFirst(&b, out, 16, &pos, &pred, 1, &t.dc, &st, 0), PRIMITIVE_STATUS_OK);
  // The predictor keeps the shifted value, not the coefficient, so later differences are taken
  // between shifted values.
  EXPECT_EQ(pred, -2);
  // Refinement: bit 0 of -3 is 1.
  ASSERT_EQ(encodeBlockDcRefine(&b, out, 16, &pos, 0, &st, 0), PRIMITIVE_STATUS_OK);
  // Bit 1 of 4 is 0.
  b.v[0] = 4;
  ASSERT_EQ(encodeBlockDcRefine(&b, out, 16, &pos, 1, &st, 0), PRIMITIVE_STATUS_OK);
  ASSERT_EQ(encodeBlockDcFirst(nullptr, out, 16, &pos, nullptr, 0, nullptr, &st, 1), PRIMITIVE_STATUS_OK);
  // First pass and refinement share one state, so their bits join without padding: 011, 01, 1 and
  // 0 make seven bits, and the flush adds a single 1, giving the one byte 0x6D.
  EXPECTED_BITS e(t.dcCodes, t.acCodes);
  e.add(EXPECTED_BITS::ITEM::dc(2));
  e.add(EXPECTED_BITS::ITEM::raw(1, 2));
  e.add(EXPECTED_BITS::ITEM::raw(1, 1));
  e.add(EXPECTED_BITS::ITEM::raw(0, 1));
  EXPECT_EQ(std::vector<uint8_t>(out, out + pos), e.bytes());

  // A difference of category 12 is refused; the predictor already holds the value.
  st = HUFF_ENCODER_STATE{};
  pos = 0;
  pred = -2048;
  b.v[0] = 2047;
  // The difference is 2047 - (-2048) = 4095, which takes 12 bits. Nothing is written or left
  // pending, but a caller that wants to try again must restore pred itself.
  EXPECT_EQ(encodeBlockDcFirst(&b, out, 16, &pos, &pred, 0, &t.dc, &st, 0),
            PRIMITIVE_STATUS_CODING_ERROR);
  EXPECT_EQ(pred, 2047);
  EXPECT_EQ(pos, 0);
  EXPECT_EQ(st.bit_count, 0);
}
