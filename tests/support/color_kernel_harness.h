// Reference models and a run harness for the decoder's colour kernels.
//
// The models are written straight from the conversion formulas in 64-bit
// arithmetic, with every 16- and 32-bit wrap or saturation spelled out, so they
// share nothing with the kernels' vector tricks.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "decoder_color/interleave_mcu.h"
#include "codec/mcu_buffer.h"
#include "decoder_color/pack_ycbycr_mcu.h"
#include "decoder_color/ycc_to_rgb_mcu.h"
#include "decoder_color/ycck_to_cmyk_mcu.h"
#include "primitives/primitive_types.h"

namespace color_test {

// ---------------------------------------------------------------- arithmetic

inline int64_t floorDiv(int64_t v, int64_t d) {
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

// ---------------------------------------------------------------- models

struct Rgb {
  int r, g, b;
};

// SSE2 form of the 4:2:2 and 4:2:0 kernels: Q13/Q14 nearest-value terms, low 16
// bits, 16-bit wrapping sum with luma, clamp.
inline Rgb rgbSimdSubsampled(int64_t y, int64_t cb, int64_t cr) {
  const int64_t red = low16(floorDiv(11485 * cr + 1052672, 1 << 13));
  const int64_t blue = low16(floorDiv(14516 * cb + 1052672, 1 << 13));
  const int64_t green = low16(floorDiv(5638 * cb + 11700 * cr - 2088960, 1 << 14));
  return {clampByte(low16(y + red)), clampByte(low16(y - green)), clampByte(low16(y + blue))};
}

// SSE2 form of the 4:4:4 kernels: per channel (kb Cb + kr Cr + 128.5 * 2^14) >> 14
// saturated to 16 bits.
inline Rgb rgbSimdFull(int64_t y, int64_t cb, int64_t cr) {
  auto term = [&](int64_t kb, int64_t kr) {
    return sat16(floorDiv(kb * cb + kr * cr + 2105344, 1 << 14));
  };
  return {clampByte(low16(y + term(0, 22970))), clampByte(low16(y + term(-5638, -11700))),
          clampByte(low16(y + term(29032, 0)))};
}

// Scalar form: Q16 truncated, 32-bit wrapping products and sums, clamp of the
// 32-bit result.
inline Rgb rgbScalarUnclamped(int64_t y, int64_t cb, int64_t cr) {
  const int64_t red = floorDiv(wrap32(91881 * cr), 1 << 16);
  const int64_t green = floorDiv(wrap32(-22554 * cb - 46802 * cr), 1 << 16);
  const int64_t blue = floorDiv(wrap32(116130 * cb), 1 << 16);
  return {static_cast<int>(wrap32(y + red + 128)), static_cast<int>(wrap32(y + green + 128)),
          static_cast<int>(wrap32(y + blue + 128))};
}
inline Rgb rgbScalar(int64_t y, int64_t cb, int64_t cr) {
  const Rgb u = rgbScalarUnclamped(y, cb, cr);
  return {clampByte(u.r), clampByte(u.g), clampByte(u.b)};
}

// Floating-point JFIF conversion, rounded and clamped.
inline Rgb rgbJfif(double y, double cb, double cr) {
  auto q = [](double v) { return clampByte(static_cast<int64_t>(std::lround(v))); };
  return {q(y + 128 + 1.402 * cr), q(y + 128 - 0.344136 * cb - 0.714136 * cr),
          q(y + 128 + 1.772 * cb)};
}

struct Cmyk {
  int c, m, y, k;
};

inline Cmyk cmykSimd(bool full, int64_t y, int64_t cb, int64_t cr, int64_t k) {
  auto to16 = [full](int64_t v) { return full ? sat16(v) : low16(v); };
  const int64_t red = to16(floorDiv(11485 * cr + 1052672, 1 << 13));
  const int64_t blue = to16(floorDiv(14516 * cb + 1052672, 1 << 13));
  const int64_t green = to16(floorDiv(5638 * cb + 11700 * cr - 2088960, 1 << 14));
  const int64_t r = low16(y + red), g = low16(y - green), b = low16(y + blue);
  return {clampByte(low16(255 - r)), clampByte(low16(255 - g)), clampByte(low16(255 - b)),
          clampByte(low16(k + 128))};
}

inline Cmyk cmykScalar(int64_t y, int64_t cb, int64_t cr, int64_t k) {
  const Rgb u = rgbScalarUnclamped(y, cb, cr);
  return {255 - clampByte(u.r), 255 - clampByte(u.g), 255 - clampByte(u.b),
          static_cast<int>((k + 128) & 0xFF)};
}

inline int shifted(int64_t s) { return clampByte(s + 128); }

// ---------------------------------------------------------------- kernels

enum class Kind { kBgr, kRgb, kCmyk, kInterleave, kPack };
enum class Layout { k444, k422, k420 };

using Entry = PRIMITIVE_STATUS (*)(MCU_PLANES, uint8_t*, int32_t);

struct Kernel {
  const char* name;
  Entry entry;
  Kind kind;
  Layout layout;

  int width() const { return layout == Layout::k444 ? 8 : 16; }
  int height() const { return layout == Layout::k420 ? 16 : 8; }
  int lumaBlocks() const { return layout == Layout::k444 ? 1 : (layout == Layout::k422 ? 2 : 4); }
  int planeCount() const { return kind == Kind::kCmyk ? 4 : 3; }
  int pixelBytes() const {
    return kind == Kind::kCmyk ? 4 : (kind == Kind::kPack ? 2 : 3);
  }
  int rowBytes() const { return width() * pixelBytes(); }
};

// Luma (and K) sample index of pixel (x, row), chroma index.
// (The 4:2:0 formula serves all three layouts: x and row stay below 8 in 4:4:4
// and row below 8 in 4:2:2.)
inline int lumaIndex(Layout, int x, int row) {
  return 64 * (2 * (row / 8) + x / 8) + 8 * (row % 8) + x % 8;
}
inline int chromaIndex(Layout l, int x, int row) {
  switch (l) {
    case Layout::k444: return 8 * row + x;
    case Layout::k422: return 8 * row + x / 2;
    default: return 8 * (row / 2) + x / 2;
  }
}

inline const std::vector<Kernel>& allKernels() {
  static const std::vector<Kernel> kernels = {
      {"yccToBgrMcu444", yccToBgrMcu444, Kind::kBgr, Layout::k444},
      {"yccToBgrMcu422", yccToBgrMcu422, Kind::kBgr, Layout::k422},
      {"yccToBgrMcu420", yccToBgrMcu420, Kind::kBgr, Layout::k420},
      {"yccToRgbMcu444", yccToRgbMcu444, Kind::kRgb, Layout::k444},
      {"yccToRgbMcu422", yccToRgbMcu422, Kind::kRgb, Layout::k422},
      {"yccToRgbMcu420", yccToRgbMcu420, Kind::kRgb, Layout::k420},
      {"ycckToCmykMcu444", ycckToCmykMcu444, Kind::kCmyk, Layout::k444},
      {"ycckToCmykMcu422", ycckToCmykMcu422, Kind::kCmyk, Layout::k422},
      {"ycckToCmykMcu420", ycckToCmykMcu420, Kind::kCmyk, Layout::k420},
      {"interleaveMcu444", interleaveMcu444, Kind::kInterleave, Layout::k444},
      {"interleaveMcu422", interleaveMcu422, Kind::kInterleave, Layout::k422},
      {"interleaveMcu420", interleaveMcu420, Kind::kInterleave, Layout::k420},
      {"packMcu422ToYcbycr", packMcu422ToYcbycr, Kind::kPack, Layout::k422},
  };
  return kernels;
}

inline std::vector<Kernel> kernelsOf(std::initializer_list<Kind> kinds) {
  std::vector<Kernel> out;
  for (const Kernel& k : allKernels()) {
    if (std::find(kinds.begin(), kinds.end(), k.kind) != kinds.end()) out.push_back(k);
  }
  return out;
}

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
struct McuSamples {
  std::vector<int16_t> y, cb, cr, k;
  explicit McuSamples(const Kernel& kernel)
      : y(64 * kernel.lumaBlocks()), cb(64), cr(64), k(64 * kernel.lumaBlocks()) {}
};

// The bytes one row should hold.
inline std::vector<uint8_t> expectedRow(const Kernel& kr, bool simd, const McuSamples& s,
                                        int row) {
  std::vector<uint8_t> out(kr.rowBytes());
  for (int x = 0; x < kr.width(); ++x) {
    const int li = lumaIndex(kr.layout, x, row), ci = chromaIndex(kr.layout, x, row);
    const int64_t y = s.y[li], cb = s.cb[ci], cr = s.cr[ci];
    uint8_t* p = out.data() + x * kr.pixelBytes();
    switch (kr.kind) {
      case Kind::kBgr:
      case Kind::kRgb: {
        const Rgb c = !simd ? rgbScalar(y, cb, cr)
                            : (kr.layout == Layout::k444 ? rgbSimdFull(y, cb, cr)
                                                          : rgbSimdSubsampled(y, cb, cr));
        p[0] = static_cast<uint8_t>(kr.kind == Kind::kBgr ? c.b : c.r);
        p[1] = static_cast<uint8_t>(c.g);
        p[2] = static_cast<uint8_t>(kr.kind == Kind::kBgr ? c.r : c.b);
        break;
      }
      case Kind::kCmyk: {
        const Cmyk c = simd ? cmykSimd(kr.layout == Layout::k444, y, cb, cr, s.k[li])
                            : cmykScalar(y, cb, cr, s.k[li]);
        p[0] = static_cast<uint8_t>(c.c);
        p[1] = static_cast<uint8_t>(c.m);
        p[2] = static_cast<uint8_t>(c.y);
        p[3] = static_cast<uint8_t>(c.k);
        break;
      }
      case Kind::kInterleave:
        p[0] = static_cast<uint8_t>(shifted(y));
        p[1] = static_cast<uint8_t>(shifted(cb));
        p[2] = static_cast<uint8_t>(shifted(cr));
        break;
      case Kind::kPack:
        // Pixel 2k carries Y and Cb, pixel 2k + 1 Y and Cr of chroma sample k.
        p[0] = static_cast<uint8_t>(shifted(y));
        p[1] = static_cast<uint8_t>(shifted(x % 2 == 0 ? cb : cr));
        break;
    }
  }
  return out;
}

// Where the harness puts the planes and the tile.
struct Placement {
  // Byte offset added to each plane (0 keeps all 16-byte aligned).
  std::array<int, 4> plane_offset{0, 0, 0, 0};
  int dest_offset = 0;  // from a 16-byte-aligned address
  int32_t pitch = 0;    // 0: the row's byte count
};

inline Placement scalarPlacement() {
  Placement p;
  p.plane_offset = {2, 2, 2, 2};
  return p;
}

constexpr uint8_t kGuard = 0xA5;

struct RunResult {
  PRIMITIVE_STATUS status;
  std::vector<uint8_t> buffer;  // the whole destination area, guards included
  int dest_offset;
  int32_t pitch;
};

// Places the samples, runs the entry and returns the destination area.
inline RunResult runKernel(const Kernel& kr, const McuSamples& s, const Placement& p) {
  // Plane storage: 16-byte aligned, each plane in its own 1 KiB slot.
  alignas(16) static uint8_t arena[4 * 1024 + 64];
  const std::vector<int16_t>* sources[4] = {&s.y, &s.cb, &s.cr, &s.k};
  const int16_t* planes[4];
  for (int i = 0; i < 4; ++i) {
    uint8_t* at = arena + 1024 * i + p.plane_offset[i];
    std::memcpy(at, sources[i]->data(), sources[i]->size() * sizeof(int16_t));
    planes[i] = reinterpret_cast<const int16_t*>(at);
  }
  RunResult r;
  r.pitch = p.pitch != 0 ? p.pitch : kr.rowBytes();
  r.dest_offset = p.dest_offset;
  const size_t area = static_cast<size_t>(r.pitch) * (kr.height() - 1) + kr.rowBytes() + 64;
  std::vector<uint8_t> raw(area + p.dest_offset + 16, kGuard);
  // Align the start of the area by hand: vector storage is only 16-byte aligned
  // on some targets, so keep an explicit offset.
  const size_t skew = (16 - (reinterpret_cast<uintptr_t>(raw.data()) & 15u)) & 15u;
  uint8_t* base = raw.data() + skew;
  r.status = kr.entry(planes, base + p.dest_offset, r.pitch);
  r.buffer.assign(base, base + area + p.dest_offset);
  return r;
}

// Compares a run with the model: row bytes as expected, everything else guard.
// Returns an empty string or a description of the first difference.
inline std::string checkRun(const Kernel& kr, const McuSamples& s, const RunResult& r,
                            bool simd) {
  if (r.status != PRIMITIVE_STATUS_OK) return "status " + std::to_string(static_cast<int32_t>(r.status));
  std::vector<bool> covered(r.buffer.size(), false);
  for (int row = 0; row < kr.height(); ++row) {
    const std::vector<uint8_t> want = expectedRow(kr, simd, s, row);
    const size_t at = static_cast<size_t>(r.dest_offset) + static_cast<size_t>(row) * r.pitch;
    for (int i = 0; i < kr.rowBytes(); ++i) {
      covered[at + i] = true;
      if (r.buffer[at + i] != want[i]) {
        const int x = i / kr.pixelBytes();
        const int li = lumaIndex(kr.layout, x, row), ci = chromaIndex(kr.layout, x, row);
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

}  // namespace color_test
