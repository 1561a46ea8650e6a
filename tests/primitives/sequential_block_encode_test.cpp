// The fused block path against the one-block primitives it stands for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "primitives/fdct.h"
#include "primitives/huffman_encode.h"
#include "primitives/quant_tables.h"
#include "primitives/quantise.h"
#include "primitives/sequential_block_encode.h"
#include "support/annex_k_tables.h"
#include "support/random_cases.h"

namespace {

constexpr int kRuns = rmxtest::randomCases(30000, 3000);

constexpr uint8_t kGuard = 0xEE;

// Where a run of blocks ends up: bytes, bit state, predictors, and why it stopped.
struct OUTCOME {
  std::vector<uint8_t> out;
  int32_t position;
  HUFF_ENCODER_STATE state;
  int16_t predictors[2];
  PRIMITIVE_STATUS status;  // 0 all coded; 100 the room rule; else the coder's
  int32_t stopped_at;
};

constexpr PRIMITIVE_STATUS kRoomRule = static_cast<PRIMITIVE_STATUS>(100);

struct BLOCK_RUN {
  std::vector<COEF_BLOCK> samples;
  std::vector<int32_t> component;  // 0 or 1: which tables and predictor
  QUANT_RECIP_TABLE quant[2];
  HUFF_ENCODE_TABLE dc[2], ac[2];
  int32_t room, keep, position;
  HUFF_ENCODER_STATE state;
  int16_t predictors[2];
};

// The blocks one at a time from `first`, as the scan encoder codes them when the
// fused path stops: a block begins only while more than `keep` bytes are left.
// Blocks before `transformed` already hold their quantised coefficients.
void codeOneAtATime(const BLOCK_RUN& r, std::vector<COEF_BLOCK>& blocks, int32_t first, int32_t transformed,
                    OUTCOME& o) {
  o.status = PRIMITIVE_STATUS_OK;
  for (int32_t i = first; i < static_cast<int32_t>(blocks.size()); ++i) {
    COEF_BLOCK* block = &blocks[static_cast<size_t>(i)];
    const int32_t c = r.component[static_cast<size_t>(i)];
    if (r.room - o.position <= r.keep) {
      o.status = kRoomRule;
      o.stopped_at = i;
      return;
    }
    if (i >= transformed) {
      fdct8x8Kernel(block, block->v);
      quantiseBlockKernel(block, block, &r.quant[c]);
    }
    o.status = encodeBlockBaseline(block, o.out.data(), r.room, &o.position, &o.predictors[c], &r.dc[c],
                                   &r.ac[c], &o.state, 0);
    if (o.status != PRIMITIVE_STATUS_OK) {
      o.stopped_at = i;
      return;
    }
  }
  o.stopped_at = static_cast<int32_t>(blocks.size());
}

OUTCOME start(const BLOCK_RUN& r) {
  OUTCOME o;
  o.out.assign(static_cast<size_t>(r.room) + 64, kGuard);
  o.position = r.position;
  o.state = r.state;
  std::memcpy(o.predictors, r.predictors, sizeof(o.predictors));
  o.status = PRIMITIVE_STATUS_OK;
  o.stopped_at = 0;
  return o;
}

void expectSame(const OUTCOME& a, const OUTCOME& b, int n) {
  ASSERT_EQ(a.status, b.status) << n;
  ASSERT_EQ(a.stopped_at, b.stopped_at) << n;
  ASSERT_EQ(a.position, b.position) << n;
  ASSERT_EQ(a.state.bit_count, b.state.bit_count) << n;
  ASSERT_EQ(a.state.bit_buffer, b.state.bit_buffer) << n;
  ASSERT_EQ(a.predictors[0], b.predictors[0]) << n;
  ASSERT_EQ(a.predictors[1], b.predictors[1]) << n;
  ASSERT_TRUE(std::equal(a.out.begin(), a.out.begin() + a.position, b.out.begin())) << n;
}

}  // namespace

