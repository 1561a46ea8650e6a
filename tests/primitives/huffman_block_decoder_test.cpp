#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "primitives/huffman_bit_reader.h"
#include "primitives/huffman_block_decoder.h"
#include "primitives/huffman_block_kernels.h"
#include "primitives/huffman_decode_table.h"
#include "primitives/huffman_progressive_decoder.h"
#include "primitives/zigzag.h"
#include "support/annex_k_tables.h"
#include "support/huffman_test_stream.h"
#include "support/random_cases.h"

namespace {

constexpr int kFuzzRounds = rmxtest::randomCases(1500, 150);

struct TABLES {
  HUFF_DECODE_TABLE dc, ac;
  HUFF_AC_FAST_TABLE acFast;
  HUFF_DC_FAST_TABLE dcFast;
  teststream::CODE_TABLE dcCodes, acCodes;
  TABLES() {
    EXPECT_EQ(buildHuffDecodeTable(kAnnexKDcLuminance.bits, kAnnexKDcLuminance.huffval, &dc), PRIMITIVE_STATUS_OK);
    EXPECT_EQ(buildHuffDecodeTable(kAnnexKAcLuminance.bits, kAnnexKAcLuminance.huffval, &ac), PRIMITIVE_STATUS_OK);
    buildAcFastTable(&ac, &acFast);
    buildDcFastTable(&dc, &dcFast);
    dcCodes = teststream::makeCodes(kAnnexKDcLuminance.bits, kAnnexKDcLuminance.huffval);
    acCodes = teststream::makeCodes(kAnnexKAcLuminance.bits, kAnnexKAcLuminance.huffval);
  }
};

// Blocks shaped like quantised photographs: DC differences up to category 11,
// AC coefficients thinning out along the zig-zag, now and then a large one.
COEF_BLOCK randomBlock(std::mt19937& rng) {
  COEF_BLOCK block{};
  block.v[0] = static_cast<int16_t>(static_cast<int32_t>(rng() % 2047) - 1023);
  const int density = static_cast<int>(rng() % 64);
  for (int k = 1; k < 64; ++k) {
    if (static_cast<int>(rng() % 64) >= density || rng() % static_cast<uint32_t>(k + 1) > 8) continue;
    int32_t v = static_cast<int32_t>(rng() % 7) - 3;
    if (rng() % 16 == 0) v = static_cast<int32_t>(rng() % 2047) - 1023;
    block.v[kZigzagBytes[k]] = static_cast<int16_t>(v);
  }
  return block;
}

// Data bits read so far: data bytes before `position` (0xFF 0x00 counts once,
// fill bytes and markers not at all) less the bits still held.
int64_t bitsConsumed(const std::vector<uint8_t>& input, int32_t position, int32_t bit_count) {
  int64_t bytes = 0;
  const size_t end = static_cast<size_t>(position);
  for (size_t i = 0; i < end;) {
    if (input[i] != 0xFF) { ++bytes; ++i; continue; }
    size_t j = i + 1;
    while (j < end && input[j] == 0xFF) ++j;
    if (j < end && input[j] == 0x00) ++bytes;
    i = j + 1;
  }
  return bytes * 8 - bit_count;
}

struct DECODER {
  HUFF_DECODER_STATE state{};
  int32_t position = 0;
  int32_t marker = 0;
  int16_t predictor = 0;
};

enum class PATH { kExact, kBaseline, kCombined };

// Decodes one block at the decoder's position, as the scan decoders do: the
// input handed over starts at the cursor and the consumed count advances it.
// kCombined is the scan decoder's way: the combined kernel, else the exact path.
PRIMITIVE_STATUS decodeNext(DECODER& d, const std::vector<uint8_t>& input, COEF_BLOCK* block,
                            const TABLES& t, PATH path) {
  int32_t consumed = 0;
  const uint8_t* cursor = input.data() + d.position;
  const int32_t left = static_cast<int32_t>(input.size()) - d.position;
  PRIMITIVE_STATUS status = PRIMITIVE_STATUS_RETRY_SLOW_PATH;
  if (path == PATH::kBaseline) {
    status = decodeBlockBaseline(cursor, left, &consumed, block, &d.predictor, &d.marker, &t.dc,
                                 &t.ac, &d.state);
  } else {
    if (path == PATH::kCombined) {
      status = decodeBlockBaselineFastCombined(cursor, left, &consumed, block, &d.predictor,
                                               &d.marker, &t.dc, &t.ac, &t.acFast, &d.state);
    }
    if (status != PRIMITIVE_STATUS_OK) {
      status = decodeBlockBaselineExact(cursor, left, &consumed, block, &d.predictor, &d.marker,
                                        &t.dc, &t.ac, &d.state);
    }
  }
  d.position += consumed;
  return status;
}

std::vector<uint8_t> encodeBlocks(const std::vector<COEF_BLOCK>& blocks, const TABLES& t) {
  teststream::BIT_WRITER out;
  int16_t predictor = 0;
  for (const COEF_BLOCK& b : blocks) {
    teststream::putBaselineBlock(out, b.v, &predictor, t.dcCodes, t.acCodes);
  }
  return out.finish();
}

void expectSameBlock(const COEF_BLOCK& a, const COEF_BLOCK& b) {
  for (int i = 0; i < 64; ++i) ASSERT_EQ(a.v[i], b.v[i]) << "coefficient " << i;
}

}  // namespace

