/*
 * Copies 8-bit images, interleaves three or four separate planes into pixels, and sets one byte in
 * each four-byte pixel. The status-returning functions check pointers first and then the size, so
 * a bad argument returns before a byte is written. They then work row by row, with steps counted
 * in bytes, or treat rows without gaps as one long row. The two plane kernels do no checking of
 * their own and rely on their callers for it. Large copies and three-plane merges use streaming
 * stores.
 */
#include "primitives/image_copy.h"

#include <emmintrin.h>

#include <cstring>

#include "primitives/memory_utils.h"

namespace {

// Zero counts as bad along with negative sizes, so the loops below can assume at least one pixel.
bool badSize(REGION_SIZE size) { return regionWidth(size) <= 0 || regionHeight(size) <= 0; }

// Here unit is the bytes per pixel, the only thing that differs between the C1, C3 and C4 copies.
PRIMITIVE_STATUS copyImage(const uint8_t* source, int32_t source_step, uint8_t* destination,
                           int32_t destination_step, REGION_SIZE size, int32_t unit) {
  if (source == nullptr || destination == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  if (badSize(size)) return PRIMITIVE_STATUS_BAD_SIZE;
  const int32_t height = regionHeight(size);
  // Widened before multiplying, since width times unit, and later times height, can exceed 32
  // bits.
  const int64_t rowBytes = static_cast<int64_t>(unit) * regionWidth(size);
  const int64_t total = rowBytes * height;
  // Decided from the whole image, not one row, so a large image made of short rows still streams.
  const bool streaming = total > kStreamingThreshold;
  // Rows that follow each other in both buffers form one run.
  if (source_step == rowBytes && destination_step == rowBytes) {
    copyRowKernel(source, destination, static_cast<size_t>(total), streaming);
    return PRIMITIVE_STATUS_OK;
  }
  for (int32_t y = 0; y < height; ++y) {
    // Only rowBytes are copied per row, so padding between destination rows keeps its contents.
    // The cast makes the offset pointer-sized before the multiplication, and a negative step walks
    // upwards through memory.
    copyRowKernel(source + static_cast<ptrdiff_t>(y) * source_step,
                  destination + static_cast<ptrdiff_t>(y) * destination_step, static_cast<size_t>(rowBytes),
                  streaming);
  }
  return PRIMITIVE_STATUS_OK;
}

// The array pointer is tested before its entries, and only count entries are read, so a
// three-plane caller needs no fourth entry.
bool badPlanes(BYTE_PLANES planes, const uint8_t* destination, int32_t count) {
  if (planes == nullptr || destination == nullptr) return true;
  for (int32_t i = 0; i < count; ++i) {
    if (planes[i] == nullptr) return true;
  }
  return false;
}

// Streaming stores are weakly ordered, so a caller that passes true must issue a fence when it is
// done. The memcpy path works at any alignment.
inline void store32(uint8_t* at, uint32_t value, bool streaming) {
  if (streaming) {
    _mm_stream_si32(reinterpret_cast<int*>(at), static_cast<int>(value));
  } else {
    std::memcpy(at, &value, 4);
  }
}

}  // namespace

PRIMITIVE_STATUS copyImageC1(const uint8_t* source, int32_t source_step, uint8_t* destination,
                             int32_t destination_step, REGION_SIZE size) {
  return copyImage(source, source_step, destination, destination_step, size, 1);
}

PRIMITIVE_STATUS copyImageC3(const uint8_t* source, int32_t source_step, uint8_t* destination,
                             int32_t destination_step, REGION_SIZE size) {
  return copyImage(source, source_step, destination, destination_step, size, 3);
}

PRIMITIVE_STATUS copyImageC4(const uint8_t* source, int32_t source_step, uint8_t* destination,
                             int32_t destination_step, REGION_SIZE size) {
  return copyImage(source, source_step, destination, destination_step, size, 4);
}

// The fourth byte of each destination pixel is never written, so whatever it held before the call
// survives.
PRIMITIVE_STATUS copyImageC3ToC4(const uint8_t* source, int32_t source_step, uint8_t* destination,
                                 int32_t destination_step, REGION_SIZE size) {
  if (source == nullptr || destination == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  if (badSize(size)) return PRIMITIVE_STATUS_BAD_SIZE;
  const int32_t width = regionWidth(size);
  const int32_t height = regionHeight(size);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* s = source + static_cast<ptrdiff_t>(y) * source_step;
    uint8_t* d = destination + static_cast<ptrdiff_t>(y) * destination_step;
    for (int32_t x = 0; x < width; ++x, s += 3, d += 4) {
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
    }
  }
  return PRIMITIVE_STATUS_OK;
}

void interleavePlanes3Kernel(BYTE_PLANES planes, int32_t source_step, uint8_t* destination,
                             int32_t destination_step, int32_t width, int32_t height, bool streaming) {
  for (int32_t y = 0; y < height; ++y) {
    const ptrdiff_t row = static_cast<ptrdiff_t>(y) * source_step;
    const uint8_t* p0 = planes[0] + row;
    const uint8_t* p1 = planes[1] + row;
    const uint8_t* p2 = planes[2] + row;
    uint8_t* d = destination + static_cast<ptrdiff_t>(y) * destination_step;
    // Each pixel moves d by 3 bytes, so alignment comes after at most three pixels: an address
    // ending in 3 modulo 4 goes 3, 2, 1, 0. The 12-byte steps that follow then keep it.
    int32_t x = 0;
    // Single pixels until the destination is 4-byte aligned, then 4 pixels as three
    // 32-bit words.
    for (; x < width && (reinterpret_cast<uintptr_t>(d) & 3u) != 0; ++x, d += 3) {
      d[0] = p0[x];
      d[1] = p1[x];
      d[2] = p2[x];
    }
    for (; x + 4 <= width; x += 4, d += 12) {
      // The lowest byte lands first in memory on x86, so w0 stores p0[x], p1[x], p2[x], p0[x + 1].
      // The next two words carry on the sequence where the previous one stops.
      const uint32_t w0 = uint32_t{p0[x]} | uint32_t{p1[x]} << 8 | uint32_t{p2[x]} << 16 | uint32_t{p0[x + 1]} << 24;
      const uint32_t w1 =
          uint32_t{p1[x + 1]} | uint32_t{p2[x + 1]} << 8 | uint32_t{p0[x + 2]} << 16 | uint32_t{p1[x + 2]} << 24;
      const uint32_t w2 =
          uint32_t{p2[x + 2]} | uint32_t{p0[x + 3]} << 8 | uint32_t{p1[x + 3]} << 16 | uint32_t{p2[x + 3]} << 24;
      store32(d, w0, streaming);
      store32(d + 4, w1, streaming);
      store32(d + 8, w2, streaming);
    }
    // Up to three pixels remain here, written singly so nothing past the row's end is touched.
    for (; x < width; ++x, d += 3) {
      d[0] = p0[x];
      d[1] = p1[x];
      d[2] = p2[x];
    }
  }
  // One fence after the last row orders all the streamed words before any later stores.
  if (streaming) _mm_sfence();
}

// The unnamed last parameter is ignored: this kernel uses ordinary unaligned stores, so it needs
// neither an alignment loop nor a fence.
void interleavePlanes4Kernel(BYTE_PLANES planes, int32_t source_step, uint8_t* destination,
                             int32_t destination_step, int32_t width, int32_t height, bool) {
  for (int32_t y = 0; y < height; ++y) {
    const ptrdiff_t row = static_cast<ptrdiff_t>(y) * source_step;
    const uint8_t* p0 = planes[0] + row;
    const uint8_t* p1 = planes[1] + row;
    const uint8_t* p2 = planes[2] + row;
    const uint8_t* p3 = planes[3] + row;
    uint8_t* d = destination + static_cast<ptrdiff_t>(y) * destination_step;
    int32_t x = 0;
    for (; x + 8 <= width; x += 8, d += 32) {
      // Loads exactly 8 bytes per plane, so reading stays within the 8 pixels that the loop
      // condition has checked.
      const __m128i c0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p0 + x));
      const __m128i c1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p1 + x));
      const __m128i c2 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p2 + x));
      const __m128i c3 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p3 + x));
      // Pairing bytes gives p0, p1, p0, p1 and p2, p3, p2, p3; pairing those as 16-bit units gives
      // whole pixels. The low halves hold pixels 0 to 3 and the high halves pixels 4 to 7.
      const __m128i c01 = _mm_unpacklo_epi8(c0, c1);
      const __m128i c23 = _mm_unpacklo_epi8(c2, c3);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi16(c01, c23));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), _mm_unpackhi_epi16(c01, c23));
    }
    for (; x < width; ++x, d += 4) {
      d[0] = p0[x];
      d[1] = p1[x];
      d[2] = p2[x];
      d[3] = p3[x];
    }
  }
}

