#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "primitives/huffman_decode_table.h"
#include "primitives/huffman_progressive_decoder.h"
#include "primitives/zigzag.h"
#include "support/huffman_test_stream.h"
#include "support/random_cases.h"

namespace {

// An AC table with every end-of-band, ZRL and run/size symbol (sizes 1..10), all
// coded in 8 bits so streams are easy to write by hand.
struct PROGRESSIVE_TABLE {
  HUFF_DECODE_TABLE table;
  teststream::CODE_TABLE codes;
  // spread: the same symbols coded in 2 to 12 bits, as real tables mix short
  // and long codes.
  explicit PROGRESSIVE_TABLE(bool spread = false) {
    uint8_t bits[16] = {};
    std::vector<uint8_t> huffval;
    for (int r = 0; r < 15; ++r) huffval.push_back(static_cast<uint8_t>(r << 4));
    huffval.push_back(0xF0);
    for (int r = 0; r < 16; ++r) {
      for (int s = 1; s <= 10; ++s) huffval.push_back(static_cast<uint8_t>(r * 16 + s));
    }
    bits[7] = static_cast<uint8_t>(huffval.size());
    if (spread) {
      // 2 + 4 + 8 + 16 + 32 codes of 2, 4, 6, 8 and 10 bits, the rest in 12.
      bits[7] = 0;
      for (int length = 2, count = 2; length <= 10; length += 2, count *= 2) bits[length - 1] = static_cast<uint8_t>(count);
      bits[11] = static_cast<uint8_t>(huffval.size() - 62);
    }
    EXPECT_EQ(buildHuffDecodeTable(bits, huffval.data(), &table), PRIMITIVE_STATUS_OK);
    codes = teststream::makeCodes(bits, huffval.data());
  }
};

struct CALL {
  std::vector<uint8_t> input;
  HUFF_DECODER_STATE state{};
  int32_t position = 0;
  int32_t marker = 0;

  PRIMITIVE_STATUS first(COEF_BLOCK* block, int ss, int se, int al, const HUFF_DECODE_TABLE* t) {
    int32_t consumed = 0;
    const PRIMITIVE_STATUS status =
        decodeBlockAcFirst(input.data() + position, static_cast<int32_t>(input.size()) - position,
                           &consumed, block, &marker, ss, se, al, t, &state);
    position += consumed;
    return status;
  }
  PRIMITIVE_STATUS refine(COEF_BLOCK* block, int ss, int se, int al, const HUFF_DECODE_TABLE* t) {
    int32_t consumed = 0;
    const PRIMITIVE_STATUS status =
        decodeBlockAcRefine(input.data() + position, static_cast<int32_t>(input.size()) - position,
                            &consumed, block, &marker, ss, se, al, t, &state);
    position += consumed;
    return status;
  }
  int64_t bitsRead() const { return int64_t{position} * 8 - state.bit_count; }
};

// Blocks on the heap, exactly 128 bytes, so a store outside one is caught.
std::unique_ptr<COEF_BLOCK> heapBlock() { return std::make_unique<COEF_BLOCK>(); }

int16_t& zz(COEF_BLOCK& block, int k) { return block.v[kZigzagBytes[k]]; }

}  // namespace

TEST(AcFirstDecoder, StoresShiftedValuesAndKeepsOtherPositions) {
  const PROGRESSIVE_TABLE t;
  teststream::BIT_WRITER w;
  w.putSymbol(t.codes, 0x13);   // run 1, size 3: position 3
  w.putMagnitude(-5, 3);
  w.putSymbol(t.codes, 0xF0);   // ZRL: k 4 -> 20
  w.putSymbol(t.codes, 0x02);   // position 20
  w.putMagnitude(2, 2);
  w.putSymbol(t.codes, 0x00);   // EOB0
  CALL c{w.finish()};
  auto block = heapBlock();
  zz(*block, 4) = 77;           // not named by the scan: kept
  ASSERT_EQ(c.first(block.get(), 2, 40, 2, &t.table), PRIMITIVE_STATUS_OK);
  EXPECT_EQ(zz(*block, 3), -20);
  EXPECT_EQ(zz(*block, 20), 8);
  EXPECT_EQ(zz(*block, 4), 77);
  EXPECT_EQ(c.state.eob_run, 0);
  EXPECT_EQ(c.bitsRead(), 8 + 3 + 8 + 8 + 2 + 8);
}

