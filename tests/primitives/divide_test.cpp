/*
 * Checks the division of one 16-bit constant by every entry of an array, into a second array and
 * in place. Results are compared with integer arithmetic or with a scalar single-precision model,
 * and guard values around the destination reveal stray writes. A zero divisor changes the returned
 * status but does not stop the other quotients from being stored, whereas null pointers and bad
 * counts leave the output untouched.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "primitives/divide.h"

namespace {

// One single-precision division rounded to nearest even, as the kernel defines it.
uint16_t expectedQuotient(uint16_t n, uint16_t d) {
  // Holds for a nonzero n; with n = 0 the kernel is expected to store 0 even here, so the
  // zero-numerator test does not use this function.
  if (d == 0) return 65535;
  // The volatile float forces the quotient to single precision before rounding, so no wider
  // intermediate can decide a tie.
  const volatile float q = static_cast<float>(n) / static_cast<float>(d);
  return static_cast<uint16_t>(std::nearbyint(q));
}

}  // namespace

// Every divisor for N = 32768 gives the nearest integer to 32768 / d.
TEST(DivideConstant, ExhaustiveFor32768) {
  std::vector<uint16_t> divisors(65536), out(65536);
  for (size_t d = 0; d < 65536; ++d) divisors[d] = static_cast<uint16_t>(d);
  ASSERT_EQ(divideConstantByArray(divisors.data(), 32768, out.data(), 65536), PRIMITIVE_STATUS_ZERO_DIVISOR);
  EXPECT_EQ(out[0], 65535);
  for (size_t d = 1; d < 65536; ++d) {
    // Adds half a divisor in integers: d = 3 gives 65539 / 6 = 10923. No divisor here yields an
    // exact half, so this agrees with rounding to even.
    const uint32_t nearest = (2u * 32768u + static_cast<uint32_t>(d)) / (2u * static_cast<uint32_t>(d));
    ASSERT_EQ(out[d], d == 1 ? 32768 : nearest) << d;
  }
}

// Head and tail around the vector body: for every start alignment and count,
// each entry in range is written exactly as defined and nothing past it.
TEST(DivideConstant, EveryAlignmentAndCountWritesExactlyTheRange) {
  std::mt19937 rng(11);
  alignas(16) uint16_t source[80];
  alignas(16) uint16_t destination[96];
  for (uint16_t n : {uint16_t{32768}, uint16_t{1}, uint16_t{65535}, uint16_t{12345}}) {
    for (int offset = 0; offset < 8; ++offset) {
      for (int count = 1; count <= 40; ++count) {
        // About a quarter of the divisors stay below 256, so large quotients occur alongside the
        // small ones that random 16-bit divisors mostly give.
        for (uint16_t& s : source) s = static_cast<uint16_t>(rng() % 4 == 0 ? rng() % 256 : rng());
        source[offset + count / 2] = 0;  // every run meets a zero divisor
        std::memset(destination, 0xA5, sizeof destination);
        // Eight guard entries are 16 bytes, so source and destination share the same misalignment
        // while the guards catch writes ahead of the range.
        uint16_t* out = destination + 8 + offset;
        ASSERT_EQ(divideConstantByArray(source + offset, n, out, count), PRIMITIVE_STATUS_ZERO_DIVISOR);
        for (int i = 0; i < count; ++i) ASSERT_EQ(out[i], expectedQuotient(n, source[offset + i])) << n << " " << offset << " " << count << " " << i;
        for (int i = 0; i < 8 + offset; ++i) ASSERT_EQ(destination[i], 0xA5A5);
        for (int i = 8 + offset + count; i < 96; ++i) ASSERT_EQ(destination[i], 0xA5A5);
      }
    }
  }
  // The second divisor of 2 for 65535: 32767.5 rounds to even, 32768, on every path.
  uint16_t twos[16], out[16];
  for (uint16_t& t : twos) t = 2;
  EXPECT_EQ(divideConstantByArray(twos, 65535, out, 16), PRIMITIVE_STATUS_OK);
  for (uint16_t q : out) EXPECT_EQ(q, 32768);
}

TEST(DivideConstant, ZeroNumeratorAndInPlace) {
  uint16_t source[20], out[20];
  for (int i = 0; i < 20; ++i) source[i] = static_cast<uint16_t>(i + 3);
  // Filled with 65535, so both a skipped entry and the usual zero-divisor result would fail the
  // comparison with 0.
  std::memset(out, 0xFF, sizeof out);
  EXPECT_EQ(divideConstantByArray(source, 0, out, 20), PRIMITIVE_STATUS_OK);
  for (uint16_t v : out) EXPECT_EQ(v, 0);
  source[7] = 0;
  std::memset(out, 0xFF, sizeof out);
  EXPECT_EQ(divideConstantByArray(source, 0, out, 20), PRIMITIVE_STATUS_ZERO_DIVISOR);
  for (uint16_t v : out) EXPECT_EQ(v, 0);

  uint16_t array[20];
  for (int i = 0; i < 20; ++i) array[i] = static_cast<uint16_t>(i + 1);
  EXPECT_EQ(divideConstantByArrayInPlace(32768, array, 20), PRIMITIVE_STATUS_OK);
  // The divisors have been overwritten by now, so the expected values are rebuilt from i + 1.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(array[i], expectedQuotient(32768, static_cast<uint16_t>(i + 1)));
}

TEST(DivideConstant, CheckOrder) {
  uint16_t source[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  uint16_t out[8];
  std::memset(out, 0x5A, sizeof out);
  struct CASE {
    const char* name;
    PRIMITIVE_STATUS status, expected;
  };
  // The calls run while this array is initialised, so all of them are done before the first status
  // is compared. A null pointer combined with count 0 must report the pointer.
  const CASE cases[] = {
      {"null source", divideConstantByArray(nullptr, 1, out, 8), PRIMITIVE_STATUS_NULL_POINTER},
      {"null destination, bad count", divideConstantByArray(source, 1, nullptr, 0), PRIMITIVE_STATUS_NULL_POINTER},
      {"count 0", divideConstantByArray(source, 1, out, 0), PRIMITIVE_STATUS_BAD_SIZE},
      {"count -1", divideConstantByArray(source, 1, out, -1), PRIMITIVE_STATUS_BAD_SIZE},
      {"in place, null", divideConstantByArrayInPlace(1, nullptr, 0), PRIMITIVE_STATUS_NULL_POINTER},
      {"in place, count 0", divideConstantByArrayInPlace(1, out, 0), PRIMITIVE_STATUS_BAD_SIZE},
  };
  for (const CASE& c : cases) EXPECT_EQ(c.status, c.expected) << c.name;
  // One check after all the calls is enough, since a store by any refused call would have left its
  // mark.
  for (uint16_t v : out) EXPECT_EQ(v, 0x5A5A);
}
