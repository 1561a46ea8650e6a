// Symbol counters and optimal Huffman tables.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "primitives/huffman_encode.h"
#include "primitives/huffman_encode_progressive.h"
#include "primitives/huffman_statistics.h"
#include "primitives/zigzag.h"
#include "support/random_cases.h"

namespace {

COEF_BLOCK zigzagBlock(std::initializer_list<std::pair<int, int>> entries) {
  COEF_BLOCK b{};
  for (auto [k, v] : entries) b.v[kZigzagBytes[k]] = static_cast<int16_t>(v);
  return b;
}

struct OPTIMAL {
  uint8_t bits[16];
  uint8_t huffval[256];
  int total() const {
    int n = 0;
    for (uint8_t b : bits) n += b;
    return n;
  }
  int longest() const {
    for (int l = 16; l >= 1; --l)
      if (bits[l - 1]) return l;
    return 0;
  }
};

OPTIMAL build(const HUFF_SYMBOL_COUNTS& counts, PRIMITIVE_STATUS expected = PRIMITIVE_STATUS_OK) {
  OPTIMAL o;
  std::memset(&o, 0xCC, sizeof(o));
  EXPECT_EQ(buildOptimalHuffTable(&counts, o.bits, o.huffval), expected);
  return o;
}

// T.81 K.2 as figures K.1, K.3 and K.4 draw it, over all 257 symbols at each
// step: the builder must give exactly this table.
void optimalByFigures(const HUFF_SYMBOL_COUNTS& counts, uint8_t* bits, uint8_t* huffval) {
  int64_t freq[257];
  int32_t codeSize[257] = {};
  int32_t others[257];
  for (int i = 0; i < 256; ++i) freq[i] = counts.count[i];
  freq[256] = 1;
  for (int i = 0; i < 257; ++i) others[i] = -1;
  for (;;) {
    int c1 = -1, c2 = -1;
    int64_t v = 1000000000;
    for (int i = 0; i < 257; ++i) {
      if (freq[i] != 0 && freq[i] <= v) v = freq[i], c1 = i;
    }
    v = 1000000000;
    for (int i = 0; i < 257; ++i) {
      if (freq[i] != 0 && freq[i] <= v && i != c1) v = freq[i], c2 = i;
    }
    if (c2 < 0) break;
    freq[c1] += freq[c2];
    freq[c2] = 0;
    for (++codeSize[c1]; others[c1] >= 0; ++codeSize[c1]) c1 = others[c1];
    others[c1] = c2;
    for (++codeSize[c2]; others[c2] >= 0; ++codeSize[c2]) c2 = others[c2];
  }
  int32_t tally[33] = {};
  for (int i = 0; i < 257; ++i) {
    if (codeSize[i] > 0) ++tally[codeSize[i]];
  }
  for (int i = 32; i > 16; --i) {
    while (tally[i] > 0) {
      int j = i - 2;
      while (j > 0 && tally[j] == 0) --j;
      tally[i] -= 2;
      tally[i - 1] += 1;
      tally[j + 1] += 2;
      tally[j] -= 1;
    }
  }
  int longest = 16;
  while (longest > 0 && tally[longest] == 0) --longest;
  if (longest > 0) --tally[longest];
  for (int l = 1; l <= 16; ++l) bits[l - 1] = static_cast<uint8_t>(tally[l]);
  int p = 0;
  for (int size = 1; size <= 32; ++size) {
    for (int i = 0; i < 256; ++i) {
      if (codeSize[i] == size) huffval[p++] = static_cast<uint8_t>(i);
    }
  }
}

}  // namespace

// The table of figures K.1 to K.4 for counts of every shape: a few symbols or
// all 256, many ties, skewed counts whose codes pass 16 bits, and counts above
// the bound past which a frequency is never merged.
TEST(HuffOptimalTable, EqualsTheFiguresOfAnnexK) {
  std::mt19937 rng(77);
  for (int round = 0; round < rmxtest::randomCases(3000, 300); ++round) {
    HUFF_SYMBOL_COUNTS c{};
    const int symbols = 1 + static_cast<int>(rng() % 256);
    const int shape = round % 4;
    for (int n = 0; n < symbols; ++n) {
      const int s = static_cast<int>(rng() % 256);
      if (shape == 0) c.count[s] = 1 + static_cast<int32_t>(rng() % 4);              // ties
      if (shape == 1) c.count[s] = static_cast<int32_t>(rng() % 100000);           // spread
      if (shape == 2) c.count[s] = int32_t{1} << (rng() % 30);                     // skewed
      if (shape == 3) c.count[s] = rng() % 8 == 0 ? 1500000000 : static_cast<int32_t>(rng() % 50);
    }
    uint8_t bits[16], huffval[256], expectedBits[16], expectedHuffval[256];
    std::memset(huffval, 0xCC, sizeof huffval);
    std::memset(expectedHuffval, 0xCC, sizeof expectedHuffval);
    ASSERT_EQ(buildOptimalHuffTable(&c, bits, huffval), PRIMITIVE_STATUS_OK);
    optimalByFigures(c, expectedBits, expectedHuffval);
    ASSERT_EQ(std::memcmp(bits, expectedBits, 16), 0) << "round " << round;
    ASSERT_EQ(std::memcmp(huffval, expectedHuffval, 256), 0) << "round " << round;
  }
}