TEST(BaselineBlockDecoder, RandomBlocksDecodeAsCoded) {
  const TABLES t;
  std::mt19937 rng(12);
  std::vector<COEF_BLOCK> blocks;
  for (int i = 0; i < 2000; ++i) blocks.push_back(randomBlock(rng));
  std::vector<uint8_t> input = encodeBlocks(blocks, t);
  input.push_back(0xFF);
  input.push_back(0xD9);
  for (PATH path : {PATH::kBaseline, PATH::kExact, PATH::kCombined}) {
    DECODER d;
    for (const COEF_BLOCK& expected : blocks) {
      COEF_BLOCK block;
      ASSERT_EQ(decodeNext(d, input, &block, t, path), PRIMITIVE_STATUS_OK);
      expectSameBlock(block, expected);
    }
    // Both paths leave at most 32 bits held between blocks.
    EXPECT_LE(d.state.bit_count, 32);
  }
}

// The fast kernel must be invisible: on valid streams, on streams with markers
// and on random bytes, blocks, predictors, statuses and the point reached in the
// bit stream equal those of the exact path alone.
TEST(BaselineBlockDecoder, FastAndExactPathsAgree) {
  const TABLES t;
  std::mt19937 rng(7);
  for (int round = 0; round < kFuzzRounds; ++round) {
    std::vector<uint8_t> input;
    const int kind = round % 3;
    if (kind == 0) {
      std::vector<COEF_BLOCK> blocks;
      for (int i = 0; i < 12; ++i) blocks.push_back(randomBlock(rng));
      input = encodeBlocks(blocks, t);
      // Damage a few bytes, or cut the data short, or end with a marker.
      for (int i = static_cast<int>(rng() % 3); i > 0; --i) input[rng() % input.size()] = static_cast<uint8_t>(rng());
      if (rng() % 2) input.resize(rng() % (input.size() + 1));
      if (rng() % 2) { input.push_back(0xFF); input.push_back(0xD0 + rng() % 8); }
    } else {
      input.resize(rng() % 400);
      for (uint8_t& b : input) {
        const uint32_t r = rng() % 32;
        b = r == 0 ? 0xFF : (r == 1 ? 0x00 : static_cast<uint8_t>(rng()));
      }
    }
    // Data that ends inside a 0xFF pair fails at the next refill whatever the
    // bits held, and the fast kernel, which keeps more bits, refills later: past
    // that point the two paths legitimately part. Every other ending must agree.
    while (!input.empty() && input.back() == 0xFF) input.pop_back();
    if (input.empty()) input.push_back(0);

    for (PATH path : {PATH::kBaseline, PATH::kCombined}) {
      DECODER fast, exact;
      for (int i = 0; i < 16; ++i) {
        COEF_BLOCK a, b;
        const PRIMITIVE_STATUS sa = decodeNext(fast, input, &a, t, path);
        const PRIMITIVE_STATUS sb = decodeNext(exact, input, &b, t, PATH::kExact);
        SCOPED_TRACE(testing::Message() << "round " << round << " block " << i << " path "
                                        << static_cast<int>(path));
        // Which of -62 and -63 reports a shortfall at the end of the data depends
        // on when the marker was first met, which the fast kernel may move; both
        // mean the same to the callers, which go on with the next block.
        const bool shortfall = (sa == PRIMITIVE_STATUS_END_OF_BUFFER || sa == PRIMITIVE_STATUS_CODING_ERROR) && (sb == PRIMITIVE_STATUS_END_OF_BUFFER || sb == PRIMITIVE_STATUS_CODING_ERROR);
        if (!shortfall) { ASSERT_EQ(sa, sb); }
        expectSameBlock(a, b);
        ASSERT_EQ(fast.predictor, exact.predictor);
        ASSERT_EQ(bitsConsumed(input, fast.position, fast.state.bit_count),
                  bitsConsumed(input, exact.position, exact.state.bit_count));
      }
    }
  }
}

