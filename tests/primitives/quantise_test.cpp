/*
 * Checks quantising by reciprocal multiplication and dequantising by a wrapping 16-bit product.
 * Tables come from the real reciprocal builder, and each result is compared with the same steps in
 * scalar arithmetic. The kernels are run at several buffer alignments, while the entry points that
 * check pointers are tested for statuses and for leaving the block alone on refusal.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "primitives/quant_tables.h"
#include "primitives/quantise.h"
#include "rmx.h"

namespace {

// The quantiser's three steps in plain integers.
int16_t quantiseOne(int16_t x, uint16_t reciprocal) {
  // The shift by 3 goes through unsigned so that large inputs wrap to 16 bits. Only -4096 to 4095
  // survive it unchanged in value.
  const int16_t v = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint16_t>(x) << 3));
  // Halving the reciprocal keeps it at 32767 or less, so it fits a signed 16-bit factor and the
  // product fits 32 bits.
  const int32_t product = int32_t{v} * (reciprocal >> 1);
  // Takes the high 16 bits, rounding down. Plain division truncates towards zero, so negative
  // products need the other branch: -65536 gives -1, and -1 also gives -1.
  const int32_t h = product >= 0 ? product / 65536 : -((-product + 65535) / 65536);
  // A rounding halving, again downwards for negatives, so an exact half goes up: h = 1 gives 1,
  // but h = -1 gives 0.
  return static_cast<int16_t>(h + 1 >= 0 ? (h + 1) / 2 : -((-(h + 1) + 1) / 2));
}

// The builder's status is ignored because byte 0 is a wanted case: it reports a zero divisor but
// still fills the table with 65535.
QUANT_RECIP_TABLE recipTableOf(uint8_t byte) {
  uint8_t bytes[64];
  std::memset(bytes, byte, sizeof bytes);
  QUANT_RECIP_TABLE t;
  buildQuantRecipTable(bytes, &t);
  return t;
}

int16_t quantiseWith(uint8_t byte, int16_t x) {
  const QUANT_RECIP_TABLE t = recipTableOf(byte);
  COEF_BLOCK b{};
  b.v[37] = x;
  quantiseBlock(&b, &t);
  return b.v[37];
}

}  // namespace

TEST(Quantise, WorkedExamples) {
  struct CASE {
    uint8_t q;
    int16_t x, expected;
  };
  // For q = 6 the halved reciprocal is 2730. With x = 9, 72 * 2730 = 196560, whose high half is 2,
  // and (2 + 1) / 2 = 1. With q = 16, 8 rounds up to 1 but -8 goes to 0. A zero divisor acts as a
  // factor of about 2, so 10 becomes 20.
  const CASE cases[] = {{6, 3, 0},   {6, 9, 1},     {16, 8, 1},    {16, -8, 0}, {16, 24, 2},
                        {16, 100, 6}, {255, 128, 1}, {255, -128, 0}, {0, 10, 20}};
  for (const CASE& c : cases) EXPECT_EQ(quantiseWith(c.q, c.x), c.expected) << int(c.q) << " " << c.x;
  EXPECT_EQ(recipTableOf(6).v[0], 5461);
}

// Every table value the encoder can build (bytes 0..255) against every
// coefficient -4096..4095 and the wrapping of larger ones; q = 1 is the identity.
TEST(Quantise, ExhaustiveOverTableValues) {
  alignas(16) int16_t storage[64 * 2 + 8];
  for (int q = 0; q <= 255; ++q) {
    const QUANT_RECIP_TABLE t = recipTableOf(static_cast<uint8_t>(q));
    for (int start = -32768; start < 32768; start += 64) {
      const bool small = start >= -4096 && start < 4096;
      if (!small && ((start + 32768) / 64) % 16 != 0) continue;  // sample the wrapping range
      const int step = (start + 32768) / 64;
      // Source and destination shift independently by one element, which gives all four alignment
      // pairs over the small range. The destination starts at element 66 or later and the source
      // ends by 65, so they do not overlap.
      COEF_BLOCK* src = reinterpret_cast<COEF_BLOCK*>(storage + step % 2);
      COEF_BLOCK* dst = reinterpret_cast<COEF_BLOCK*>(storage + 64 + 2 + (step / 2) % 2);
      for (int i = 0; i < 64; ++i) src->v[i] = static_cast<int16_t>(start + i);
      quantiseBlockKernel(src, dst, &t);
      for (int i = 0; i < 64; ++i) {
        const int16_t x = static_cast<int16_t>(start + i);
        ASSERT_EQ(dst->v[i], quantiseOne(x, t.v[i])) << q << " " << x;
        // With q = 1 the high half is exactly 2x, and (2x + 1) / 2 rounded down is x.
        if (q == 1 && small) { ASSERT_EQ(dst->v[i], x); }
      }
      // Relies on the kernel having left src intact, since src is the input again here.
      quantiseBlock(src, &t);  // in place gives the same
      ASSERT_EQ(std::memcmp(src->v, dst->v, 128), 0);
    }
  }
}

TEST(Dequantise, WrapsAndMatchesTheProductOnEveryPath) {
  DEQUANT_TABLE t;
  for (int16_t& f : t.v) f = 100;
  COEF_BLOCK b{};
  b.v[0] = 1000;
  ASSERT_EQ(dequantiseBlock(&b, &t), PRIMITIVE_STATUS_OK);
  EXPECT_EQ(b.v[0], -31072);  // the low 16 bits of 100000

  std::mt19937 rng(3);
  alignas(16) int16_t storage[64 + 8];
  alignas(16) int16_t tableStorage[64 + 8];
  for (int i = 0; i < 4000; ++i) {
    // The table takes three offsets and the block eight, so 24 iterations go through every
    // pairing.
    DEQUANT_TABLE* table = reinterpret_cast<DEQUANT_TABLE*>(tableStorage + i % 3);
    COEF_BLOCK* block = reinterpret_cast<COEF_BLOCK*>(storage + (i / 3) % 8);
    int16_t before[64];
    for (int k = 0; k < 64; ++k) {
      // Kept aside because the kernel overwrites the block with its products.
      before[k] = static_cast<int16_t>(rng());
      block->v[k] = before[k];
      table->v[k] = static_cast<int16_t>(rng());
    }
    dequantiseBlockKernel(block, table);
    for (int k = 0; k < 64; ++k) {
      // The low 16 bits are the same for signed and unsigned factors. Widening to 32 bits unsigned
      // first avoids the signed overflow that 65535 * 65535 would cause after promotion to int.
      const uint32_t product = static_cast<uint32_t>(static_cast<uint16_t>(before[k])) *
                               static_cast<uint16_t>(table->v[k]);
      ASSERT_EQ(static_cast<uint16_t>(block->v[k]), static_cast<uint16_t>(product));
    }
  }
}

TEST(Quantise, EntryAndAdapterStatuses) {
  COEF_BLOCK block{};
  block.v[0] = 77;
  const COEF_BLOCK original = block;
  const QUANT_RECIP_TABLE recip = recipTableOf(1);
  DEQUANT_TABLE dequant;
  for (int16_t& f : dequant.v) f = 2;
  struct CASE {
    const char* name;
    PRIMITIVE_STATUS status, expected;
  };
  const CASE refusals[] = {
      {"quantise(null, t)", quantiseBlock(nullptr, &recip), PRIMITIVE_STATUS_NULL_POINTER},
      {"quantise(b, null)", quantiseBlock(&block, nullptr), PRIMITIVE_STATUS_NULL_POINTER},
      {"dequantise(null, t)", dequantiseBlock(nullptr, &dequant), PRIMITIVE_STATUS_NULL_POINTER},
      {"dequantise(b, null)", dequantiseBlock(&block, nullptr), PRIMITIVE_STATUS_NULL_POINTER},
  };
  for (const CASE& c : refusals) EXPECT_EQ(c.status, c.expected) << c.name;
  // The codec-side forms, in the public code space.
  struct CHECKED_CASE {
    const char* name;
    int32_t status, expected;
  };
  const CHECKED_CASE checked[] = {
      {"quantiseChecked(b, null)", quantiseBlockChecked(&block, nullptr), RMX_STATUS_BAD_QUANTIZATION_TABLE},
      {"quantiseChecked(null, t)", quantiseBlockChecked(nullptr, &recip), RMX_STATUS_BAD_QUANTIZATION_TABLE},
      {"dequantiseChecked(b, null)", dequantiseBlockChecked(&block, nullptr), RMX_STATUS_BAD_QUANTIZATION_TABLE},
      {"dequantiseChecked(null, t)", dequantiseBlockChecked(nullptr, &dequant), RMX_STATUS_BAD_QUANTIZATION_TABLE},
  };
  for (const CHECKED_CASE& c : checked) EXPECT_EQ(c.status, c.expected) << c.name;
  // Must come before the successful calls below, which do change the block.
  EXPECT_EQ(std::memcmp(&block, &original, sizeof block), 0);

  // A divisor of 1 keeps 77, and the dequantiser then doubles that same block to 154, so the order
  // of these two calls matters.
  EXPECT_EQ(quantiseBlockChecked(&block, &recip), RMX_STATUS_SUCCESS);
  EXPECT_EQ(block.v[0], 77);
  EXPECT_EQ(dequantiseBlockChecked(&block, &dequant), RMX_STATUS_SUCCESS);
  EXPECT_EQ(block.v[0], 154);
}
