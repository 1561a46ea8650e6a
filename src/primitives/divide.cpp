// Constant-by-array division in single precision.
//
// Every entry, whether done alone or in a group of eight, is one IEEE single-
// precision division n / d followed by conversion to the nearest integer (ties to
// even, the default SSE rounding), so the result does not depend on the
// destination's alignment or on the processor. For n = 32768 and the table bytes
// 1..255 this is exactly the nearest integer to 32768 / d.
#include "primitives/divide.h"

#include <emmintrin.h>

#include <cstddef>
#include <cstring>

namespace {

inline uint16_t divideOne(float n, uint16_t divisor, int32_t& sawZero) {
  if (divisor == 0) {
    sawZero = 1;
    return 0xFFFF;
  }
  const __m128 quotient = _mm_div_ss(_mm_set_ss(n), _mm_set_ss(static_cast<float>(divisor)));
  // n <= 65535 and divisor >= 1, so the rounded quotient fits in 16 bits.
  return static_cast<uint16_t>(_mm_cvtss_si32(quotient));
}

// Eight entries: zero divisors are replaced by 1 for the division and patched
// to 65535 afterwards.
inline __m128i divideEight(__m128 n, __m128i divisors, int32_t& sawZero) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i isZero = _mm_cmpeq_epi16(divisors, zero);
  sawZero |= _mm_movemask_epi8(isZero);
  const __m128i safe = _mm_sub_epi16(divisors, isZero);  // 0 - (-1) = 1
  const __m128 lo = _mm_cvtepi32_ps(_mm_unpacklo_epi16(safe, zero));
  const __m128 hi = _mm_cvtepi32_ps(_mm_unpackhi_epi16(safe, zero));
  __m128i qlo = _mm_cvtps_epi32(_mm_div_ps(n, lo));
  __m128i qhi = _mm_cvtps_epi32(_mm_div_ps(n, hi));
  // Quotients lie in 0..65535: take the low 16 bits of each 32-bit lane (packs
  // would saturate values above 32767, so sign-extend the low halves first).
  qlo = _mm_srai_epi32(_mm_slli_epi32(qlo, 16), 16);
  qhi = _mm_srai_epi32(_mm_slli_epi32(qhi, 16), 16);
  return _mm_or_si128(_mm_packs_epi32(qlo, qhi), isZero);
}

}  // namespace

int32_t divideConstantByArrayKernel(const uint16_t* source, uint16_t n, uint16_t* destination,
                                    int32_t count) {
  int32_t sawZero = 0;
  const float nf = static_cast<float>(n);
  const uintptr_t address = reinterpret_cast<uintptr_t>(destination);
  // Single entries up to the destination's first 16-byte boundary (none reachable
  // from an odd address), never more than count; then groups of eight; then the
  // rest one by one. Every entry in 0..count-1 is written exactly once.
  ptrdiff_t head = ((address & 1u) != 0) ? count
                                         : static_cast<ptrdiff_t>(((16u - (address & 15u)) & 15u) / 2u);
  if (head > count) head = count;
  ptrdiff_t i = 0;
  for (; i < head; ++i) {
    uint16_t divisor;
    std::memcpy(&divisor, source + i, sizeof divisor);
    const uint16_t q = divideOne(nf, divisor, sawZero);
    std::memcpy(destination + i, &q, sizeof q);
  }
  const __m128 nv = _mm_set1_ps(nf);
  for (; i + 8 <= count; i += 8) {
    const __m128i divisors = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
    _mm_store_si128(reinterpret_cast<__m128i*>(destination + i), divideEight(nv, divisors, sawZero));
  }
  for (; i < count; ++i) {
    uint16_t divisor;
    std::memcpy(&divisor, source + i, sizeof divisor);
    const uint16_t q = divideOne(nf, divisor, sawZero);
    std::memcpy(destination + i, &q, sizeof q);
  }
  return sawZero != 0 ? 1 : 0;
}

PRIMITIVE_STATUS divideConstantByArray(const uint16_t* source, uint16_t n, uint16_t* destination,
                                       int32_t count) {
  if (source == nullptr || destination == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  if (count <= 0) return PRIMITIVE_STATUS_BAD_SIZE;
  if (n == 0) {
    // 0 / d is 0 for every divisor; a zero divisor is still reported.
    bool sawZero = false;
    for (int32_t i = 0; i < count && !sawZero; ++i) sawZero = source[i] == 0;
    std::memset(destination, 0, static_cast<size_t>(count) * sizeof(uint16_t));
    return sawZero ? PRIMITIVE_STATUS_ZERO_DIVISOR : PRIMITIVE_STATUS_OK;
  }
  return divideConstantByArrayKernel(source, n, destination, count) != 0
             ? PRIMITIVE_STATUS_ZERO_DIVISOR
             : PRIMITIVE_STATUS_OK;
}

PRIMITIVE_STATUS divideConstantByArrayInPlace(uint16_t n, uint16_t* array, int32_t count) {
  if (array == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  if (count <= 0) return PRIMITIVE_STATUS_BAD_SIZE;
  return divideConstantByArray(array, n, array, count);
}