// The run decoder keeps the window between blocks: block for block it must leave
// exactly what one combined-kernel call per block leaves (blocks, predictors,
// position and the whole bit state), stop before a block when fewer than
// keep_bytes remain, and stop at the first block the kernel declines.
// The run may hold more bits than one call per block leaves (its input position
// that much further on): the same place in the data, the same next bits.
void expectSamePlace(const std::vector<uint8_t>& input, const DECODER& run, const DECODER& one) {
  ASSERT_EQ(bitsConsumed(input, run.position, run.state.bit_count),
            bitsConsumed(input, one.position, one.state.bit_count));
  const int32_t shared = std::min(run.state.bit_count, one.state.bit_count);
  if (shared > 0) {
    const uint64_t mask = shared == 64 ? ~0ull : (1ull << shared) - 1;
    ASSERT_EQ((run.state.bit_buffer >> (run.state.bit_count - shared)) & mask,
              (one.state.bit_buffer >> (one.state.bit_count - shared)) & mask);
  }
}

TEST(BaselineBlockDecoder, RunOfBlocksMatchesOneCallPerBlock) {
  const TABLES t;
  std::mt19937 rng(21);
  for (int round = 0; round < kFuzzRounds; ++round) {
    std::vector<COEF_BLOCK> coded;
    for (int i = 0; i < 24; ++i) coded.push_back(randomBlock(rng));
    std::vector<uint8_t> input = encodeBlocks(coded, t);
    if (round % 2) input[rng() % input.size()] = static_cast<uint8_t>(rng());
    if (round % 3 == 0) input.resize(rng() % (input.size() + 1));
    input.push_back(0xFF);
    input.push_back(0xD9);

    // Two predictors taken in turn, as the components of an MCU take theirs;
    // DC read through the combined DC lookup or the table's own lookahead.
    HUFF_BLOCK_PLAN plans[10];
    for (int i = 0; i < 10; ++i) {
      plans[i] = {&t.dc, &t.ac, &t.acFast, i % 2, (round + i) % 3 == 0 ? nullptr : &t.dcFast};
    }
    DECODER run;
    DECODER one;
    int16_t runPredictors[2] = {0, 0};
    int16_t onePredictors[2] = {0, 0};
    const int32_t keep = static_cast<int32_t>(rng() % 64);
    while (run.position < static_cast<int32_t>(input.size())) {
      const int32_t count = 1 + static_cast<int32_t>(rng() % 10);
      COEF_BLOCK got[10];
      int32_t consumed = 0;
      const int32_t left = static_cast<int32_t>(input.size()) - run.position;
      const int32_t done =
          decodeBlocksBaselineFastCombined(input.data() + run.position, left, &consumed, keep, got,
                                           plans, count, runPredictors, &run.marker, &run.state);
      run.position += consumed;
      SCOPED_TRACE(testing::Message() << "round " << round << " at " << run.position);
      ASSERT_LE(done, count);
      // The blocks the run decoded, one call each as the scan decoder makes them.
      for (int32_t i = 0; i < done; ++i) {
        COEF_BLOCK want;
        one.predictor = onePredictors[i % 2];
        ASSERT_EQ(decodeNext(one, input, &want, t, PATH::kCombined), PRIMITIVE_STATUS_OK);
        onePredictors[i % 2] = one.predictor;
        expectSameBlock(got[i], want);
      }
      ASSERT_EQ(run.marker, one.marker);
      ASSERT_EQ(runPredictors[0], onePredictors[0]);
      ASSERT_EQ(runPredictors[1], onePredictors[1]);
      expectSamePlace(input, run, one);
      if (done < count) {
        // Where the run stops, the exact path takes one block, as in the scan
        // decoder: the same block and status from either state. A shortfall at
        // the end of the data may read -62 from one and -63 from the other, as
        // the run holds more bits and meets the marker later; the scan decoder
        // takes both alike and goes on with the block and the bits consumed.
        if (left - consumed < keep) break;
        COEF_BLOCK fromRun, fromOne;
        run.predictor = runPredictors[done % 2];
        one.predictor = onePredictors[done % 2];
        const PRIMITIVE_STATUS status = decodeNext(run, input, &fromRun, t, PATH::kExact);
        const PRIMITIVE_STATUS oneStatus = decodeNext(one, input, &fromOne, t, PATH::kExact);
        const auto shortfall = [](PRIMITIVE_STATUS s) {
          return s == PRIMITIVE_STATUS_END_OF_BUFFER || s == PRIMITIVE_STATUS_CODING_ERROR;
        };
        if (!shortfall(status) || !shortfall(oneStatus)) { ASSERT_EQ(oneStatus, status); }
        expectSameBlock(fromRun, fromOne);
        ASSERT_EQ(run.predictor, one.predictor);
        expectSamePlace(input, run, one);
        if (status != PRIMITIVE_STATUS_OK) break;
        runPredictors[done % 2] = run.predictor;
        onePredictors[done % 2] = one.predictor;
        expectSamePlace(input, run, one);
        one = run;  // both refill their own way: go on from one state
      }
    }
  }
}