TEST(AcFirstDecoder, EndOfBandRuns) {
  const PROGRESSIVE_TABLE t;
  {  // eob_run 5: five blocks without reading, the sixth decodes.
    teststream::BIT_WRITER w;
    w.putSymbol(t.codes, 0x01);
    w.putMagnitude(1, 1);
    w.putSymbol(t.codes, 0x00);
    CALL c{w.finish()};
    c.state.eob_run = 5;
    auto block = heapBlock();
    for (int i = 0; i < 5; ++i) {
      ASSERT_EQ(c.first(block.get(), 1, 63, 0, &t.table), PRIMITIVE_STATUS_OK);
      EXPECT_EQ(c.position, 0);
      EXPECT_EQ(c.state.bit_count, 0);
    }
    EXPECT_EQ(c.state.eob_run, 0);
    ASSERT_EQ(c.first(block.get(), 1, 63, 0, &t.table), PRIMITIVE_STATUS_OK);
    EXPECT_EQ(zz(*block, 1), 1);
  }
  {  // EOB14 with 14 one-bits: 2^14 + 16383 - 1 blocks still to come.
    teststream::BIT_WRITER w;
    w.putSymbol(t.codes, 0xE0);
    w.put(0x3FFF, 14);
    CALL c{w.finish()};
    auto block = heapBlock();
    ASSERT_EQ(c.first(block.get(), 1, 63, 0, &t.table), PRIMITIVE_STATUS_OK);
    EXPECT_EQ(c.state.eob_run, 32766);
  }
  {  // EOB2 whose extra bits are cut off: the run stays at 2^2.
    CALL c{{static_cast<uint8_t>(t.codes.code[0x20])}};
    auto block = heapBlock();
    EXPECT_EQ(c.first(block.get(), 1, 63, 0, &t.table), PRIMITIVE_STATUS_END_OF_BUFFER);
    EXPECT_EQ(c.state.eob_run, 4);
  }
}

TEST(AcFirstDecoder, RunPastSeAndPastTheBlock) {
  const PROGRESSIVE_TABLE t;
  {  // A run past Se but inside the block is stored there and ends the block.
    teststream::BIT_WRITER w;
    w.putSymbol(t.codes, 0x51);   // run 5 from 2: position 7 > Se = 4
    w.putMagnitude(1, 1);
    CALL c{w.finish()};
    auto block = heapBlock();
    ASSERT_EQ(c.first(block.get(), 2, 4, 0, &t.table), PRIMITIVE_STATUS_OK);
    EXPECT_EQ(zz(*block, 7), 1);
  }
  {  // A run that carries k past 63 stores nothing and reports corruption.
    for (int run : {1, 15}) {
      teststream::BIT_WRITER w;
      w.putSymbol(t.codes, run * 16 + 2);
      w.putMagnitude(3, 2);
      w.putSymbol(t.codes, 0x00);
      CALL c{w.finish()};
      auto block = heapBlock();
      EXPECT_EQ(c.first(block.get(), 63, 63, 0, &t.table), PRIMITIVE_STATUS_CODING_ERROR);
      for (int i = 0; i < 64; ++i) EXPECT_EQ(block->v[i], 0);
      EXPECT_EQ(c.bitsRead(), 8 + 2);
    }
  }
}