TEST(HuffOptimalTable, SmallCases) {
  HUFF_SYMBOL_COUNTS c{};
  // One used symbol: one code of length 1.
  c.count[0x42] = 7;
  OPTIMAL o = build(c);
  EXPECT_EQ(o.bits[0], 1);
  EXPECT_EQ(o.total(), 1);
  EXPECT_EQ(o.huffval[0], 0x42);

  // Equal counts: ties merge the larger symbol first; the list is ordered by
  // code length, then by symbol. Symbol 3 gets length 1, 1 length 2, 2 and the
  // reserved symbol length 3; the reserved code is then dropped.
  c = HUFF_SYMBOL_COUNTS{};
  c.count[1] = 1;
  c.count[2] = 1;
  c.count[3] = 5;
  o = build(c);
  EXPECT_EQ(std::vector<uint8_t>(o.bits, o.bits + 4), (std::vector<uint8_t>{1, 1, 1, 0}));
  EXPECT_EQ(std::vector<uint8_t>(o.huffval, o.huffval + 3), (std::vector<uint8_t>{3, 1, 2}));
  HUFF_ENCODE_TABLE t;
  EXPECT_EQ(buildHuffEncodeTable(o.bits, o.huffval, &t), PRIMITIVE_STATUS_OK);

  // All counts zero leave no code: the reserved code is the only one, and
  // dropping it leaves every length empty.
  c = HUFF_SYMBOL_COUNTS{};
  o = build(c);
  EXPECT_EQ(o.total(), 0);

  EXPECT_EQ(buildOptimalHuffTable(nullptr, o.bits, o.huffval), PRIMITIVE_STATUS_NULL_POINTER);
  EXPECT_EQ(buildOptimalHuffTable(&c, nullptr, o.huffval), PRIMITIVE_STATUS_NULL_POINTER);
  EXPECT_EQ(buildOptimalHuffTable(&c, o.bits, nullptr), PRIMITIVE_STATUS_NULL_POINTER);
}

TEST(HuffOptimalTable, SkewedCountsAreLimitedTo16Bits) {
  HUFF_SYMBOL_COUNTS c{};
  // Doubling counts make a code tree one level deeper per symbol: 24 levels.
  for (int i = 0; i < 24; ++i) c.count[i * 3] = 1 << i;
  OPTIMAL o = build(c);
  EXPECT_EQ(o.total(), 24);
  EXPECT_EQ(o.longest(), 16);
  HUFF_ENCODE_TABLE t;
  ASSERT_EQ(buildHuffEncodeTable(o.bits, o.huffval, &t), PRIMITIVE_STATUS_OK);
  for (int i = 0; i < 24; ++i) EXPECT_NE(t.entry[i * 3], 0u) << i;
  // The most frequent symbol is listed first (shortest code).
  EXPECT_EQ(o.huffval[0], 23 * 3);
}

// A code longer than 32 bits is refused before it indexes the tally.
TEST(HuffOptimalTable, RefusesCodesLongerThan32Bits) {
  HUFF_SYMBOL_COUNTS c{};
  // Fibonacci counts give a maximally deep tree: about 43 levels below 1e9.
  int64_t a = 1, b = 1;
  for (int i = 0; i < 44 && b <= 1000000000; ++i) {
    c.count[i] = static_cast<int32_t>(b);
    const int64_t n = a + b;
    a = b;
    b = n;
  }
  build(c, PRIMITIVE_STATUS_BAD_HUFFMAN_TABLE);
}