TEST(BaselineBlockDecoder, EdgeCases) {
  const TABLES t;
  using teststream::BIT_WRITER;

  {  // First AC symbol EOB: coefficient 0 is the predictor, the rest 0.
    BIT_WRITER w;
    w.putSymbol(t.dcCodes, 3);
    w.putMagnitude(5, 3);
    w.putSymbol(t.acCodes, 0x00);
    const std::vector<uint8_t> input = w.finish();
    DECODER d;
    d.predictor = 10;
    COEF_BLOCK block;
    std::memset(&block, 0x33, sizeof block);
    EXPECT_EQ(decodeNext(d, input, &block, t, PATH::kBaseline), PRIMITIVE_STATUS_OK);
    EXPECT_EQ(block.v[0], 15);
    for (int i = 1; i < 64; ++i) EXPECT_EQ(block.v[i], 0);
    EXPECT_EQ(d.predictor, 15);
  }

  {  // DC symbols 0 and 16 (size bits 0) leave the predictor unchanged.
    const uint8_t bits[16] = {0, 4};
    const uint8_t huffval[4] = {0, 16, 1, 2};
    HUFF_DECODE_TABLE dc;
    ASSERT_EQ(buildHuffDecodeTable(bits, huffval, &dc), PRIMITIVE_STATUS_OK);
    const teststream::CODE_TABLE codes = teststream::makeCodes(bits, huffval);
    BIT_WRITER w;
    for (int symbol : {0, 16}) {
      w.putSymbol(codes, symbol);
      w.putSymbol(t.acCodes, 0x00);
    }
    const std::vector<uint8_t> input = w.finish();
    HUFF_DECODER_STATE state{};
    int32_t position = 0, marker = 0;
    int16_t predictor = -77;
    COEF_BLOCK block;
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(decodeBlockBaseline(input.data(), static_cast<int32_t>(input.size()), &position,
                                    &block, &predictor, &marker, &dc, &t.ac, &state),
                PRIMITIVE_STATUS_OK);
      EXPECT_EQ(predictor, -77);
      EXPECT_EQ(block.v[0], -77);
    }
  }

  {  // Size-0 symbols: DC 0 and 16 leave the predictor, AC 0x00 and 0x10..0xE0
     // end the block (their run bits mean nothing), 0xF0 skips 16. The run
     // kernel with the combined lookups, whose entries cover all of them, must
     // give what the exact path gives.
    const uint8_t dcBits[16] = {0, 4};
    const uint8_t dcValues[4] = {0, 16, 1, 2};
    const uint8_t acBits[16] = {0, 0, 4, 4};
    const uint8_t acValues[8] = {0x00, 0x10, 0xE0, 0xF0, 0x01, 0x11, 0x02, 0x21};
    HUFF_DECODE_TABLE dc, ac;
    ASSERT_EQ(buildHuffDecodeTable(dcBits, dcValues, &dc), PRIMITIVE_STATUS_OK);
    ASSERT_EQ(buildHuffDecodeTable(acBits, acValues, &ac), PRIMITIVE_STATUS_OK);
    HUFF_DC_FAST_TABLE dcFast;
    HUFF_AC_FAST_TABLE acFast;
    buildDcFastTable(&dc, &dcFast);
    buildAcFastTable(&ac, &acFast);
    const teststream::CODE_TABLE dcCodes = teststream::makeCodes(dcBits, dcValues);
    const teststream::CODE_TABLE acCodes = teststream::makeCodes(acBits, acValues);
    BIT_WRITER w;
    const int dcSymbols[6] = {0, 16, 1, 2, 16, 0};
    const int acEnds[6] = {0x00, 0x10, 0xE0, 0x00, 0xE0, 0x10};
    for (int b = 0; b < 6; ++b) {
      w.putSymbol(dcCodes, dcSymbols[b]);
      if (dcSymbols[b] == 1) w.putMagnitude(-1, 1);
      if (dcSymbols[b] == 2) w.putMagnitude(3, 2);
      w.putSymbol(acCodes, 0x21);
      w.putMagnitude(1, 1);
      if (b % 2) w.putSymbol(acCodes, 0xF0);
      w.putSymbol(acCodes, 0x02);
      w.putMagnitude(-2, 2);
      w.putSymbol(acCodes, acEnds[b]);
    }
    std::vector<uint8_t> input = w.finish();
    input.resize(input.size() + 64, 0);
    const HUFF_BLOCK_PLAN plan{&dc, &ac, &acFast, 0, &dcFast};
    const HUFF_BLOCK_PLAN plans[6] = {plan, plan, plan, plan, plan, plan};
    COEF_BLOCK got[6];
    int16_t runPredictor = 5;
    HUFF_DECODER_STATE runState{};
    int32_t runPosition = 0, runMarker = 0;
    ASSERT_EQ(decodeBlocksBaselineFastCombined(input.data(), static_cast<int32_t>(input.size()),
                                               &runPosition, 0, got, plans, 6, &runPredictor,
                                               &runMarker, &runState),
              6);
    HUFF_DECODER_STATE state{};
    int32_t position = 0, marker = 0;
    int16_t predictor = 5;
    for (int b = 0; b < 6; ++b) {
      COEF_BLOCK want;
      ASSERT_EQ(decodeBlockBaselineExact(input.data(), static_cast<int32_t>(input.size()), &position,
                                         &want, &predictor, &marker, &dc, &ac, &state),
                PRIMITIVE_STATUS_OK);
      expectSameBlock(got[b], want);
      EXPECT_EQ(want.v[kZigzagBytes[3]], 1) << b;
      EXPECT_EQ(want.v[kZigzagBytes[b % 2 ? 20 : 4]], -2) << b;
    }
    EXPECT_EQ(runPredictor, predictor);
    EXPECT_EQ(runPredictor, 5 - 1 + 3);
  }

  {  // A ZRL over positions 48..63 ends the block; the fast kernel declines it
     // unchanged and the exact path decodes it. Padded so the fast kernel runs.
    BIT_WRITER w;
    w.putSymbol(t.dcCodes, 0);
    w.putSymbol(t.acCodes, 0xF0);
    w.putSymbol(t.acCodes, 0xF0);       // k = 33
    w.putSymbol(t.acCodes, 0xE1);       // run 14: position 47
    w.putMagnitude(1, 1);
    w.putSymbol(t.acCodes, 0xF0);       // from 48 past 63
    w.putSymbol(t.dcCodes, 0);          // next block: DC 0, EOB
    w.putSymbol(t.acCodes, 0x00);
    std::vector<uint8_t> input = w.finish();
    input.resize(input.size() + 32, 0);
    DECODER d;
    d.predictor = 4;
    COEF_BLOCK block;
    int32_t consumed = 0;
    EXPECT_EQ(decodeBlockBaselineFast(input.data(), static_cast<int32_t>(input.size()), &consumed,
                                      &block, &d.predictor, &d.marker, &t.dc, &t.ac, &d.state),
              PRIMITIVE_STATUS_RETRY_SLOW_PATH);
    EXPECT_EQ(consumed, 0);
    EXPECT_EQ(d.state.bit_count, 0);
    EXPECT_EQ(d.predictor, 4);
    EXPECT_EQ(decodeNext(d, input, &block, t, PATH::kBaseline), PRIMITIVE_STATUS_OK);
    EXPECT_EQ(block.v[kZigzagBytes[47]], 1);
    EXPECT_EQ(decodeNext(d, input, &block, t, PATH::kBaseline), PRIMITIVE_STATUS_OK);
    EXPECT_EQ(block.v[0], 4);
    for (int i = 1; i < 64; ++i) EXPECT_EQ(block.v[i], 0);
  }

  {  // A run that ends at position 64 stores at natural index 63 and ends the
     // block with 0; one that reaches 72 returns -2. The block is exactly 128
     // bytes of heap so a store outside it would be caught.
    for (int endAt : {64, 71, 72, 78}) {
      BIT_WRITER w;
      w.putSymbol(t.dcCodes, 0);
      w.putSymbol(t.acCodes, 0xF0);
      w.putSymbol(t.acCodes, 0xF0);
      w.putSymbol(t.acCodes, 0xF0);   // k = 49
      w.putSymbol(t.acCodes, 0x61);   // run 6: position 55, k = 56
      w.putMagnitude(-1, 1);
      if (endAt > 71) {
        // One more coefficient first, at position endAt - 16, so that a run of
        // 15 from k = endAt - 15 (at most 63) reaches endAt.
        w.putSymbol(t.acCodes, (endAt - 16 - 56) * 16 + 1);
        w.putMagnitude(1, 1);
      }
      const int run = endAt > 71 ? 15 : endAt - 56;
      w.putSymbol(t.acCodes, run * 16 + 2);
      w.putMagnitude(3, 2);
      std::vector<uint8_t> input = w.finish();
      input.resize(input.size() + 32, 0);
      for (PATH path : {PATH::kBaseline, PATH::kExact, PATH::kCombined}) {
        SCOPED_TRACE(testing::Message() << "end " << endAt << " path " << static_cast<int>(path));
        DECODER d;
        auto block = std::make_unique<COEF_BLOCK>();
        const PRIMITIVE_STATUS status = decodeNext(d, input, block.get(), t, path);
        if (endAt < 72) {
          EXPECT_EQ(status, PRIMITIVE_STATUS_OK);
          EXPECT_EQ(block->v[63], 3);
        } else {
          EXPECT_EQ(status, PRIMITIVE_STATUS_INDEX_OUT_OF_RANGE);
          EXPECT_EQ(block->v[kZigzagBytes[endAt - 16]], 1);
          if (endAt - 16 != 62) { EXPECT_EQ(block->v[63], 0); }
        }
        EXPECT_EQ(block->v[kZigzagBytes[55]], -1);
      }
    }
  }
}

