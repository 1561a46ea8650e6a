// Reference models and run harnesses for the colour kernels of both directions:
// the decoder's, which turn an MCU's sample planes into pixels, and the
// encoder's, which turn a tile of pixels into sample planes.
//
// The models are written straight from the conversion formulas in 64-bit
// arithmetic with floor division, per pixel and per chroma box, with every
// 16- and 32-bit wrap or saturation spelled out, so they share nothing with the
// kernels' shuffles and multiply-adds.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "codec/mcu_buffer.h"
#include "decoder_color/interleave_mcu.h"
#include "decoder_color/pack_ycbycr_mcu.h"
#include "decoder_color/ycc_to_rgb_mcu.h"
#include "decoder_color/ycck_to_cmyk_mcu.h"
#include "encoder_color/cmyk_to_ycck_mcu.h"
#include "encoder_color/deinterleave_mcu.h"
#include "encoder_color/rgb_to_gray_mcu.h"
#include "encoder_color/rgb_to_ycc_mcu.h"
#include "encoder_color/unpack_ycbycr_mcu.h"
#include "primitives/primitive_types.h"
#include "support/random_cases.h"
#include "support/sizes.h"

namespace color_test {

// ---------------------------------------------------------------- arithmetic

inline int64_t floorDiv(int64_t v, int64_t d) {
  if (d > 0 && (d & (d - 1)) == 0) return v >> std::countr_zero(static_cast<uint64_t>(d));
  int64_t q = v / d;
  if ((v % d != 0) && ((v < 0) != (d < 0))) --q;
  return q;
}
inline int64_t low16(int64_t v) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(v) & 0xFFFFu));
}
inline int64_t sat16(int64_t v) { return std::clamp<int64_t>(v, -32768, 32767); }
inline int64_t wrap32(int64_t v) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v) & 0xFFFFFFFFu));
}
inline int clampByte(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, 0, 255)); }

// ---------------------------------------------------------------- kernels

// What a kernel's pixels hold: colours it converts (B,G,R, R,G,B, C,M,Y,K), the
// planes' samples interleaved as they are, or packed Y Cb Y Cr pairs; the grey
// kinds are B,G,R and R,G,B pixels made into luma alone.
enum class KIND { kBgr, kRgb, kCmyk, kInterleaved, kPacked, kBgrGray, kRgbGray };
enum class LAYOUT { k444, k422, k420 };

// One kernel entry and the shape of its MCU.
template <typename ENTRY>
struct KERNEL_OF {
  const char* name;
  ENTRY entry;
  KIND kind;
  LAYOUT layout;

  int width() const { return layout == LAYOUT::k444 ? 8 : 16; }
  int height() const { return layout == LAYOUT::k420 ? 16 : 8; }
  int lumaBlocks() const { return layout == LAYOUT::k444 ? 1 : (layout == LAYOUT::k422 ? 2 : 4); }
  bool gray() const { return kind == KIND::kBgrGray || kind == KIND::kRgbGray; }
  int planeCount() const { return kind == KIND::kCmyk ? 4 : (gray() ? 1 : 3); }
  int pixelBytes() const { return kind == KIND::kCmyk ? 4 : (kind == KIND::kPacked ? 2 : 3); }
  int rowBytes() const { return width() * pixelBytes(); }
  size_t tileBytes() const { return static_cast<size_t>(rowBytes() * height()); }
  // Samples of plane 0 (Y) and 3 (K): 64 per luma block; planes 1 and 2: one block.
  int planeSamples(int plane) const { return plane == 1 || plane == 2 ? 64 : 64 * lumaBlocks(); }
};

template <typename KERNEL>
std::vector<KERNEL> kernelsOfKinds(const std::vector<KERNEL>& all, std::initializer_list<KIND> kinds) {
  std::vector<KERNEL> out;
  for (const KERNEL& k : all) {
    if (std::find(kinds.begin(), kinds.end(), k.kind) != kinds.end()) out.push_back(k);
  }
  return out;
}