TEST(AcRefineDecoder, NewValuesAndCorrections) {
  const PROGRESSIVE_TABLE t;
  // Band 1..10 at Al 1: positions 2 and 5 already non-zero from an earlier pass.
  auto block = heapBlock();
  zz(*block, 2) = 4;
  zz(*block, 5) = -4;
  teststream::BIT_WRITER w;
  w.putSymbol(t.codes, 0x11);   // one zero passed, then a new value
  w.put(0, 1);                  // its sign: negative
  w.put(1, 1);                  // correction of position 2 (passed on the way)
  w.putSymbol(t.codes, 0x01);   // next zero gets a new value
  w.put(1, 1);                  // positive
  w.putSymbol(t.codes, 0x00);   // EOB0: the rest only corrected
  w.put(1, 1);                  // correction of position 5
  CALL c{w.finish()};
  ASSERT_EQ(c.refine(block.get(), 1, 10, 1, &t.table), PRIMITIVE_STATUS_OK);
  EXPECT_EQ(zz(*block, 1), 0);
  EXPECT_EQ(zz(*block, 2), 4 + 2);
  EXPECT_EQ(zz(*block, 3), -2);
  EXPECT_EQ(zz(*block, 4), 2);
  EXPECT_EQ(zz(*block, 5), -4 - 2);
  EXPECT_EQ(c.state.eob_run, 0);
  EXPECT_EQ(c.bitsRead(), 8 + 1 + 1 + 8 + 1 + 8 + 1);
}

TEST(AcRefineDecoder, EndOfBandRunAndZrl) {
  const PROGRESSIVE_TABLE t;
  {  // Inside a run: one bit per non-zero coefficient of Ss..Se, no symbol.
    auto block = heapBlock();
    zz(*block, 3) = 1;
    zz(*block, 9) = -1;
    zz(*block, 30) = 1;           // outside the band
    CALL c{{0b10000000}};
    c.state.eob_run = 2;
    ASSERT_EQ(c.refine(block.get(), 1, 20, 0, &t.table), PRIMITIVE_STATUS_OK);
    EXPECT_EQ(c.bitsRead(), 2);
    EXPECT_EQ(zz(*block, 3), 1);  // bit 0 of 1 already set: unchanged
    EXPECT_EQ(zz(*block, 9), -1);
    EXPECT_EQ(c.state.eob_run, 1);
  }
  {  // ZRL passes 16 zero coefficients, correcting the non-zero ones between.
    auto block = heapBlock();
    zz(*block, 4) = 4;
    zz(*block, 10) = -4;
    teststream::BIT_WRITER w;
    w.putSymbol(t.codes, 0xF0);
    w.put(0b11, 2);
    w.putSymbol(t.codes, 0x01);   // the new value lands at position 19
    w.put(1, 1);
    w.putSymbol(t.codes, 0x00);
    CALL c{w.finish()};
    ASSERT_EQ(c.refine(block.get(), 1, 30, 1, &t.table), PRIMITIVE_STATUS_OK);
    EXPECT_EQ(zz(*block, 4), 6);
    EXPECT_EQ(zz(*block, 10), -6);
    for (int k = 1; k <= 18; ++k) {
      if (k != 4 && k != 10) { EXPECT_EQ(zz(*block, k), 0) << k; }
    }
    EXPECT_EQ(zz(*block, 19), 2);
  }
}

TEST(AcRefineDecoder, NoZeroPositionLeftInTheBand) {
  const PROGRESSIVE_TABLE t;
  // Every coefficient of the band 60..63 is non-zero: a new value has nowhere to
  // go. It is dropped with -63 and nothing past the band is read or written.
  for (int se : {61, 63}) {
    auto block = heapBlock();
    for (int k = 60; k <= se; ++k) zz(*block, k) = 8;
    teststream::BIT_WRITER w;
    w.putSymbol(t.codes, 0x01);
    w.put(1, 1);
    w.put(0, 4);                  // correction bits for the non-zero ones
    w.putSymbol(t.codes, 0x00);
    CALL c{w.finish()};
    EXPECT_EQ(c.refine(block.get(), 60, se, 0, &t.table), PRIMITIVE_STATUS_CODING_ERROR);
    for (int k = 60; k <= se; ++k) EXPECT_EQ(zz(*block, k), 8);
    for (int k = se + 1; k < 64; ++k) EXPECT_EQ(zz(*block, k), 0);
    EXPECT_EQ(c.bitsRead(), 8 + 1 + (se - 59));
  }
}