TEST(BaselineBlockDecoder, PendingMarkerAndEmptyInput) {
  const TABLES t;
  teststream::BIT_WRITER w;
  w.putSymbol(t.dcCodes, 2);
  w.putMagnitude(-2, 2);
  w.putSymbol(t.acCodes, 0x01);
  w.putMagnitude(1, 1);
  w.putSymbol(t.acCodes, 0x00);
  w.raw({0xFF, 0xFF, 0xD0});   // fill byte, then RST0
  const std::vector<uint8_t> input = w.finish();

  // The exact path meets the marker while topping up and keeps 0xD0 pending.
  DECODER d;
  COEF_BLOCK block;
  EXPECT_EQ(decodeNext(d, input, &block, t, PATH::kBaseline), PRIMITIVE_STATUS_OK);
  EXPECT_EQ(d.marker, 0xD0);
  EXPECT_EQ(d.position, static_cast<int32_t>(input.size()));
  EXPECT_EQ(block.v[0], -2);
  EXPECT_EQ(block.v[1], 1);
  // Nothing left: the held padding bits are no valid code, and with the marker
  // already pending a refill gives -63.
  EXPECT_EQ(decodeNext(d, input, &block, t, PATH::kBaseline), PRIMITIVE_STATUS_CODING_ERROR);

  // Bits held with a marker pending and length 0: decoded from the held bits.
  HUFF_DECODER_STATE state{};
  int32_t position = 0, marker = 0;
  ASSERT_EQ(refillBitBuffer(input.data(), static_cast<int32_t>(input.size()), &position, &marker,
                            0, &state),
            PRIMITIVE_STATUS_OK);
  EXPECT_EQ(marker, 0xD0);
  int16_t predictor = 0;
  int32_t consumed = 0;
  EXPECT_EQ(decodeBlockBaseline(input.data() + position, 0, &consumed, &block, &predictor,
                                &marker, &t.dc, &t.ac, &state),
            PRIMITIVE_STATUS_OK);
  EXPECT_EQ(consumed, 0);
  EXPECT_EQ(block.v[0], -2);

  // Length 0 without a marker: enough bits held still decode a block.
  HUFF_DECODER_STATE held{};
  position = 0;
  marker = 0;
  ASSERT_EQ(refillBitBuffer(input.data(), 2, &position, &marker, 0, &held), PRIMITIVE_STATUS_OK);
  consumed = 0;
  predictor = 0;
  EXPECT_EQ(decodeBlockBaseline(input.data() + position, 0, &consumed, &block, &predictor,
                                &marker, &t.dc, &t.ac, &held),
            PRIMITIVE_STATUS_OK);
  EXPECT_EQ(consumed, 0);
  EXPECT_EQ(block.v[1], 1);
}