TEST(HuffOptimalTable, CountsAboveTheBoundAreNeverMerged) {
  HUFF_SYMBOL_COUNTS c{};
  c.count[1] = 2000000000;
  c.count[2] = 3;
  c.count[3] = 4;
  const OPTIMAL o = build(c);
  // Symbol 1 gets no code; 2 and 3 (with the reserved symbol) do.
  for (int i = 0; i < o.total(); ++i) EXPECT_NE(o.huffval[i], 1);
  EXPECT_EQ(o.total(), 2);
}

TEST(HuffStatistics, DcCounter) {
  HUFF_SYMBOL_COUNTS c{};
  int16_t pred = 0;
  COEF_BLOCK b = zigzagBlock({{0, -3}});
  EXPECT_EQ(gatherDcStatistics(&b, &c, &pred, 1), PRIMITIVE_STATUS_OK);  // -2: category 2
  EXPECT_EQ(pred, -2);
  EXPECT_EQ(gatherDcStatistics(&b, &c, &pred, 1), PRIMITIVE_STATUS_OK);  // difference 0: category 0
  EXPECT_EQ(c.count[2], 1);
  EXPECT_EQ(c.count[0], 1);
  b.v[0] = 2047;
  pred = -2048;
  EXPECT_EQ(gatherDcStatistics(&b, &c, &pred, 0), PRIMITIVE_STATUS_CODING_ERROR);
  EXPECT_EQ(pred, 2047);
  EXPECT_EQ(c.count[12], 0);
  EXPECT_EQ(gatherDcStatistics(nullptr, &c, &pred, 99), PRIMITIVE_STATUS_NULL_POINTER);
  EXPECT_EQ(gatherDcStatistics(&b, nullptr, &pred, 0), PRIMITIVE_STATUS_NULL_POINTER);
  EXPECT_EQ(gatherDcStatistics(&b, &c, nullptr, 0), PRIMITIVE_STATUS_NULL_POINTER);
  EXPECT_EQ(gatherDcStatistics(&b, &c, &pred, 14), PRIMITIVE_STATUS_BAD_ARGUMENT);
}

TEST(HuffStatistics, AcFirstCounter) {
  HUFF_SYMBOL_COUNTS c{};
  HUFF_ENCODER_STATE st{};
  // An all-zero band only counts end-of-band runs, one symbol per run.
  const COEF_BLOCK zero{};
  for (int i = 0; i < 5; ++i) ASSERT_EQ(gatherAcFirstStatistics(&zero, &c, 1, 63, 0, &st, 0), PRIMITIVE_STATUS_OK);
  EXPECT_EQ(st.eob_run, 5);
  for (int v : c.count) EXPECT_EQ(v, 0);
  // 20 zeros then 3: the run of 5 (EOB2), ZRL, symbol 0x42.
  EXPECT_EQ(gatherAcFirstStatistics(nullptr, &c, 0, 0, 99, &st, 0), PRIMITIVE_STATUS_NULL_POINTER);
  EXPECT_EQ(gatherAcFirstStatistics(&zero, &c, 1, 63, 0, nullptr, 1), PRIMITIVE_STATUS_NULL_POINTER);
  const COEF_BLOCK b = zigzagBlock({{21, 3}});
  ASSERT_EQ(gatherAcFirstStatistics(&b, &c, 1, 63, 0, &st, 0), PRIMITIVE_STATUS_OK);
  EXPECT_EQ(c.count[0x20], 1);
  EXPECT_EQ(c.count[0xF0], 1);
  EXPECT_EQ(c.count[0x42], 1);
  EXPECT_EQ(st.eob_run, 1);
  ASSERT_EQ(gatherAcFirstStatistics(nullptr, &c, 0, 0, 0, &st, 1), PRIMITIVE_STATUS_OK);
  EXPECT_EQ(c.count[0x00], 1);
  EXPECT_EQ(st.eob_run, 0);

  // The counter's bound is 10 where the coder's is 11: 1024 is refused here.
  const COEF_BLOCK big = zigzagBlock({{1, 1024}});
  EXPECT_EQ(gatherAcFirstStatistics(&big, &c, 1, 63, 0, &st, 0), PRIMITIVE_STATUS_CODING_ERROR);
  // -32768 is refused too: its category, 16, has no symbol.
  const COEF_BLOCK minimum = zigzagBlock({{1, -32768}});
  EXPECT_EQ(gatherAcFirstStatistics(&minimum, &c, 1, 63, 0, &st, 0),
            PRIMITIVE_STATUS_CODING_ERROR);
  EXPECT_EQ(gatherAcFirstStatistics(&big, &c, 0, 63, 0, &st, 0), PRIMITIVE_STATUS_BAD_ARGUMENT);
  EXPECT_EQ(gatherAcFirstStatistics(&big, nullptr, 1, 63, 0, &st, 0),
            PRIMITIVE_STATUS_NULL_POINTER);
}