TEST(ProgressiveAcDecoders, MarkersAndHeldBits) {
  const PROGRESSIVE_TABLE t;
  {  // 0xFF 0xFF 0xD0: these kernels keep 0xFF as the pending marker.
    teststream::BIT_WRITER w;
    w.putSymbol(t.codes, 0x01);
    w.putMagnitude(1, 1);
    w.putSymbol(t.codes, 0x00);
    w.raw({0xFF, 0xFF, 0xD0});
    CALL c{w.finish()};
    auto block = heapBlock();
    ASSERT_EQ(c.first(block.get(), 1, 63, 0, &t.table), PRIMITIVE_STATUS_OK);
    EXPECT_EQ(c.marker, 0xFF);
    EXPECT_EQ(c.position, 5);     // past the second 0xFF, taken as the marker code
    EXPECT_EQ(zz(*block, 1), 1);

    // With the marker pending and length 0, blocks decode from the held bits.
    CALL held{{}};
    held.input.push_back(0);
    held.state.bit_buffer = uint64_t{t.codes.code[0x01]} << 9 | 1u << 8 | t.codes.code[0x00];
    held.state.bit_count = 17;
    held.marker = 0xD0;
    int32_t consumed = 0;
    auto other = heapBlock();
    ASSERT_EQ(decodeBlockAcFirst(held.input.data(), 0, &consumed, other.get(), &held.marker, 1, 63,
                                 0, &t.table, &held.state),
              PRIMITIVE_STATUS_OK);
    EXPECT_EQ(consumed, 0);
    EXPECT_EQ(zz(*other, 1), 1);
    EXPECT_EQ(held.state.bit_count, 0);
    // Out of bits with the marker already pending: -63.
    EXPECT_EQ(decodeBlockAcFirst(held.input.data(), 0, &consumed, other.get(), &held.marker, 1, 63,
                                 0, &t.table, &held.state),
              PRIMITIVE_STATUS_CODING_ERROR);
  }
  {  // No code within 16 bits: -63 and nothing of the failing code consumed.
    const uint8_t bits[16] = {0, 0, 0, 0, 0, 0, 0, 1};
    const uint8_t huffval[1] = {0x01};
    HUFF_DECODE_TABLE one;
    ASSERT_EQ(buildHuffDecodeTable(bits, huffval, &one), PRIMITIVE_STATUS_OK);
    CALL c{std::vector<uint8_t>(16, 0x55)};
    auto block = heapBlock();
    EXPECT_EQ(c.first(block.get(), 1, 63, 0, &one), PRIMITIVE_STATUS_CODING_ERROR);
    EXPECT_EQ(c.bitsRead(), 0);
    EXPECT_EQ(c.refine(block.get(), 1, 63, 0, &one), PRIMITIVE_STATUS_CODING_ERROR);
    EXPECT_EQ(c.bitsRead(), 0);
  }
}