TEST(DcBlockDecoder, FirstPassAndRefinement) {
  const TABLES t;
  teststream::BIT_WRITER w;
  w.putSymbol(t.dcCodes, 0);       // predictor unchanged
  w.putSymbol(t.dcCodes, 4);
  w.putMagnitude(-9, 4);
  w.put(0b10, 2);                  // refinement bits
  const std::vector<uint8_t> input = w.finish();
  HUFF_DECODER_STATE state{};
  int32_t position = 0, marker = 0;
  const int32_t length = static_cast<int32_t>(input.size());
  int16_t predictor = 7;
  COEF_BLOCK block{};
  block.v[5] = 99;
  // Al 13: 7 << 13 = 57344 truncates to -8192.
  ASSERT_EQ(decodeBlockDcFirst(input.data(), length, &position, &block, &predictor, &marker, 13,
                               &t.dc, &state),
            PRIMITIVE_STATUS_OK);
  EXPECT_EQ(block.v[0], -8192);
  EXPECT_EQ(block.v[5], 99);  // no other coefficient touched
  ASSERT_EQ(decodeBlockDcFirst(input.data(), length, &position, &block, &predictor, &marker, 1,
                               &t.dc, &state),
            PRIMITIVE_STATUS_OK);
  EXPECT_EQ(predictor, -2);
  EXPECT_EQ(block.v[0], -4);
  ASSERT_EQ(decodeBlockDcRefine(input.data(), length, &position, &block, &marker, 0, &state), PRIMITIVE_STATUS_OK);
  EXPECT_EQ(block.v[0], -3);
  ASSERT_EQ(decodeBlockDcRefine(input.data(), length, &position, &block, &marker, 3, &state), PRIMITIVE_STATUS_OK);
  EXPECT_EQ(block.v[0], -3);
}