TEST(HuffStatistics, AcRefineCounter) {
  HUFF_SYMBOL_COUNTS c{};
  HUFF_ENCODER_STATE st{};
  // Only already non-zero coefficients: the run and the correction count grow,
  // no symbol is counted until the run is.
  const COEF_BLOCK old = zigzagBlock({{1, 3}, {2, -2}});
  ASSERT_EQ(gatherAcRefineStatistics(&old, &c, 1, 63, 0, &st, 0), PRIMITIVE_STATUS_OK);
  ASSERT_EQ(gatherAcRefineStatistics(&old, &c, 1, 63, 0, &st, 0), PRIMITIVE_STATUS_OK);
  EXPECT_EQ(st.eob_run, 2);
  EXPECT_EQ(st.correction_count, 4);
  for (int v : c.count) EXPECT_EQ(v, 0);
  // 17 zeros before a new coefficient: EOB1, ZRL, symbol 0x11.
  const COEF_BLOCK fresh = zigzagBlock({{18, 1}});
  ASSERT_EQ(gatherAcRefineStatistics(&fresh, &c, 1, 63, 0, &st, 0), PRIMITIVE_STATUS_OK);
  EXPECT_EQ(c.count[0x10], 1);
  EXPECT_EQ(c.count[0xF0], 1);
  EXPECT_EQ(c.count[0x11], 1);
  EXPECT_EQ(st.correction_count, 0);
  EXPECT_EQ(st.eob_run, 1);
  ASSERT_EQ(flushAcRefineStatistics(&c, &st), PRIMITIVE_STATUS_OK);
  EXPECT_EQ(c.count[0x00], 1);
  EXPECT_EQ(st.eob_run, 0);
}

// The counters see exactly the symbols the coders emit: tables built from the
// counts of a dry pass code the same blocks without a missing symbol.
TEST(HuffStatistics, DryPassTablesServeTheCodingPass) {
  std::mt19937 rng(77);
  std::vector<COEF_BLOCK> blocks(3000);
  for (COEF_BLOCK& b : blocks) {
    const int density = static_cast<int>(rng() % 40);
    for (int i = 0; i < 64; ++i)
      if (static_cast<int>(rng() % 64) < density)
        b.v[i] = static_cast<int16_t>(static_cast<int>(rng() % 255) - 127);
  }
  struct BAND {
    int ss, se, al;
    bool refine;
  };
  for (const BAND& band : {BAND{1, 5, 1, false}, BAND{6, 63, 2, false}, BAND{1, 63, 0, true},
                           BAND{1, 63, 3, true}}) {
    HUFF_SYMBOL_COUNTS c{};
    HUFF_ENCODER_STATE st{};
    for (const COEF_BLOCK& b : blocks) {
      ASSERT_EQ(band.refine ? gatherAcRefineStatistics(&b, &c, band.ss, band.se, band.al, &st, 0)
                            : gatherAcFirstStatistics(&b, &c, band.ss, band.se, band.al, &st, 0),
                PRIMITIVE_STATUS_OK);
    }
    ASSERT_EQ(gatherAcFirstStatistics(nullptr, &c, 0, 0, 0, &st, 1), PRIMITIVE_STATUS_OK);
    uint8_t bits[16], huffval[256];
    ASSERT_EQ(buildOptimalHuffTable(&c, bits, huffval), PRIMITIVE_STATUS_OK);
    HUFF_ENCODE_TABLE t;
    ASSERT_EQ(buildHuffEncodeTable(bits, huffval, &t), PRIMITIVE_STATUS_OK);
    // Every counted symbol has a code and nothing else does.
    for (int s = 0; s < 256; ++s) EXPECT_EQ(c.count[s] != 0, t.entry[s] != 0) << s;
    std::vector<uint8_t> out(1 << 20);
    int32_t pos = 0;
    for (const COEF_BLOCK& b : blocks) {
      ASSERT_EQ(band.refine ? encodeBlockAcRefine(&b, out.data(), 1 << 20, &pos, band.ss, band.se,
                                                  band.al, &t, &st, 0)
                            : encodeBlockAcFirst(&b, out.data(), 1 << 20, &pos, band.ss, band.se,
                                                 band.al, &t, &st, 0),
                PRIMITIVE_STATUS_OK);
    }
    ASSERT_EQ(flushAcScan(out.data(), 1 << 20, &pos, &t, &st), PRIMITIVE_STATUS_OK);
  }
}