TEST(ProgressiveAcDecoders, ArgumentChecksInOrder) {
  const PROGRESSIVE_TABLE t;
  const uint8_t in[2] = {};
  HUFF_DECODER_STATE s{};
  int32_t pos = 0, mk = 0;
  COEF_BLOCK b{};
  using ENTRY = PRIMITIVE_STATUS (*)(const uint8_t*, int32_t, int32_t*, COEF_BLOCK*, int32_t*,
                                     int32_t, int32_t, int32_t, const HUFF_DECODE_TABLE*,
                                     HUFF_DECODER_STATE*);
  for (ENTRY entry : {ENTRY{decodeBlockAcFirst}, ENTRY{decodeBlockAcRefine}}) {
    EXPECT_EQ(entry(nullptr, -1, &pos, &b, &mk, 1, 63, 0, &t.table, &s), PRIMITIVE_STATUS_NULL_POINTER);
    EXPECT_EQ(entry(in, -1, nullptr, &b, &mk, 1, 63, 0, &t.table, &s), PRIMITIVE_STATUS_BAD_SIZE);
    EXPECT_EQ(entry(in, 0, &pos, nullptr, &mk, 0, 63, 0, &t.table, &s), PRIMITIVE_STATUS_NULL_POINTER);
    EXPECT_EQ(entry(in, 0, &pos, &b, nullptr, 0, 63, 0, &t.table, &s), PRIMITIVE_STATUS_NULL_POINTER);
    EXPECT_EQ(entry(in, 0, &pos, &b, &mk, 0, 63, 0, nullptr, &s), PRIMITIVE_STATUS_BAD_ARGUMENT);
    EXPECT_EQ(entry(in, 0, &pos, &b, &mk, 64, 64, 0, &t.table, &s), PRIMITIVE_STATUS_BAD_ARGUMENT);
    EXPECT_EQ(entry(in, 0, &pos, &b, &mk, 5, 4, 0, &t.table, &s), PRIMITIVE_STATUS_BAD_ARGUMENT);
    EXPECT_EQ(entry(in, 0, &pos, &b, &mk, 5, 64, 0, &t.table, &s), PRIMITIVE_STATUS_BAD_ARGUMENT);
    EXPECT_EQ(entry(in, 0, &pos, &b, &mk, 1, 63, 14, &t.table, &s), PRIMITIVE_STATUS_BAD_ARGUMENT);
    EXPECT_EQ(entry(in, 0, &pos, &b, &mk, 1, 63, -1, &t.table, &s), PRIMITIVE_STATUS_BAD_ARGUMENT);
    EXPECT_EQ(entry(in, 0, &pos, &b, &mk, 1, 63, 0, nullptr, &s), PRIMITIVE_STATUS_NULL_POINTER);
    EXPECT_EQ(entry(in, 0, &pos, &b, &mk, 1, 63, 0, &t.table, nullptr), PRIMITIVE_STATUS_NULL_POINTER);
  }
  EXPECT_EQ(pos, 0);
  EXPECT_EQ(s.bit_count, 0);
}

// Random bytes through both kernels with random bands: every call stays inside
// its block and its input, and the bookkeeping stays sane (run under ASan).
TEST(ProgressiveAcDecoders, RandomInputStaysInBounds) {
  constexpr int kRounds = rmxtest::randomCases(3000, 300);
  const PROGRESSIVE_TABLE t;
  uint32_t seed = 99;
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int round = 0; round < kRounds; ++round) {
    CALL c{std::vector<uint8_t>(next() % 200)};
    for (uint8_t& b : c.input) b = next() % 16 == 0 ? 0xFF : static_cast<uint8_t>(next());
    c.input.push_back(0);  // so that data() is never null; not handed over
    const int32_t length = static_cast<int32_t>(c.input.size()) - 1;
    const int32_t ss = 1 + static_cast<int32_t>(next() % 63);
    const int32_t se = ss + static_cast<int32_t>(next() % static_cast<uint32_t>(64 - ss));
    const int32_t al = static_cast<int32_t>(next() % 14);
    const bool refine = (round & 1) != 0;
    auto block = heapBlock();
    for (int i = 0; i < 64; ++i) block->v[i] = static_cast<int16_t>(next() % 3 == 0 ? next() : 0);
    for (int b = 0; b < 20; ++b) {
      int32_t consumed = 0;
      const uint8_t* cursor = c.input.data() + c.position;
      const int32_t left = length - c.position;
      const PRIMITIVE_STATUS status =
          refine ? decodeBlockAcRefine(cursor, left, &consumed, block.get(), &c.marker, ss, se, al,
                                       &t.table, &c.state)
                 : decodeBlockAcFirst(cursor, left, &consumed, block.get(), &c.marker, ss, se, al,
                                      &t.table, &c.state);
      ASSERT_TRUE(status == PRIMITIVE_STATUS_OK || status == PRIMITIVE_STATUS_END_OF_BUFFER || status == PRIMITIVE_STATUS_CODING_ERROR)
          << static_cast<int32_t>(status);
      ASSERT_GE(consumed, 0);
      ASSERT_LE(consumed, left);
      c.position += consumed;
      ASSERT_GE(c.state.bit_count, 0);
      ASSERT_LE(c.state.bit_count, 64);
      ASSERT_GE(c.state.eob_run, 0);
      ASSERT_LE(c.state.eob_run, 32767);
    }
  }
}