// The held-bits shortcuts of the DC decoders against their entries, over random
// states: where a shortcut decodes, the entry (given no input at all, so any
// byte it wanted would fail it) decodes the same from the same state; where it
// declines, nothing has changed.
TEST(DcBlockDecoder, HeldBitShortcutsEqualTheEntries) {
  const TABLES t;
  uint32_t seed = 5;
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  const uint8_t none[1] = {0};
  int32_t taken = 0;
  for (int round = 0; round < 4000; ++round) {
    HUFF_DECODER_STATE start{};
    start.bit_buffer = (uint64_t{next()} << 40) ^ (uint64_t{next()} << 20) ^ next();
    start.bit_count = static_cast<int32_t>(next() % 30);
    const int32_t al = static_cast<int32_t>(next() % 14);
    COEF_BLOCK block{};
    block.v[0] = static_cast<int16_t>(next());
    block.v[1] = 5;
    const int16_t predictor = static_cast<int16_t>(next());
    const bool refine = round % 2 == 1;
    HUFF_DECODER_STATE held = start, entry = start;
    COEF_BLOCK heldBlock = block, entryBlock = block;
    int16_t heldPredictor = predictor, entryPredictor = predictor;
    const bool done = refine ? decodeDcRefineFromHeldBits(&heldBlock, al, &held)
                             : decodeDcFirstFromHeldBits(&heldBlock, &heldPredictor, al, &t.dc, &held);
    SCOPED_TRACE(round);
    if (!done) {
      EXPECT_EQ(held.bit_count, start.bit_count);
      EXPECT_EQ(heldPredictor, predictor);
      EXPECT_EQ(std::memcmp(&heldBlock, &block, sizeof block), 0);
      continue;
    }
    ++taken;
    int32_t position = 0, marker = 0;
    const PRIMITIVE_STATUS status =
        refine ? decodeBlockDcRefine(none, 0, &position, &entryBlock, &marker, al, &entry)
               : decodeBlockDcFirst(none, 0, &position, &entryBlock, &entryPredictor, &marker, al, &t.dc, &entry);
    ASSERT_EQ(status, PRIMITIVE_STATUS_OK);
    EXPECT_EQ(held.bit_count, entry.bit_count);
    EXPECT_EQ(heldPredictor, entryPredictor);
    EXPECT_EQ(std::memcmp(&heldBlock, &entryBlock, sizeof block), 0);
  }
  EXPECT_GT(taken, 1000);
}

// The lookups as they are defined, entry by entry: what each kAcFastBits-bit
// window starting with a code of at most 8 bits decodes to (huffman_block_decoder.h,
// huffman_progressive_decoder.h). The builders fill them code by code instead.
int32_t fastEntryByDefinition(const HUFF_DECODE_TABLE& table, int32_t index, bool dc) {
  const uint32_t code = table.lookahead[index >> (kAcFastBits - 8)];
  if (code == 0) return 0;
  const int32_t length = static_cast<int32_t>(code >> 16);
  const int32_t run = dc ? 0 : static_cast<int32_t>(code >> 4) & 15;
  const int32_t size = static_cast<int32_t>(code & 15);
  if (size == 0) {
    if (dc) return fastEntry(0, 0, length);
    return run != 15 ? fastEntry(0, kAcFastEndOfBlockStep, length) : 0;
  }
  if (length + size > kAcFastBits) return 0;
  const int32_t magnitude = (index >> (kAcFastBits - length - size)) & ((1 << size) - 1);
  const int32_t value = magnitude < (1 << (size - 1)) ? magnitude - (1 << size) + 1 : magnitude;
  return fastEntry(value, dc ? 0 : run + 1, length + size);
}
uint16_t refineEntryByDefinition(const HUFF_DECODE_TABLE& table, int32_t index) {
  const uint32_t code = table.lookahead[index >> (kAcFastBits - 8)];
  if (code == 0) return 0;
  const uint32_t length = code >> 16;
  const uint32_t run = (code >> 4) & 15;
  if ((code & 15) == 0) return static_cast<uint16_t>(length | run << 4 | (run != 15 ? kAcRefineEndOfBand : 0));
  const bool positive = ((index >> (kAcFastBits - length - 1)) & 1) != 0;
  return static_cast<uint16_t>((length + 1) | run << 4 | kAcRefineNewCoefficient |
                               (positive ? kAcRefinePositive : 0));
}