// Luma (and K) sample index of pixel (x, row) in a plane of 1, 2 or 4 blocks
// (the 4:2:0 formula serves all three layouts: x and row stay below 8 in 4:4:4
// and row below 8 in 4:2:2), and the chroma sample index.
inline size_t lumaIndex(int x, int row) {
  return static_cast<size_t>(64 * (2 * (row / 8) + x / 8) + 8 * (row % 8) + x % 8);
}
inline size_t chromaIndex(LAYOUT l, int x, int row) {
  switch (l) {
    case LAYOUT::k444: return static_cast<size_t>(8 * row + x);
    case LAYOUT::k422: return static_cast<size_t>(8 * row + x / 2);
    default: return static_cast<size_t>(8 * (row / 2) + x / 2);
  }
}

// ================================================================ decoder

namespace decode {

struct RGB_PIXEL {
  int r, g, b;
};

// SSE2 form of the 4:2:2 and 4:2:0 kernels: Q13/Q14 nearest-value terms, low 16
// bits, 16-bit wrapping sum with luma, clamp.
inline RGB_PIXEL rgbSimdSubsampled(int64_t y, int64_t cb, int64_t cr) {
  const int64_t red = low16(floorDiv(11485 * cr + 1052672, 1 << 13));
  const int64_t blue = low16(floorDiv(14516 * cb + 1052672, 1 << 13));
  const int64_t green = low16(floorDiv(5638 * cb + 11700 * cr - 2088960, 1 << 14));
  return {clampByte(low16(y + red)), clampByte(low16(y - green)), clampByte(low16(y + blue))};
}

// SSE2 form of the 4:4:4 kernels: per channel (kb Cb + kr Cr + 128.5 * 2^14) >> 14
// saturated to 16 bits.
inline RGB_PIXEL rgbSimdFull(int64_t y, int64_t cb, int64_t cr) {
  auto term = [&](int64_t kb, int64_t kr) {
    return sat16(floorDiv(kb * cb + kr * cr + 2105344, 1 << 14));
  };
  return {clampByte(low16(y + term(0, 22970))), clampByte(low16(y + term(-5638, -11700))),
          clampByte(low16(y + term(29032, 0)))};
}

// Scalar form: Q16 truncated, 32-bit wrapping products and sums, clamp of the
// 32-bit result.
inline RGB_PIXEL rgbScalarUnclamped(int64_t y, int64_t cb, int64_t cr) {
  const int64_t red = floorDiv(wrap32(91881 * cr), 1 << 16);
  const int64_t green = floorDiv(wrap32(-22554 * cb - 46802 * cr), 1 << 16);
  const int64_t blue = floorDiv(wrap32(116130 * cb), 1 << 16);
  return {static_cast<int>(wrap32(y + red + 128)), static_cast<int>(wrap32(y + green + 128)),
          static_cast<int>(wrap32(y + blue + 128))};
}
inline RGB_PIXEL rgbScalar(int64_t y, int64_t cb, int64_t cr) {
  const RGB_PIXEL u = rgbScalarUnclamped(y, cb, cr);
  return {clampByte(u.r), clampByte(u.g), clampByte(u.b)};
}

// Floating-point JFIF conversion, rounded and clamped.
inline RGB_PIXEL rgbJfif(double y, double cb, double cr) {
  auto q = [](double v) { return clampByte(static_cast<int64_t>(std::lround(v))); };
  return {q(y + 128 + 1.402 * cr), q(y + 128 - 0.344136 * cb - 0.714136 * cr),
          q(y + 128 + 1.772 * cb)};
}

struct CMYK_PIXEL {
  int c, m, y, k;
};

inline CMYK_PIXEL cmykSimd(bool full, int64_t y, int64_t cb, int64_t cr, int64_t k) {
  auto to16 = [full](int64_t v) { return full ? sat16(v) : low16(v); };
  const int64_t red = to16(floorDiv(11485 * cr + 1052672, 1 << 13));
  const int64_t blue = to16(floorDiv(14516 * cb + 1052672, 1 << 13));
  const int64_t green = to16(floorDiv(5638 * cb + 11700 * cr - 2088960, 1 << 14));
  const int64_t r = low16(y + red), g = low16(y - green), b = low16(y + blue);
  return {clampByte(low16(255 - r)), clampByte(low16(255 - g)), clampByte(low16(255 - b)),
          clampByte(low16(k + 128))};
}

inline CMYK_PIXEL cmykScalar(int64_t y, int64_t cb, int64_t cr, int64_t k) {
  const RGB_PIXEL u = rgbScalarUnclamped(y, cb, cr);
  return {255 - clampByte(u.r), 255 - clampByte(u.g), 255 - clampByte(u.b),
          static_cast<int>((k + 128) & 0xFF)};
}

inline int shifted(int64_t s) { return clampByte(s + 128); }

using ENTRY = PRIMITIVE_STATUS (*)(MCU_PLANES, uint8_t*, int32_t);
using KERNEL = KERNEL_OF<ENTRY>;

inline const std::vector<KERNEL>& allKernels() {
  static const std::vector<KERNEL> kernels = {
      {"yccToBgrMcu444", yccToBgrMcu444, KIND::kBgr, LAYOUT::k444},
      {"yccToBgrMcu422", yccToBgrMcu422, KIND::kBgr, LAYOUT::k422},
      {"yccToBgrMcu420", yccToBgrMcu420, KIND::kBgr, LAYOUT::k420},
      {"yccToRgbMcu444", yccToRgbMcu444, KIND::kRgb, LAYOUT::k444},
      {"yccToRgbMcu422", yccToRgbMcu422, KIND::kRgb, LAYOUT::k422},
      {"yccToRgbMcu420", yccToRgbMcu420, KIND::kRgb, LAYOUT::k420},
      {"ycckToCmykMcu444", ycckToCmykMcu444, KIND::kCmyk, LAYOUT::k444},
      {"ycckToCmykMcu422", ycckToCmykMcu422, KIND::kCmyk, LAYOUT::k422},
      {"ycckToCmykMcu420", ycckToCmykMcu420, KIND::kCmyk, LAYOUT::k420},
      {"interleaveMcu444", interleaveMcu444, KIND::kInterleaved, LAYOUT::k444},
      {"interleaveMcu422", interleaveMcu422, KIND::kInterleaved, LAYOUT::k422},
      {"interleaveMcu420", interleaveMcu420, KIND::kInterleaved, LAYOUT::k420},
      {"packMcu422ToYcbycr", packMcu422ToYcbycr, KIND::kPacked, LAYOUT::k422},
  };
  return kernels;
}

inline std::vector<KERNEL> kernelsOf(std::initializer_list<KIND> kinds) {
  return kernelsOfKinds(allKernels(), kinds);
}

// How many in-range sweeps the exhaustive tests make (a different luma cycle
// each) and how many random MCUs the random tests run.
constexpr int kLumaPasses = rmxtest::randomCases(3, 1);
constexpr int kRandomMcus = rmxtest::randomCases(400, 60);

// Sample values for random blocks: a third anywhere in 16 bits, a third at the
// edges where terms, products or sums wrap or saturate, a third in range.
template <typename Rng>
int16_t randomSample(Rng& rng) {
  static constexpr int16_t kEdges[] = {-32768, -32767, -23465, -23464, -18565, -18564, -18493,
                                       -18492, -129,   -128,   127,    128,    18419,  18420,
                                       18492,  18493,  23281,  23282,  32766,  32767};
  const uint32_t pick = static_cast<uint32_t>(rng());
  switch (pick % 3) {
    case 0: return static_cast<int16_t>(static_cast<uint16_t>(pick >> 8));
    case 1: return kEdges[(pick >> 8) % (sizeof(kEdges) / sizeof(kEdges[0]))];
    default: return static_cast<int16_t>(static_cast<int32_t>((pick >> 8) % 256) - 128);
  }
}

// Samples of one MCU: Y (or component 0) and K with 1, 2 or 4 blocks, Cb and Cr
// (components 1, 2) one block each.
struct MCU_SAMPLES {
  std::vector<int16_t> y, cb, cr, k;
  explicit MCU_SAMPLES(const KERNEL& kernel)
      : y(rmxtest::sizeProduct(64, kernel.lumaBlocks())), cb(64), cr(64),
        k(rmxtest::sizeProduct(64, kernel.lumaBlocks())) {}
};

// Fills the chroma blocks with the 64 (Cb, Cr) pairs numbered 64 m .. 64 m + 63
// of the 65536 in-range pairs, and the luma with a cycle of lumas that differs
// from pass to pass.
inline void inRangeChromaMcu(MCU_SAMPLES& s, int m, int pass) {
  static constexpr int16_t kLumas[] = {-128, -77, 0, 50, 127};
  for (size_t i = 0; i < 64; ++i) {
    const int pair = 64 * m + static_cast<int>(i);
    s.cb[i] = static_cast<int16_t>((pair >> 8) - 128);
    s.cr[i] = static_cast<int16_t>((pair & 255) - 128);
  }
  for (size_t j = 0; j < s.y.size(); ++j) s.y[j] = kLumas[(static_cast<size_t>(pass) + j * 3) % 5];
}

// The bytes one row should hold.
inline std::vector<uint8_t> expectedRow(const KERNEL& kr, bool simd, const MCU_SAMPLES& s,
                                        int row) {
  std::vector<uint8_t> out(static_cast<size_t>(kr.rowBytes()));
  for (int x = 0; x < kr.width(); ++x) {
    const size_t li = lumaIndex(x, row), ci = chromaIndex(kr.layout, x, row);
    const int64_t y = s.y[li], cb = s.cb[ci], cr = s.cr[ci];
    uint8_t* p = out.data() + x * kr.pixelBytes();
    switch (kr.kind) {
      case KIND::kBgr:
      case KIND::kRgb: {
        const RGB_PIXEL c = !simd ? rgbScalar(y, cb, cr)
                            : (kr.layout == LAYOUT::k444 ? rgbSimdFull(y, cb, cr)
                                                          : rgbSimdSubsampled(y, cb, cr));
        p[0] = static_cast<uint8_t>(kr.kind == KIND::kBgr ? c.b : c.r);
        p[1] = static_cast<uint8_t>(c.g);
        p[2] = static_cast<uint8_t>(kr.kind == KIND::kBgr ? c.r : c.b);
        break;
      }
      case KIND::kCmyk: {
        const CMYK_PIXEL c = simd ? cmykSimd(kr.layout == LAYOUT::k444, y, cb, cr, s.k[li])
                            : cmykScalar(y, cb, cr, s.k[li]);
        p[0] = static_cast<uint8_t>(c.c);
        p[1] = static_cast<uint8_t>(c.m);
        p[2] = static_cast<uint8_t>(c.y);
        p[3] = static_cast<uint8_t>(c.k);
        break;
      }
      case KIND::kInterleaved:
        p[0] = static_cast<uint8_t>(shifted(y));
        p[1] = static_cast<uint8_t>(shifted(cb));
        p[2] = static_cast<uint8_t>(shifted(cr));
        break;
      case KIND::kPacked:
        // Pixel 2k carries Y and Cb, pixel 2k + 1 Y and Cr of chroma sample k.
        p[0] = static_cast<uint8_t>(shifted(y));
        p[1] = static_cast<uint8_t>(shifted(x % 2 == 0 ? cb : cr));
        break;
      case KIND::kBgrGray:
      case KIND::kRgbGray:  // encoder kernels only
        break;
    }
  }
  return out;
}

// Where the harness puts the planes and the tile.
struct PLACEMENT {
  // Byte offset added to each plane (0 keeps all 16-byte aligned).
  std::array<int, 4> plane_offset{0, 0, 0, 0};
  int dest_offset = 0;  // from a 16-byte-aligned address
  int32_t pitch = 0;    // 0: the row's byte count
};

inline PLACEMENT scalarPlacement() {
  PLACEMENT p;
  p.plane_offset = {2, 2, 2, 2};
  return p;
}

constexpr uint8_t kGuard = 0xA5;

struct RUN_RESULT {
  PRIMITIVE_STATUS status;
  std::vector<uint8_t> buffer;  // the whole destination area, guards included
  int dest_offset;
  int32_t pitch;
};

// Places the samples, runs the entry and returns the destination area.
inline RUN_RESULT runKernel(const KERNEL& kr, const MCU_SAMPLES& s, const PLACEMENT& p) {
  // Plane storage: 16-byte aligned, each plane in its own 1 KiB slot.
  alignas(16) static uint8_t arena[4 * 1024 + 64];
  const std::vector<int16_t>* sources[4] = {&s.y, &s.cb, &s.cr, &s.k};
  const int16_t* planes[4];
  for (size_t i = 0; i < 4; ++i) {
    uint8_t* at = arena + 1024 * i + static_cast<size_t>(p.plane_offset[i]);
    std::memcpy(at, sources[i]->data(), sources[i]->size() * sizeof(int16_t));
    planes[i] = reinterpret_cast<const int16_t*>(at);
  }
  RUN_RESULT r;
  r.pitch = p.pitch != 0 ? p.pitch : kr.rowBytes();
  r.dest_offset = p.dest_offset;
  const size_t area = rmxtest::sizeProduct(r.pitch, kr.height() - 1) + static_cast<size_t>(kr.rowBytes()) + 64;
  const size_t destOffset = static_cast<size_t>(p.dest_offset);
  std::vector<uint8_t> raw(area + destOffset + 16, kGuard);
  // Align the start of the area by hand: vector storage is only 16-byte aligned
  // on some targets, so keep an explicit offset.
  const size_t skew = (16 - (reinterpret_cast<uintptr_t>(raw.data()) & 15u)) & 15u;
  uint8_t* base = raw.data() + skew;
  r.status = kr.entry(planes, base + destOffset, r.pitch);
  r.buffer.assign(base, base + area + destOffset);
  return r;
}

// Compares a run with the model: row bytes as expected, everything else guard.
// Returns an empty string or a description of the first difference.
inline std::string checkRun(const KERNEL& kr, const MCU_SAMPLES& s, const RUN_RESULT& r,
                            bool simd) {
  if (r.status != PRIMITIVE_STATUS_OK) return "status " + std::to_string(static_cast<int32_t>(r.status));
  std::vector<bool> covered(r.buffer.size(), false);
  for (int row = 0; row < kr.height(); ++row) {
    const std::vector<uint8_t> want = expectedRow(kr, simd, s, row);
    const size_t at = static_cast<size_t>(r.dest_offset) + rmxtest::sizeProduct(row, r.pitch);
    for (size_t i = 0; i < want.size(); ++i) {
      covered[at + i] = true;
      if (r.buffer[at + i] != want[i]) {
        const int x = static_cast<int>(i) / kr.pixelBytes();
        const size_t li = lumaIndex(x, row), ci = chromaIndex(kr.layout, x, row);
        return std::string(kr.name) + (simd ? " simd" : " scalar") + " row " +
               std::to_string(row) + " byte " + std::to_string(i) + ": got " +
               std::to_string(r.buffer[at + i]) + " want " + std::to_string(want[i]) +
               " (y " + std::to_string(s.y[li]) + " cb " + std::to_string(s.cb[ci]) + " cr " +
               std::to_string(s.cr[ci]) + " k " + std::to_string(s.k[li]) + ")";
      }
    }
  }
  for (size_t i = 0; i < r.buffer.size(); ++i) {
    if (!covered[i] && r.buffer[i] != kGuard) {
      return std::string(kr.name) + ": guard byte " + std::to_string(i) + " overwritten";
    }
  }
  return {};
}

}  // namespace decode