// The run decoders (with their combined lookups, and without them as short
// scans run) against the one-block entries on the same random input: the same
// blocks (walked two side by side, then three further), the same bits and
// bookkeeping, the same failure at the same block; they stop where fewer than
// `reserve` bytes are left. With masks beside the blocks, each mask is left
// matching its block.
TEST(AcRunDecoders, RunsEqualBlockByBlock) {
  const PROGRESSIVE_TABLE tables[] = {PROGRESSIVE_TABLE(false), PROGRESSIVE_TABLE(true)};
  HUFF_AC_REFINE_TABLE refineTables[2];
  HUFF_AC_FAST_TABLE firstTables[2];
  for (int i = 0; i < 2; ++i) {
    buildAcRefineTable(&tables[i].table, &refineTables[i]);
    buildAcFastTable(&tables[i].table, &firstTables[i]);
  }
  uint32_t seed = 7;
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int round = 0; round < 3200; ++round) {
    const PROGRESSIVE_TABLE& t = tables[round % 2];
    const bool masked = round % 4 >= 2;
    const bool refine = round % 8 >= 4;
    const bool lookups = round % 16 < 8;
    std::vector<uint8_t> input(40 + next() % 400);
    for (uint8_t& b : input) b = next() % 64 == 0 ? 0xFF : static_cast<uint8_t>(next());
    const int32_t length = static_cast<int32_t>(input.size());
    const int32_t ss = 1 + static_cast<int32_t>(next() % 63);
    const int32_t se = ss + static_cast<int32_t>(next() % static_cast<uint32_t>(64 - ss));
    const int32_t al = refine ? static_cast<int32_t>(next() % 4) : static_cast<int32_t>(next() % 14);
    const int32_t reserve = round % 3 == 0 ? 16 : 0;
    // 12 blocks as 4 groups of 3 (a walk of 2 skips the third of each group).
    std::vector<COEF_BLOCK> one(12), run(12);
    for (COEF_BLOCK& b : one) {
      for (int16_t& v : b.v) v = static_cast<int16_t>(next() % 4 == 0 ? (next() % 9) - 4 : 0);
    }
    run = one;
    std::vector<uint64_t> masks(run.size());
    for (size_t b = 0; b < run.size(); ++b) masks[b] = blockAcMask(&run[b]);
    CALL c{input};
    int32_t failedAt = -1;
    for (int32_t i = 0; i < 8; ++i) {
      if (length - c.position < reserve) break;
      COEF_BLOCK* block = &one[static_cast<size_t>(i / 2 * 3 + i % 2)];
      if ((refine ? c.refine(block, ss, se, al, &t.table) : c.first(block, ss, se, al, &t.table)) != PRIMITIVE_STATUS_OK) {
        failedAt = i;
        break;
      }
    }
    HUFF_DECODER_STATE state{};
    int32_t marker = 0;
    int32_t position = 0;
    BLOCK_ROW_WALK walk{run.data(), 0, 2, 3, masked ? masks.data() : nullptr};
    PRIMITIVE_STATUS status = PRIMITIVE_STATUS_OK;
    const int32_t done =
        refine ? decodeBlocksAcRefine(input.data(), length, &position, reserve, &walk, 8, &marker, ss, se, al,
                                      &t.table, lookups ? &refineTables[round % 2] : nullptr, &state, &status)
               : decodeBlocksAcFirst(input.data(), length, &position, reserve, &walk, 8, &marker, ss, se, al,
                                     &t.table, lookups ? &firstTables[round % 2] : nullptr, &state, &status);
    SCOPED_TRACE(round);
    if (failedAt >= 0) {
      EXPECT_EQ(done, failedAt);
      EXPECT_NE(status, PRIMITIVE_STATUS_OK);
    } else {
      EXPECT_EQ(status, PRIMITIVE_STATUS_OK);
    }
    EXPECT_EQ(walk.group + walk.index, &run[static_cast<size_t>(done / 2 * 3 + done % 2)]);
    if (masked) {
      EXPECT_EQ(walk.masks + walk.index, &masks[static_cast<size_t>(done / 2 * 3 + done % 2)]);
    }
    EXPECT_EQ(position, c.position);
    EXPECT_EQ(state.bit_count, c.state.bit_count);
    EXPECT_EQ(state.eob_run, c.state.eob_run);
    EXPECT_EQ(marker, c.marker);
    for (size_t b = 0; b < one.size(); ++b) {
      for (int i = 0; i < 64; ++i) ASSERT_EQ(run[b].v[i], one[b].v[i]) << b << " " << i;
      if (masked) {
        ASSERT_EQ(masks[b], blockAcMask(&run[b])) << b;
      }
    }
  }
}