// The DC, combined AC and refinement lookups, built code by code, equal their
// definition entry by entry, over the codes of teststream::huffmanDefinitions.
TEST(FastLookups, EqualTheirDefinitionEntryByEntry) {
  const std::vector<teststream::HUFFMAN_DEFINITION> definitions = teststream::huffmanDefinitions(kFuzzRounds);
  for (size_t d = 0; d < definitions.size(); ++d) {
    HUFF_DECODE_TABLE table;
    ASSERT_EQ(buildHuffDecodeTable(definitions[d].bits, definitions[d].huffval, &table), PRIMITIVE_STATUS_OK)
        << "definition " << d;
    HUFF_DC_FAST_TABLE dcFast;
    HUFF_AC_FAST_TABLE acFast;
    HUFF_AC_REFINE_TABLE refine;
    std::memset(&dcFast, 0x55, sizeof dcFast);
    std::memset(&acFast, 0x55, sizeof acFast);
    std::memset(&refine, 0x55, sizeof refine);
    buildDcFastTable(&table, &dcFast);
    buildAcFastTable(&table, &acFast);
    buildAcRefineTable(&table, &refine);
    int32_t wrong = 0;
    for (int32_t i = 0; i < (1 << kAcFastBits); ++i) {
      if (dcFast.entries[i] != fastEntryByDefinition(table, i, true)) ++wrong;
      if (acFast.entries[i] != fastEntryByDefinition(table, i, false)) ++wrong;
      if (refine.entries[i] != refineEntryByDefinition(table, i)) ++wrong;
    }
    EXPECT_EQ(wrong, 0) << "definition " << d;
  }
}

TEST(BlockDecoders, ArgumentChecksInOrder) {
  const TABLES t;
  const uint8_t in[4] = {};
  HUFF_DECODER_STATE s{};
  int32_t pos = 0, mk = 0;
  int16_t pred = 0;
  COEF_BLOCK b{};
  EXPECT_EQ(decodeBlockBaseline(nullptr, -1, nullptr, &b, &pred, &mk, &t.dc, &t.ac, &s), PRIMITIVE_STATUS_NULL_POINTER);
  EXPECT_EQ(decodeBlockBaseline(in, -1, nullptr, &b, &pred, &mk, &t.dc, &t.ac, &s), PRIMITIVE_STATUS_BAD_ARGUMENT);
  EXPECT_EQ(decodeBlockBaseline(in, 4, &pos, &b, &pred, &mk, &t.dc, nullptr, &s), PRIMITIVE_STATUS_NULL_POINTER);
  EXPECT_EQ(decodeBlockBaseline(in, 4, &pos, &b, &pred, &mk, &t.dc, &t.ac, nullptr), PRIMITIVE_STATUS_NULL_POINTER);
  EXPECT_EQ(decodeBlockDcFirst(nullptr, -1, &pos, &b, &pred, &mk, 0, &t.dc, &s), PRIMITIVE_STATUS_NULL_POINTER);
  EXPECT_EQ(decodeBlockDcFirst(in, -1, nullptr, &b, &pred, &mk, 0, &t.dc, &s), PRIMITIVE_STATUS_BAD_SIZE);
  EXPECT_EQ(decodeBlockDcFirst(in, 4, &pos, &b, nullptr, &mk, 14, &t.dc, &s), PRIMITIVE_STATUS_NULL_POINTER);
  EXPECT_EQ(decodeBlockDcFirst(in, 4, &pos, &b, &pred, &mk, 14, nullptr, &s), PRIMITIVE_STATUS_BAD_ARGUMENT);
  EXPECT_EQ(decodeBlockDcFirst(in, 4, &pos, &b, &pred, &mk, -1, &t.dc, &s), PRIMITIVE_STATUS_BAD_ARGUMENT);
  EXPECT_EQ(decodeBlockDcFirst(in, 4, &pos, &b, &pred, &mk, 0, &t.dc, nullptr), PRIMITIVE_STATUS_NULL_POINTER);
  EXPECT_EQ(decodeBlockDcRefine(in, -1, &pos, nullptr, &mk, 0, &s), PRIMITIVE_STATUS_BAD_SIZE);
  EXPECT_EQ(decodeBlockDcRefine(in, 4, &pos, nullptr, &mk, 14, &s), PRIMITIVE_STATUS_NULL_POINTER);
  EXPECT_EQ(decodeBlockDcRefine(in, 4, &pos, &b, &mk, 14, nullptr), PRIMITIVE_STATUS_BAD_ARGUMENT);
  EXPECT_EQ(decodeBlockDcRefine(in, 4, &pos, &b, &mk, 0, nullptr), PRIMITIVE_STATUS_NULL_POINTER);
  EXPECT_EQ(pos, 0);
  EXPECT_EQ(s.bit_count, 0);
}
