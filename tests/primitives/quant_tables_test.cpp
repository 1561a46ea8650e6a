/*
 * Checks the builders that turn 64 zig-zag quantiser bytes into natural-order multiplier and
 * reciprocal tables, and the scaling of those bytes by a quality setting. Results are compared
 * with hand-worked values first, then with the same arithmetic written out plainly over the whole
 * byte range. Refused calls are made on buffers filled beforehand, so a later comparison shows
 * whether a failure wrote anything. The checked builders must give the same tables but report in
 * the public code space.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "primitives/quant_tables.h"
#include "primitives/zigzag.h"
#include "rmx.h"

TEST(DequantTable, ReordersZigzagBytes) {
  uint8_t bytes[64];
  for (int p = 0; p < 64; ++p) bytes[p] = static_cast<uint8_t>(p + 1);
  DEQUANT_TABLE t;
  ASSERT_EQ(buildDequantTable(bytes, &t), PRIMITIVE_STATUS_OK);
  EXPECT_EQ(t.v[0], 1);
  EXPECT_EQ(t.v[1], 2);
  // Natural index 2 is the sixth zig-zag position, so it receives byte 6, while index 8, the start
  // of the second row, is the third position and receives 3.
  EXPECT_EQ(t.v[2], 6);
  EXPECT_EQ(t.v[3], 7);
  EXPECT_EQ(t.v[8], 3);
  for (int p = 0; p < 64; ++p) EXPECT_EQ(t.v[kZigzag32[p]], p + 1);
  // Bytes are zero-extended.
  std::memset(bytes, 255, sizeof bytes);
  // An entry of -1 here would mean the byte had been sign-extended.
  ASSERT_EQ(buildDequantTableChecked(bytes, &t), RMX_STATUS_SUCCESS);
  for (int16_t f : t.v) EXPECT_EQ(f, 255);
}

TEST(QuantRecipTable, EveryByteGivesTheNearestReciprocal) {
  struct CASE {
    uint8_t byte;
    uint16_t expected;
  };
  // The reciprocal is 32768 / q rounded to nearest: for 3, (65536 + 3) / 6 = 10923, and for 255,
  // 65791 / 510 = 129. Zero has no reciprocal and saturates to 65535.
  const CASE worked[] = {{1, 32768}, {2, 16384}, {3, 10923}, {255, 129}, {0, 65535}};
  for (const CASE& c : worked) {
    uint8_t bytes[64];
    std::memset(bytes, c.byte, sizeof bytes);
    QUANT_RECIP_TABLE t;
    // A zero divisor is reported, yet the table is still filled completely, so the entries are
    // checked in that case too.
    EXPECT_EQ(buildQuantRecipTable(bytes, &t), c.byte == 0 ? PRIMITIVE_STATUS_ZERO_DIVISOR : PRIMITIVE_STATUS_OK);
    for (uint16_t r : t.v) EXPECT_EQ(r, c.expected) << int(c.byte);
  }
  // All 256 byte values, each at four different zig-zag positions.
  for (int shift = 0; shift < 4; ++shift) {
    uint8_t bytes[64];
    for (int base = 0; base < 256; base += 64) {
      // Each base covers 64 consecutive values, and each shift rotates them by 16 positions, so a
      // fault tied to one table position cannot hide behind a fixed value.
      for (int p = 0; p < 64; ++p) bytes[p] = static_cast<uint8_t>(base + (p + 16 * shift) % 64);
      QUANT_RECIP_TABLE t;
      const bool hasZero = base == 0;
      ASSERT_EQ(buildQuantRecipTable(bytes, &t), hasZero ? PRIMITIVE_STATUS_ZERO_DIVISOR : PRIMITIVE_STATUS_OK);
      // This call overwrites t, so the loop below checks the checked builder's entries, including
      // those written when it reports a bad table.
      ASSERT_EQ(buildQuantRecipTableChecked(bytes, &t),
                hasZero ? RMX_STATUS_BAD_QUANTIZATION_TABLE : RMX_STATUS_SUCCESS);
      for (int p = 0; p < 64; ++p) {
        const int q = bytes[p];
        // Adding q before dividing by 2q rounds to nearest. The largest result, 32768 for q = 1,
        // still fits 16 bits unsigned.
        const uint16_t expected = q == 0 ? uint16_t{65535} : static_cast<uint16_t>((2 * 32768 + q) / (2 * q));
        ASSERT_EQ(t.v[kZigzag32[p]], expected) << q;
      }
    }
  }
}

TEST(QuantTables, BuilderCheckOrder) {
  // All zero on purpose: the reciprocal builder must report the null table rather than the zero
  // divisor.
  uint8_t bytes[64] = {};
  DEQUANT_TABLE dq;
  QUANT_RECIP_TABLE rq;
  std::memset(&dq, 0x5A, sizeof dq);
  std::memset(&rq, 0x5A, sizeof rq);
  struct CASE {
    const char* name;
    PRIMITIVE_STATUS status, expected;
  };
  // The calls run while this array is initialised, after the fill above and before any expectation
  // is evaluated.
  const CASE cases[] = {
      {"dequant(null, null)", buildDequantTable(nullptr, nullptr), PRIMITIVE_STATUS_NULL_POINTER},
      {"dequant(bytes, null)", buildDequantTable(bytes, nullptr), PRIMITIVE_STATUS_NULL_POINTER},
      {"dequant(null, t)", buildDequantTable(nullptr, &dq), PRIMITIVE_STATUS_NULL_POINTER},
      {"recip(null, t)", buildQuantRecipTable(nullptr, &rq), PRIMITIVE_STATUS_NULL_POINTER},
      {"recip(bytes, null)", buildQuantRecipTable(bytes, nullptr), PRIMITIVE_STATUS_NULL_POINTER},
  };
  for (const CASE& c : cases) EXPECT_EQ(c.status, c.expected) << c.name;
  // The codec-side forms, in the public code space.
  struct CHECKED_CASE {
    const char* name;
    int32_t status, expected;
  };
  const CHECKED_CASE checked[] = {
      {"dequant checked", buildDequantTableChecked(nullptr, &dq), RMX_STATUS_BAD_QUANTIZATION_TABLE},
      {"recip checked", buildQuantRecipTableChecked(bytes, nullptr), RMX_STATUS_BAD_QUANTIZATION_TABLE},
  };
  for (const CHECKED_CASE& c : checked) EXPECT_EQ(c.status, c.expected) << c.name;
  // One pass at the end covers every refused call above, since all of them shared these two
  // tables.
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(static_cast<uint16_t>(dq.v[i]), 0x5A5A);
    EXPECT_EQ(rq.v[i], 0x5A5A);
  }
}

namespace {

// Reference for the scaling, valid for quality 1 and up, since 0 would divide by zero. Quality 75
// gives scale 50, so byte 11 becomes (550 + 50) / 100 = 6. At 100 the scale is 0, and the lower
// clamp lifts every result to 1, which keeps zero divisors out of the table.
uint8_t scaledByFormula(int byte, int64_t quality) {
  if (quality > 100) quality = 100;
  const int64_t scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
  const int64_t v = (byte * scale + 50) / 100;
  return static_cast<uint8_t>(v > 255 ? 255 : (v <= 0 ? 1 : v));
}

}  // namespace

TEST(QualityScaling, WorkedExamples) {
  uint8_t bytes[64] = {16, 11, 10, 16, 24, 40, 51, 61, 255};
  ASSERT_EQ(scaleQuantTableInPlace(bytes, 75), PRIMITIVE_STATUS_OK);
  // The last entry shows the rounding: 255 at scale 50 is 12750, plus 50, over 100, which is 128.
  const uint8_t at75[9] = {8, 6, 5, 8, 12, 20, 26, 31, 128};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(bytes[i], at75[i]) << i;

  struct CASE {
    int32_t quality;
    uint8_t in, out;
  };
  // Quality 1 means scale 5000, so 1 becomes 50 and 16 would become 800 but is capped at 255.
  // Quality 50 is scale 100 and changes nothing except 0, which is raised to 1.
  const CASE cases[] = {{10, 1, 5}, {10, 16, 80}, {1, 1, 50}, {1, 16, 255}, {50, 0, 1}, {50, 200, 200}};
  for (const CASE& c : cases) {
    uint8_t b[64];
    std::memset(b, c.in, sizeof b);
    ASSERT_EQ(scaleQuantTableInPlace(b, c.quality), PRIMITIVE_STATUS_OK);
    EXPECT_EQ(b[0], c.out) << c.quality << " " << int(c.in);
  }
}

// Every quality 1..100 and every byte against the formula; qualities above 100,
// up to the largest int, behave as 100 (every entry 1) without overflow.
TEST(QualityScaling, ExhaustiveAndCapped) {
  const int32_t qualities[] = {101, 150, 1000, 1 << 30, INT32_MAX};
  // Steps 101 to 105 are not qualities themselves but pick the five oversized values from the
  // array.
  for (int64_t quality = 1; quality <= 100 + 5; ++quality) {
    const int32_t q = quality <= 100 ? static_cast<int32_t>(quality) : qualities[quality - 101];
    for (int base = 0; base < 256; base += 64) {
      uint8_t bytes[64];
      for (int i = 0; i < 64; ++i) bytes[i] = static_cast<uint8_t>(base + i);
      ASSERT_EQ(scaleQuantTableInPlace(bytes, q), PRIMITIVE_STATUS_OK);
      for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(bytes[i], scaledByFormula(base + i, q)) << q << " " << base + i;
        if (q >= 100) { ASSERT_EQ(bytes[i], 1); }
      }
    }
  }
}

TEST(QualityScaling, RefusalsAndTheCopyingForm) {
  uint8_t bytes[64];
  for (int i = 0; i < 64; ++i) bytes[i] = static_cast<uint8_t>(i * 4);
  uint8_t original[64];
  std::memcpy(original, bytes, sizeof bytes);
  struct CASE {
    const char* name;
    PRIMITIVE_STATUS status, expected;
  };
  // The null cases with quality 0 fix the order: pointers are checked before the quality. The
  // null-source copy is given bytes as its destination, so the comparison below covers that
  // refusal too.
  const CASE cases[] = {
      {"null, quality 0", scaleQuantTableInPlace(nullptr, 0), PRIMITIVE_STATUS_NULL_POINTER},
      {"null, quality 50", scaleQuantTableInPlace(nullptr, 50), PRIMITIVE_STATUS_NULL_POINTER},
      {"quality 0", scaleQuantTableInPlace(bytes, 0), PRIMITIVE_STATUS_BAD_ARGUMENT},
      {"quality -1", scaleQuantTableInPlace(bytes, -1), PRIMITIVE_STATUS_BAD_ARGUMENT},
      {"quality INT32_MIN", scaleQuantTableInPlace(bytes, INT32_MIN), PRIMITIVE_STATUS_BAD_ARGUMENT},
      {"copy, null source", scaleQuantTable(nullptr, 50, bytes), PRIMITIVE_STATUS_NULL_POINTER},
      {"copy, null destination", scaleQuantTable(bytes, 50, nullptr), PRIMITIVE_STATUS_NULL_POINTER},
  };
  for (const CASE& c : cases) EXPECT_EQ(c.status, c.expected) << c.name;
  EXPECT_EQ(std::memcmp(bytes, original, sizeof bytes), 0);

  // Unlike the in-place form, the copying form accepts a quality of 0 or less and copies the table
  // as it is. Even the zero in entry 0 stays zero instead of being raised to 1.
  for (int32_t quality : {0, -5, INT32_MIN}) {
    uint8_t out[64] = {};
    EXPECT_EQ(scaleQuantTable(original, quality, out), PRIMITIVE_STATUS_OK);
    EXPECT_EQ(std::memcmp(out, original, sizeof out), 0) << quality;
  }
  uint8_t out[64];
  EXPECT_EQ(scaleQuantTable(original, 10, out), PRIMITIVE_STATUS_OK);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(out[i], scaledByFormula(original[i], 10));
  EXPECT_EQ(std::memcmp(bytes, original, sizeof bytes), 0);  // the source is untouched
}