PRIMITIVE_STATUS interleavePlanes3(BYTE_PLANES planes, int32_t source_step, uint8_t* destination,
                                   int32_t destination_step, REGION_SIZE size) {
  if (badPlanes(planes, destination, 3)) return PRIMITIVE_STATUS_NULL_POINTER;
  if (badSize(size)) return PRIMITIVE_STATUS_BAD_SIZE;
  int32_t width = regionWidth(size);
  int32_t height = regionHeight(size);
  const bool streaming = int64_t{3} * width * height > kStreamingThreshold;
  // Without gaps in planes or destination, the image becomes one row: 100 x 50 with steps 100 and
  // 300 turns into 5000 x 1. The kernel then aligns and finishes once instead of per row. The last
  // test keeps the product within int32_t.
  if (source_step == width && static_cast<int64_t>(destination_step) == int64_t{3} * source_step &&
      static_cast<int64_t>(width) * height <= INT32_MAX) {
    width *= height;
    height = 1;
  }
  interleavePlanes3Kernel(planes, source_step, destination, destination_step, width, height, streaming);
  return PRIMITIVE_STATUS_OK;
}

PRIMITIVE_STATUS interleavePlanes4(BYTE_PLANES planes, int32_t source_step, uint8_t* destination,
                                   int32_t destination_step, REGION_SIZE size) {
  if (badPlanes(planes, destination, 4)) return PRIMITIVE_STATUS_NULL_POINTER;
  if (badSize(size)) return PRIMITIVE_STATUS_BAD_SIZE;
  int32_t width = regionWidth(size);
  int32_t height = regionHeight(size);
  // Same joining of rows as for three planes, with a destination step of four times the width.
  if (source_step == width && static_cast<int64_t>(destination_step) == int64_t{4} * source_step &&
      static_cast<int64_t>(width) * height <= INT32_MAX) {
    width *= height;
    height = 1;
  }
  interleavePlanes4Kernel(planes, source_step, destination, destination_step, width, height, false);
  return PRIMITIVE_STATUS_OK;
}

// Only the low 8 bits of value are used, so 0x1FF writes 0xFF. The channel is chosen by the
// pointer: passing the image start plus 3 sets the fourth byte of each pixel and leaves the other
// three alone.
PRIMITIVE_STATUS setChannelC4(int32_t value, uint8_t* destination, int32_t step, REGION_SIZE size) {
  if (destination == nullptr) return PRIMITIVE_STATUS_NULL_POINTER;
  if (badSize(size)) return PRIMITIVE_STATUS_BAD_SIZE;
  const uint8_t byte = static_cast<uint8_t>(value);
  const int32_t width = regionWidth(size);
  const int32_t height = regionHeight(size);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* d = destination + static_cast<ptrdiff_t>(y) * step;
    for (int32_t x = 0; x < width; ++x) d[4 * static_cast<ptrdiff_t>(x)] = byte;
  }
  return PRIMITIVE_STATUS_OK;
}
