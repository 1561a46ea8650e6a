// Types and status codes shared by every block primitive and colour kernel.
//
// The primitives are validating entry points over unchecked kernels. They speak
// their own status code space (PRIMITIVE_STATUS), distinct from the public
// RMX_STATUS although a few numbers coincide; the codec maps a primitive's
// failure to one public code at each call site.
#pragma once

#include <cstddef>
#include <cstdint>

// A code space of its own: no implicit conversion to or from RMX_STATUS, so a
// primitive's status reaches a caller only through publicStatusOf
// (primitive_status.h), the one place the two spaces meet.
enum class PRIMITIVE_STATUS : int32_t {
  // A warning: the result is complete (a zero divisor met while building reciprocals).
  PRIMITIVE_STATUS_ZERO_DIVISOR = 6,
  // A fast block kernel declined, having committed nothing; never returned by an entry point.
  PRIMITIVE_STATUS_RETRY_SLOW_PATH = 1,
  PRIMITIVE_STATUS_OK = 0,
  PRIMITIVE_STATUS_INDEX_OUT_OF_RANGE = -2,
  PRIMITIVE_STATUS_BAD_ARGUMENT = -5,
  PRIMITIVE_STATUS_BAD_SIZE = -6,
  PRIMITIVE_STATUS_NULL_POINTER = -8,
  PRIMITIVE_STATUS_BAD_STEP = -14,
  PRIMITIVE_STATUS_BAD_AXIS = -21,
  PRIMITIVE_STATUS_END_OF_BUFFER = -62,
  PRIMITIVE_STATUS_CODING_ERROR = -63,
  PRIMITIVE_STATUS_BAD_HUFFMAN_TABLE = -64,
};
using enum PRIMITIVE_STATUS;

// Width (low 32 bits) and height (high 32 bits) of a 2-D region, both signed.
using REGION_SIZE = uint64_t;

constexpr REGION_SIZE makeRegionSize(int32_t width, int32_t height) {
  return static_cast<REGION_SIZE>(static_cast<uint32_t>(width)) |
         (static_cast<REGION_SIZE>(static_cast<uint32_t>(height)) << 32);
}
constexpr int32_t regionWidth(REGION_SIZE size) {
  return static_cast<int32_t>(static_cast<uint32_t>(size & 0xFFFFFFFFu));
}
constexpr int32_t regionHeight(REGION_SIZE size) {
  return static_cast<int32_t>(static_cast<uint32_t>(size >> 32));
}

// 3 or 4 pointers to 8-bit planes sharing one row step.
using BYTE_PLANES = uint8_t* const*;

using MIRROR_AXIS = int32_t;
constexpr MIRROR_AXIS MIRROR_AXIS_FLIP_ROWS = 0;
constexpr MIRROR_AXIS MIRROR_AXIS_FLIP_COLUMNS = 1;
constexpr MIRROR_AXIS MIRROR_AXIS_FLIP_BOTH = 2;

// One 8x8 block: 64 signed 16-bit values in natural (row-major) order, entry 8v + u
// for row v and column u. At different stages it holds quantised coefficients,
// dequantised coefficients, spatial samples without level shift or forward-transform
// output; blocks are transformed, quantised and dequantised in place.
//
// The type itself only needs 2-byte alignment: every block kernel accepts any
// even address and gives identical results. The codec's own blocks (MCU buffer,
// whole-image coefficient buffer) sit at 16-byte boundaries so the kernels can use
// aligned vector accesses; declare `alignas(16) COEF_BLOCK` where that matters.
struct COEF_BLOCK {
  int16_t v[64];
};
static_assert(sizeof(COEF_BLOCK) == 128);

// Decoder dequantisation factors, natural order. Factors above 32767 (16-bit DQT
// tables) read as negative values; the wrapping multiply gives the same low 16 bits.
struct DEQUANT_TABLE {
  int16_t v[64];
};
static_assert(sizeof(DEQUANT_TABLE) == 128);

// Encoder reciprocals, natural order: the nearest integer to 32768 / q for a table
// byte q of 1..255, 65535 for a byte of 0.
struct QUANT_RECIP_TABLE {
  uint16_t v[64];
};
static_assert(sizeof(QUANT_RECIP_TABLE) == 128);

inline bool isAligned16(const void* p) {
  return (reinterpret_cast<uintptr_t>(p) & 15u) == 0;
}