// ================================================================ encoder

namespace encode {

using ENTRY = PRIMITIVE_STATUS (*)(const uint8_t*, int32_t, MCU_WRITE_PLANES);
using KERNEL = KERNEL_OF<ENTRY>;

inline const std::vector<KERNEL>& allKernels() {
  static const std::vector<KERNEL> kernels = {
      {"bgrToYccMcu444", bgrToYccMcu444, KIND::kBgr, LAYOUT::k444},
      {"bgrToYccMcu422", bgrToYccMcu422, KIND::kBgr, LAYOUT::k422},
      {"bgrToYccMcu420", bgrToYccMcu420, KIND::kBgr, LAYOUT::k420},
      {"rgbToYccMcu444", rgbToYccMcu444, KIND::kRgb, LAYOUT::k444},
      {"rgbToYccMcu422", rgbToYccMcu422, KIND::kRgb, LAYOUT::k422},
      {"rgbToYccMcu420", rgbToYccMcu420, KIND::kRgb, LAYOUT::k420},
      {"cmykToYcckMcu444", cmykToYcckMcu444, KIND::kCmyk, LAYOUT::k444},
      {"cmykToYcckMcu422", cmykToYcckMcu422, KIND::kCmyk, LAYOUT::k422},
      {"cmykToYcckMcu420", cmykToYcckMcu420, KIND::kCmyk, LAYOUT::k420},
      {"deinterleaveMcu444", deinterleaveMcu444, KIND::kInterleaved, LAYOUT::k444},
      {"deinterleaveMcu422", deinterleaveMcu422, KIND::kInterleaved, LAYOUT::k422},
      {"deinterleaveMcu420", deinterleaveMcu420, KIND::kInterleaved, LAYOUT::k420},
      {"unpackYcbycrToMcu422", unpackYcbycrToMcu422, KIND::kPacked, LAYOUT::k422},
      {"bgrToGrayMcu", bgrToGrayMcu, KIND::kBgrGray, LAYOUT::k444},
      {"rgbToGrayMcu", rgbToGrayMcu, KIND::kRgbGray, LAYOUT::k444},
  };
  return kernels;
}

inline std::vector<KERNEL> kernelsOf(std::initializer_list<KIND> kinds) {
  return kernelsOfKinds(allKernels(), kinds);
}

inline const KERNEL& kernelNamed(const std::string& name) {
  for (const KERNEL& k : allKernels()) {
    if (name == k.name) return k;
  }
  return allKernels().front();
}

// Stores colour c = R << 16 | G << 8 | B at `px` in a colour-converting kernel's
// byte order.
inline void putColour(const KERNEL& kr, uint8_t* px, uint32_t c) {
  const auto r = static_cast<uint8_t>(c >> 16), g = static_cast<uint8_t>(c >> 8), b = static_cast<uint8_t>(c);
  const bool bgr = kr.kind == KIND::kBgr || kr.kind == KIND::kBgrGray;
  px[0] = bgr ? b : r;
  px[1] = g;
  px[2] = bgr ? r : b;
}

// Whether the entry has a scalar path, which planes placed with Y (and K)
// 8 bytes off a 16-byte boundary take.
inline bool hasScalarPath(const KERNEL& kr) {
  return kr.kind == KIND::kCmyk || ((kr.kind == KIND::kBgr || kr.kind == KIND::kRgb) && kr.layout == LAYOUT::k420);
}

// The pixels one chroma sample is the mean of: a box across (packed pixels give
// their own chroma) and down.
inline int boxWidth(const KERNEL& kr) { return kr.layout == LAYOUT::k444 || kr.kind == KIND::kPacked ? 1 : 2; }
inline int boxHeight(const KERNEL& kr) { return kr.layout == LAYOUT::k420 ? 2 : 1; }

// Output planes of one MCU: Y (or component 0), Cb, Cr (components 1, 2), K.
struct PLANE_SET {
  std::array<std::array<int16_t, 256>, 4> p{};
};

// The R, G, B values of the pixel at `px` for a colour-converting kernel.
inline void rgbOf(const KERNEL& kr, const uint8_t* px, int64_t& r, int64_t& g, int64_t& b) {
  switch (kr.kind) {
    case KIND::kBgr:
    case KIND::kBgrGray: r = px[2], g = px[1], b = px[0]; break;
    case KIND::kRgb:
    case KIND::kRgbGray: r = px[0], g = px[1], b = px[2]; break;
    default: r = 255 - px[0], g = 255 - px[1], b = 255 - px[2]; break;
  }
}

inline int64_t lumaSimd(int64_t r, int64_t g, int64_t b) {
  return floorDiv(4899 * r + 9617 * g + 1868 * b - 2088960, 16384);
}
// The 8-bit weights of a grey JPEG's luma.
inline int64_t lumaGray(int64_t r, int64_t g, int64_t b) {
  return floorDiv(77 * r + 150 * g + 29 * b + 128, 256) - 128;
}
inline int64_t lumaScalar(int64_t r, int64_t g, int64_t b) {
  return floorDiv(19595 * r + 38470 * g + 7471 * b, 65536) - 128;
}

// Expected planes for a tile (rows `pitch` bytes apart); `simd` picks the
// arithmetic of the SSE2 kernels or of the scalar path.
inline void model(const KERNEL& kr, const uint8_t* tile, ptrdiff_t pitch, bool simd, PLANE_SET& out) {
  const int pb = kr.pixelBytes();
  for (int row = 0; row < kr.height(); ++row) {
    for (int x = 0; x < kr.width(); ++x) {
      const uint8_t* px = tile + row * pitch + pb * x;
      const size_t at = lumaIndex(x, row);
      if (kr.kind == KIND::kInterleaved) {
        out.p[0][at] = static_cast<int16_t>(px[0] - 128);
      } else if (kr.kind == KIND::kPacked) {
        out.p[0][at] = static_cast<int16_t>(tile[row * pitch + 2 * x] - 128);
      } else {
        int64_t r, g, b;
        rgbOf(kr, px, r, g, b);
        out.p[0][at] = static_cast<int16_t>(kr.gray() ? lumaGray(r, g, b)
                                            : simd    ? lumaSimd(r, g, b)
                                                      : lumaScalar(r, g, b));
        if (kr.kind == KIND::kCmyk) out.p[3][at] = static_cast<int16_t>(px[3] - 128);
      }
    }
  }
  if (kr.gray()) return;
  const int bw = boxWidth(kr), bh = boxHeight(kr), n = bw * bh;
  for (int crow = 0; crow < 8; ++crow) {
    for (int k = 0; k < 8; ++k) {
      int64_t sr = 0, sg = 0, sb = 0, s1 = 0, s2 = 0;
      for (int dy = 0; dy < bh; ++dy) {
        for (int dx = 0; dx < bw; ++dx) {
          const uint8_t* px = tile + (bh * crow + dy) * pitch + pb * (bw * k + dx);
          int64_t r, g, b;
          rgbOf(kr, px, r, g, b);
          sr += r, sg += g, sb += b;
          s1 += px[1], s2 += px[2];
        }
      }
      int64_t cb, cr;
      if (kr.kind == KIND::kInterleaved) {
        cb = floorDiv(s1, n) - 128, cr = floorDiv(s2, n) - 128;
      } else if (kr.kind == KIND::kPacked) {
        const uint8_t* q = tile + crow * pitch + 4 * k;
        cb = q[1] - 128, cr = q[3] - 128;
      } else if (!simd) {
        cb = floorDiv(-11059 * sr - 21709 * sg + 32768 * sb, 65536 * n);
        cr = floorDiv(32768 * sr - 27439 * sg - 5329 * sb, 65536 * n);
      } else {
        const int64_t addend = (kr.kind == KIND::kCmyk && n == 1) ? 8133 : 8192 * n;
        cb = floorDiv(-2764 * sr - 5428 * sg + 8192 * sb + addend, 16384 * n);
        cr = floorDiv(8192 * sr - 6860 * sg - 1332 * sb + addend, 16384 * n);
      }
      const size_t at = static_cast<size_t>(8 * crow + k);
      out.p[1][at] = static_cast<int16_t>(cb);
      out.p[2][at] = static_cast<int16_t>(cr);
    }
  }
}

// Floating-point JFIF conversion of a box mean, rounded: Y, Cb, Cr less the level
// shift for luma.
struct YCC_DOUBLE {
  double y, cb, cr;
};
inline YCC_DOUBLE jfif(double r, double g, double b) {
  return {0.299 * r + 0.587 * g + 0.114 * b - 128, -0.168736 * r - 0.331264 * g + 0.5 * b,
          0.5 * r - 0.418688 * g - 0.081312 * b};
}

constexpr int16_t kSentinel = 0x5A5A;
constexpr int kSlack = 16;  // samples of sentinel around each plane

// Plane storage with sentinel slack, 16-byte aligned unless offset.
struct PLANE_ARENA {
  alignas(16) int16_t area[4][256 + 2 * kSlack + 8];
  int16_t* planes[4];
  // byte offsets of each plane from its aligned spot (even values)
  void place(const std::array<int, 4>& offsets) {
    for (size_t i = 0; i < 4; ++i) {
      std::fill(std::begin(area[i]), std::end(area[i]), kSentinel);
      planes[i] = area[i] + kSlack + offsets[i] / 2;
    }
  }
};

// Compares what an entry wrote with the model: every plane sample as expected,
// every slack sample still sentinel. Returns "" or the first difference.
inline std::string compare(const KERNEL& kr, const PLANE_ARENA& arena, const PLANE_SET& want) {
  for (int plane = 0; plane < kr.planeCount(); ++plane) {
    const size_t i = static_cast<size_t>(plane);
    const int16_t* base = arena.area[i];
    const int16_t* p = arena.planes[i];
    for (size_t s = 0; s < static_cast<size_t>(kr.planeSamples(plane)); ++s) {
      if (p[s] != want.p[i][s]) {
        return std::string(kr.name) + " plane " + std::to_string(i) + " sample " + std::to_string(s) +
               ": got " + std::to_string(p[s]) + " want " + std::to_string(want.p[i][s]);
      }
    }
    for (const int16_t* q = base; q < base + sizeof(arena.area[i]) / 2; ++q) {
      if ((q < p || q >= p + kr.planeSamples(plane)) && *q != kSentinel) {
        return std::string(kr.name) + " plane " + std::to_string(i) + " written outside at " +
               std::to_string(q - p);
      }
    }
  }
  return {};
}

// Plane offsets that keep every plane aligned (SSE2 path), and ones that move Y
// and K off (scalar path where the entry has one).
inline std::array<int, 4> alignedOffsets() { return {0, 0, 0, 0}; }
inline std::array<int, 4> scalarOffsets() { return {8, 0, 0, 8}; }

// Runs an entry on a tile and checks it against the model; "" when all is well.
inline std::string runAndCheck(const KERNEL& kr, const uint8_t* tile, int32_t pitch, bool scalar_planes,
                               PLANE_ARENA& arena) {
  arena.place(scalar_planes ? scalarOffsets() : alignedOffsets());
  const PRIMITIVE_STATUS st = kr.entry(tile, pitch, arena.planes);
  if (st != PRIMITIVE_STATUS_OK) return std::string(kr.name) + " status " + std::to_string(static_cast<int32_t>(st));
  PLANE_SET want;
  model(kr, tile, pitch, !(scalar_planes && hasScalarPath(kr)), want);
  return compare(kr, arena, want);
}

}  // namespace encode

}  // namespace color_test
