// Plane-splitting MCU kernels: four byte shuffles turn 16 pixels into three
// planes of 16 bytes (pixel_split.h); pair means are the low plus the high byte
// of each 16-bit lane of a plane.
#include "encoder_color/deinterleave_mcu.h"

#include <cstddef>

#include "encoder_color/pixel_split.h"

namespace {

using namespace pixel_split;

// Sum of each horizontal pair of a 16-byte plane: eight 16-bit lanes.
inline __m128i pairSums(__m128i plane) {
  // A lane holds two neighbouring pixels, the even one in its low byte and the odd one in its high
  // byte. Both are widened before adding, so the largest sum, 510, cannot wrap.
  const __m128i mask = _mm_set1_epi16(0x00FF);
  return _mm_add_epi16(_mm_and_si128(plane, mask), _mm_srli_epi16(plane, 8));
}

// Two 8-pixel rows travel as one run of 16 pixels, so after planar48 the low half of each plane is
// the first row and the high half the second. That is why the high halves go 8 samples further on,
// to the next row of the same block.
void split444(const uint8_t* tile, ptrdiff_t pitch, int16_t* p0, int16_t* p1, int16_t* p2) {
  const __m128i shift = _mm_set1_epi16(128);
  for (int row = 0; row < 8; row += 2, tile += 2 * pitch) {
    __m128i a, b, c;
    loadTwoRows24(tile, tile + pitch, a, b, c);
    planar48(a, b, c);
    const int at = 8 * row;
    store(p0 + at, _mm_sub_epi16(low16(a), shift));
    store(p0 + at + 8, _mm_sub_epi16(high16(a), shift));
    store(p1 + at, _mm_sub_epi16(low16(b), shift));
    store(p1 + at + 8, _mm_sub_epi16(high16(b), shift));
    store(p2 + at, _mm_sub_epi16(low16(c), shift));
    store(p2 + at + 8, _mm_sub_epi16(high16(c), shift));
  }
}

// Component 0 of a 16-pixel row into rows of the left and the right block;
// returns the planes of components 1 and 2.
inline void splitRow(const uint8_t* row, int16_t* left, __m128i& c1, __m128i& c2) {
  const __m128i shift = _mm_set1_epi16(128);
  __m128i a;
  loadRow48(row, a, c1, c2);
  planar48(a, c1, c2);
  // Pixels 8..15 belong to the block on the right, which starts 64 samples later, hence the same
  // row at left + 64.
  store(left, _mm_sub_epi16(low16(a), shift));
  store(left + 64, _mm_sub_epi16(high16(a), shift));
}

void split422(const uint8_t* tile, ptrdiff_t pitch, int16_t* p0, int16_t* p1, int16_t* p2) {
  // Twice the level shift of 128, taken from the pair sum before halving. The arithmetic shift
  // rounds down for negative values too: 10 and 13 give 23 - 256 = -233, and -233 >> 1 = -117,
  // which is 11 - 128.
  const __m128i bias = _mm_set1_epi16(256);
  for (int row = 0; row < 8; ++row, tile += pitch) {
    __m128i c1, c2;
    splitRow(tile, p0 + 8 * row, c1, c2);
    store(p1 + 8 * row, _mm_srai_epi16(_mm_sub_epi16(pairSums(c1), bias), 1));
    store(p2 + 8 * row, _mm_srai_epi16(_mm_sub_epi16(pairSums(c2), bias), 1));
  }
}

void split420(const uint8_t* tile, ptrdiff_t pitch, int16_t* p0, int16_t* p1, int16_t* p2) {
  // Four times 128, since a lane now sums four bytes (at most 1020). The extremes land on (0 -
  // 512) >> 2 = -128 and (1020 - 512) >> 2 = 127.
  const __m128i bias = _mm_set1_epi16(512);
  for (int crow = 0; crow < 8; ++crow, tile += 2 * pitch) {
    // Each chroma row covers two pixel rows, 16 samples of a block. For crow = 5 the offset is 128
    // + 16 = 144: row 2 of block 2, holding pixel row 10, with row 11 at left + 8.
    int16_t* left = p0 + 128 * (crow / 4) + 16 * (crow % 4);
    __m128i u1, u2, l1, l2;
    splitRow(tile, left, u1, u2);
    splitRow(tile + pitch, left + 8, l1, l2);
    const __m128i s1 = _mm_add_epi16(pairSums(u1), pairSums(l1));
    const __m128i s2 = _mm_add_epi16(pairSums(u2), pairSums(l2));
    store(p1 + 8 * crow, _mm_srai_epi16(_mm_sub_epi16(s1, bias), 2));
    store(p2 + 8 * crow, _mm_srai_epi16(_mm_sub_epi16(s2, bias), 2));
  }
}

using KERNEL = void (*)(const uint8_t*, ptrdiff_t, int16_t*, int16_t*, int16_t*);

// The plane pointers are read only once the array itself is known to be non-null, and the kernel
// runs only after every check has passed.
template <KERNEL kKernel>
PRIMITIVE_STATUS splitEntry(const uint8_t* tile, int32_t pitch, MCU_WRITE_PLANES planes) {
  if (tile == nullptr || planes == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  if (pitch <= 0) return PRIMITIVE_STATUS_BAD_STEP;
  if (planes[0] == nullptr || planes[1] == nullptr || planes[2] == nullptr) {
    return PRIMITIVE_STATUS_NULL_POINTER;
  }
  kKernel(tile, pitch, planes[0], planes[1], planes[2]);
  return PRIMITIVE_STATUS_OK;
}

}  // namespace

void deinterleaveMcu444Simd(const uint8_t* tile, ptrdiff_t pitch, int16_t* p0, int16_t* p1,
                            int16_t* p2) {
  split444(tile, pitch, p0, p1, p2);
}
void deinterleaveMcu422Simd(const uint8_t* tile, ptrdiff_t pitch, int16_t* p0, int16_t* p1,
                            int16_t* p2) {
  split422(tile, pitch, p0, p1, p2);
}
void deinterleaveMcu420Simd(const uint8_t* tile, ptrdiff_t pitch, int16_t* p0, int16_t* p1,
                            int16_t* p2) {
  split420(tile, pitch, p0, p1, p2);
}

// These checked entries refuse a negative pitch; bottom-up buffers have to use the Simd functions
// above.
PRIMITIVE_STATUS deinterleaveMcu444(const uint8_t* tile, int32_t pitch, MCU_WRITE_PLANES planes) {
  return splitEntry<split444>(tile, pitch, planes);
}
PRIMITIVE_STATUS deinterleaveMcu422(const uint8_t* tile, int32_t pitch, MCU_WRITE_PLANES planes) {
  return splitEntry<split422>(tile, pitch, planes);
}
PRIMITIVE_STATUS deinterleaveMcu420(const uint8_t* tile, int32_t pitch, MCU_WRITE_PLANES planes) {
  return splitEntry<split420>(tile, pitch, planes);
}
