/*
 * Moves regions of elements between bytes and biased 16-bit samples, mostly 16 at a time with
 * SSE2. The two checked entry points run one shared argument test and pass on to a row loop, which
 * advances both sides by their byte steps and calls a row kernel once per row. A row kernel takes
 * blocks of 16, then at most one block of 8, then single elements, so no access goes beyond the
 * row's count. Row loops and row kernels test nothing, so a direct caller must already hold valid
 * arguments.
 */
#include "primitives/level_shift.h"

#include <emmintrin.h>

#include <cstring>

namespace {

// The 16-bit side may sit at any byte address (an odd one included), so single
// elements move through memcpy and vectors use unaligned accesses; every path gives
// the same values.
inline int16_t loadSample(const uint8_t* at) {
  int16_t v;
  std::memcpy(&v, at, 2);
  return v;
}
inline void storeSample(uint8_t* at, int16_t v) { std::memcpy(at, &v, 2); }

inline uint8_t clampToByte(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Each side's pointer and step are tested together before the next side, which settles the code
// when several arguments are bad: a source step of 0 with a null destination reports the step.
PRIMITIVE_STATUS checkLevelShift(const void* source, int32_t source_step, const void* destination,
                                 int32_t destination_step, REGION_SIZE size) {
  if (source == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  if (source_step <= 0) return PRIMITIVE_STATUS_BAD_STEP;
  if (destination == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  if (destination_step <= 0) return PRIMITIVE_STATUS_BAD_STEP;
  if (regionWidth(size) <= 0 || regionHeight(size) <= 0) return PRIMITIVE_STATUS_BAD_SIZE;
  return PRIMITIVE_STATUS_OK;
}

}  // namespace

void levelShiftRowU8ToS16(const uint8_t* source, int16_t* destination, uint32_t count) {
  uint8_t* d = reinterpret_cast<uint8_t*>(destination);
  const __m128i zero = _mm_setzero_si128();
  const __m128i bias = _mm_set1_epi16(128);
  uint32_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
    // Interleaving with zero widens each byte to 0..255 in a 16-bit lane, so the subtraction
    // cannot overflow: 0 becomes -128 and 255 becomes 127. The index counts elements while d
    // counts bytes, hence 2 * i.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * i), _mm_sub_epi16(_mm_unpacklo_epi8(bytes, zero), bias));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * i + 16), _mm_sub_epi16(_mm_unpackhi_epi8(bytes, zero), bias));
  }
  // Fewer than 16 elements remain here, so one test is enough: a count of 29 runs as 16, 8 and 5
  // single ones. The 8-byte load keeps the read inside the row.
  if (i + 8 <= count) {
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(source + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * i), _mm_sub_epi16(_mm_unpacklo_epi8(bytes, zero), bias));
    i += 8;
  }
  for (; i < count; ++i) storeSample(d + 2 * i, static_cast<int16_t>(source[i] - 128));
}

void levelShiftRowS16ToU8(const int16_t* source, uint8_t* destination, uint32_t count) {
  const uint8_t* s = reinterpret_cast<const uint8_t*>(source);
  const __m128i bias = _mm_set1_epi16(128);
  uint32_t i = 0;
  // Saturating add of 128, then unsigned saturation to bytes: exactly the clamp,
  // 32767 included.
  for (; i + 16 <= count; i += 16) {
    // A wrapping add would turn 32767 into -32641, which packs to 0; the saturating one keeps
    // 32767, which packs to 255.
    const __m128i lo = _mm_adds_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * i)), bias);
    const __m128i hi = _mm_adds_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * i + 16)), bias);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + i), _mm_packus_epi16(lo, hi));
  }
  if (i + 8 <= count) {
    const __m128i lo = _mm_adds_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * i)), bias);
    // Only the low 8 packed bytes are stored, so the second operand of the pack does not matter.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(destination + i), _mm_packus_epi16(lo, lo));
    i += 8;
  }
  // The sum is taken in 32 bits, so it cannot wrap before the clamp: 32767 gives 32895 and then
  // 255, -200 gives -72 and then 0.
  for (; i < count; ++i) destination[i] = clampToByte(int32_t{loadSample(s + 2 * i)} + 128);
}

PRIMITIVE_STATUS levelShiftU8ToS16Rows(const uint8_t* source, int32_t source_step, int16_t* destination,
                                       int32_t destination_step, REGION_SIZE size) {
  // The cast relies on a width of at least 1; a negative one would become a huge count.
  const uint32_t width = static_cast<uint32_t>(regionWidth(size));
  const int32_t height = regionHeight(size);
  uint8_t* d = reinterpret_cast<uint8_t*>(destination);
  for (int32_t y = 0; y < height; ++y) {
    levelShiftRowU8ToS16(source + static_cast<ptrdiff_t>(y) * source_step,
                         reinterpret_cast<int16_t*>(d + static_cast<ptrdiff_t>(y) * destination_step), width);
  }
  return PRIMITIVE_STATUS_OK;
}

PRIMITIVE_STATUS levelShiftS16ToU8Rows(const int16_t* source, int32_t source_step, uint8_t* destination,
                                       int32_t destination_step, REGION_SIZE size) {
  const uint32_t width = static_cast<uint32_t>(regionWidth(size));
  const int32_t height = regionHeight(size);
  const uint8_t* s = reinterpret_cast<const uint8_t*>(source);
  // Steps are in bytes, so the rows are addressed through a byte pointer and cast back for the
  // kernel.
  for (int32_t y = 0; y < height; ++y) {
    levelShiftRowS16ToU8(reinterpret_cast<const int16_t*>(s + static_cast<ptrdiff_t>(y) * source_step),
                         destination + static_cast<ptrdiff_t>(y) * destination_step, width);
  }
  return PRIMITIVE_STATUS_OK;
}

PRIMITIVE_STATUS levelShiftU8ToS16(const uint8_t* source, int32_t source_step, int16_t* destination,
                                   int32_t destination_step, REGION_SIZE size) {
  const PRIMITIVE_STATUS status = checkLevelShift(source, source_step, destination, destination_step, size);
  if (status != PRIMITIVE_STATUS_OK) return status;
  return levelShiftU8ToS16Rows(source, source_step, destination, destination_step, size);
}

PRIMITIVE_STATUS levelShiftS16ToU8(const int16_t* source, int32_t source_step, uint8_t* destination,
                                   int32_t destination_step, REGION_SIZE size) {
  const PRIMITIVE_STATUS status = checkLevelShift(source, source_step, destination, destination_step, size);
  if (status != PRIMITIVE_STATUS_OK) return status;
  return levelShiftS16ToU8Rows(source, source_step, destination, destination_step, size);
}