// The first pass with a mask: the same blocks, bits and statuses as without,
// and the mask matching the block after every call, also where a value shifted
// by Al leaves 16 bits and stores 0.
TEST(AcFirstDecoder, MaskFollowsTheBlock) {
  const PROGRESSIVE_TABLE t(true);
  uint32_t seed = 11;
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int round = 0; round < 400; ++round) {
    std::vector<uint8_t> input(40 + next() % 300);
    for (uint8_t& b : input) b = next() % 64 == 0 ? 0xFF : static_cast<uint8_t>(next());
    const int32_t length = static_cast<int32_t>(input.size());
    const int32_t ss = 1 + static_cast<int32_t>(next() % 63);
    const int32_t se = ss + static_cast<int32_t>(next() % static_cast<uint32_t>(64 - ss));
    const int32_t al = round % 2 == 0 ? 13 : static_cast<int32_t>(next() % 4);
    COEF_BLOCK plain;
    for (int16_t& v : plain.v) v = static_cast<int16_t>(next() % 3 == 0 ? (next() % 9) - 4 : 0);
    COEF_BLOCK masked = plain;
    uint64_t mask = blockAcMask(&masked);
    CALL c{input};
    HUFF_DECODER_STATE state{};
    int32_t marker = 0;
    int32_t position = 0;
    SCOPED_TRACE(round);
    for (int call = 0; call < 6; ++call) {
      const PRIMITIVE_STATUS expected = c.first(&plain, ss, se, al, &t.table);
      int32_t consumed = 0;
      const PRIMITIVE_STATUS status = decodeBlockAcFirstMasked(input.data() + position, length - position, &consumed,
                                                               &masked, &mask, &marker, ss, se, al, &t.table, &state);
      position += consumed;
      ASSERT_EQ(status, expected);
      ASSERT_EQ(position, c.position);
      ASSERT_EQ(state.eob_run, c.state.eob_run);
      for (int i = 0; i < 64; ++i) ASSERT_EQ(masked.v[i], plain.v[i]) << i;
      ASSERT_EQ(mask, blockAcMask(&masked));
      if (status != PRIMITIVE_STATUS_OK) break;
    }
  }
}