// Random runs of up to ten blocks (photo-like, busy and extreme samples; coarse
// to unit quantisers; tables now and then missing a symbol or giving the common
// symbols the longest codes; with and without the derived entries; room from almost
// none to ample; pending bits of all ones so 0xFF bytes are stuffed): the fused
// path, completed block by block from where it stops, gives the bytes, bit
// state, predictors and failure of coding every block alone. It stops only
// where it must: with complete tables and ample room it codes every block.
TEST(SequentialBlockEncode, MatchesTheOneBlockPrimitives) {
  std::mt19937 rng(77);
  int stoppedEarly = 0;
  for (int n = 0; n < kRuns; ++n) {
    BLOCK_RUN r;
    const int32_t count = 1 + static_cast<int32_t>(rng() % 10);
    const int kind = static_cast<int>(rng() % 4);
    for (int32_t i = 0; i < count; ++i) {
      COEF_BLOCK b;
      const int base = static_cast<int>(rng() % 256) - 128;
      for (int k = 0; k < 64; ++k) {
        int v = base;
        if (kind == 1) v = static_cast<int>(rng() % 256) - 128;
        if (kind == 2) v = (rng() & 1) ? 127 : -128;
        if (kind == 0 || kind == 3) v = std::clamp(base + static_cast<int>(rng() % 21) - 10 + (k % 8) * 3, -128, 127);
        b.v[k] = static_cast<int16_t>(v);
      }
      r.samples.push_back(b);
      r.component.push_back(static_cast<int32_t>(rng() % 2));
    }
    bool removed = false;
    for (int c = 0; c < 2; ++c) {
      const int scale = 1 + static_cast<int>(rng() % 4) * static_cast<int>(rng() % 30);
      uint8_t q[64];
      for (int k = 0; k < 64; ++k) q[k] = static_cast<uint8_t>(std::min(255, scale * (1 + k / 8)));
      ASSERT_EQ(buildQuantRecipTable(q, &r.quant[c]), PRIMITIVE_STATUS_OK);
      const ANNEX_K_TABLE& dcTable = c == 0 ? kAnnexKDcLuminance : kAnnexKDcChrominance;
      const ANNEX_K_TABLE& acTable = c == 0 ? kAnnexKAcLuminance : kAnnexKAcChrominance;
      ASSERT_EQ(buildHuffEncodeTable(dcTable.bits, dcTable.huffval, &r.dc[c]), PRIMITIVE_STATUS_OK);
      // Now and then the AC symbols in reverse order: the common ones get the
      // longest (16-bit) codes.
      ANNEX_K_TABLE ac = acTable;
      if (rng() % 4 == 0) std::reverse(ac.huffval, ac.huffval + ac.count);
      ASSERT_EQ(buildHuffEncodeTable(ac.bits, ac.huffval, &r.ac[c]), PRIMITIVE_STATUS_OK);
      if (rng() % 8 == 0) {
        r.ac[c].entry[rng() % 256] = 0;  // a symbol without a code
        removed = true;
      }
      if (rng() % 16 == 0) {
        r.dc[c].entry[rng() % 12] = 0;
        removed = true;
      }
    }
    const bool ample = rng() % 2 == 0;
    r.room = ample ? 8192 : static_cast<int32_t>(1 + rng() % 1200);
    r.keep = rng() % 2 == 0 ? 128 : static_cast<int32_t>(rng() % 200);
    r.position = static_cast<int32_t>(rng() % static_cast<uint32_t>(ample ? 64 : r.room));
    r.state = HUFF_ENCODER_STATE{};
    r.state.bit_count = static_cast<int32_t>(rng() % 8);
    r.state.bit_buffer = rng() % 3 == 0 ? (1u << r.state.bit_count) - 1 : rng() & ((1u << r.state.bit_count) - 1);
    // Now and then a predictor no coded block leaves (a resumed scan record is the
    // caller's): DC differences up to category 16, which has no code.
    for (int16_t& predictor : r.predictors) {
      predictor = rng() % 16 == 0 ? (rng() % 2 == 0 ? INT16_MIN : INT16_MAX)
                                  : static_cast<int16_t>(static_cast<int>(rng() % 2047) - 1023);
    }

    OUTCOME alone = start(r);
    std::vector<COEF_BLOCK> aloneBlocks = r.samples;
    codeOneAtATime(r, aloneBlocks, 0, 0, alone);

    OUTCOME fused = start(r);
    std::vector<COEF_BLOCK> fusedBlocks = r.samples;
    // Mostly with the derived code entries (the scan encoder's case), else without.
    const bool derived = rng() % 4 != 0;
    HUFF_COEF_CODES codes[2];
    for (int c = 0; c < 2; ++c) buildHuffCoefCodes(&r.dc[c], &r.ac[c], &codes[c]);
    // Mostly with the scaled reciprocals where the table allows them (the scan
    // encoder's case for pixels), else without.
    const bool scale = n % 4 != 3;
    QUANT_SCALED_RECIP_TABLE scaled[2];
    const QUANT_SCALED_RECIP_TABLE* scaledFor[2] = {};
    for (int c = 0; c < 2; ++c) {
      if (scale && scaleQuantRecipTable(&r.quant[c], &scaled[c])) scaledFor[c] = &scaled[c];
    }
    SEQUENTIAL_BLOCK_CODING coding[10];
    for (int32_t i = 0; i < count; ++i) {
      const int32_t c = r.component[static_cast<size_t>(i)];
      coding[i] = {&r.quant[c], &r.dc[c], &r.ac[c], &fused.predictors[c], derived ? &codes[c] : nullptr,
                   scaledFor[c]};
    }
    // Each block's coefficients, and now and then a run whose first blocks the
    // caller has quantised already (the scan encoder's case after a block it
    // coded alone).
    std::vector<COEF_BLOCK> coefficients = r.samples;
    for (size_t i = 0; i < coefficients.size(); ++i) {
      fdct8x8Kernel(&coefficients[i], coefficients[i].v);
      quantiseBlockKernel(&coefficients[i], &coefficients[i], &r.quant[r.component[i]]);
    }
    const int32_t given = n % 5 == 4 ? n / 5 % (count + 1) : 0;
    std::copy(coefficients.begin(), coefficients.begin() + given, fusedBlocks.begin());
    int32_t transformed = given;
    const int32_t coded = encodeSequentialBlocks(fusedBlocks.data(), coding, count, fused.out.data(), r.room,
                                                 r.keep, &fused.position, &fused.state, &transformed);
    ASSERT_GE(coded, 0) << n;
    ASSERT_LE(coded, count) << n;
    ASSERT_GE(transformed, std::max(coded, given)) << n;
    ASSERT_LE(transformed, count) << n;
    ASSERT_LE(fused.state.bit_count, 7) << n;
    // The blocks it reports transformed hold the coefficients, the rest their samples.
    for (int32_t i = 0; i < count; ++i) {
      const size_t b = static_cast<size_t>(i);
      const COEF_BLOCK& want = i < transformed ? coefficients[b] : r.samples[b];
      ASSERT_EQ(std::memcmp(&fusedBlocks[b], &want, sizeof(want)), 0) << n << " block " << i;
    }
    if (coded < count) {
      ++stoppedEarly;
      if (ample && !removed && alone.status == PRIMITIVE_STATUS_OK) {
        ADD_FAILURE() << n << ": stopped at block " << coded << " with ample room";
      }
    }
    codeOneAtATime(r, fusedBlocks, coded, transformed, fused);
    expectSame(fused, alone, n);
    // Nothing at or past the room.
    ASSERT_TRUE(std::all_of(fused.out.begin() + r.room, fused.out.end(), [](uint8_t x) { return x == kGuard; })) << n;
  }
  EXPECT_GT(stoppedEarly, 0);
}
