// Reference models and a run harness for the encoder's colour kernels.
//
// The models are written straight from the integer formulas in 64-bit
// arithmetic with floor division, per pixel and per chroma box, and share
// nothing with the kernels' shuffles and multiply-adds.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "encoder_color/cmyk_to_ycck_mcu.h"
#include "encoder_color/deinterleave_mcu.h"
#include "codec/mcu_buffer.h"
#include "encoder_color/rgb_to_ycc_mcu.h"
#include "encoder_color/unpack_ycbycr_mcu.h"
#include "encoder_color/guarded_rows.h"
#include "primitives/primitive_types.h"

namespace enc_color_test {

inline int64_t floorDiv(int64_t v, int64_t d) {
  if (d > 0 && (d & (d - 1)) == 0) return v >> std::countr_zero(static_cast<uint64_t>(d));
  int64_t q = v / d;
  if ((v % d != 0) && ((v < 0) != (d < 0))) --q;
  return q;
}

enum class Kind { kBgr, kRgb, kCmyk, kSplit, kPacked };
enum class Layout { k444, k422, k420 };

using Entry = PRIMITIVE_STATUS (*)(const uint8_t*, int32_t, MCU_WRITE_PLANES);

struct Kernel {
  const char* name;
  Entry entry;
  Kind kind;
  Layout layout;

  int width() const { return layout == Layout::k444 ? 8 : 16; }
  int height() const { return layout == Layout::k420 ? 16 : 8; }
  int boxWidth() const { return layout == Layout::k444 || kind == Kind::kPacked ? 1 : 2; }
  int boxHeight() const { return layout == Layout::k420 ? 2 : 1; }
  int lumaBlocks() const { return layout == Layout::k444 ? 1 : (layout == Layout::k422 ? 2 : 4); }
  int planeCount() const { return kind == Kind::kCmyk ? 4 : 3; }
  int pixelBytes() const { return kind == Kind::kCmyk ? 4 : (kind == Kind::kPacked ? 2 : 3); }
  int rowBytes() const { return width() * pixelBytes(); }
  int planeSamples(int plane) const { return plane == 1 || plane == 2 ? 64 : 64 * lumaBlocks(); }
  // Whether the entry has a scalar path, and whether planes placed with Y (and K)
  // 8 bytes off a 16-byte boundary take it.
  bool hasScalarPath() const {
    return kind == Kind::kCmyk || ((kind == Kind::kBgr || kind == Kind::kRgb) && layout == Layout::k420);
  }
};

inline const std::vector<Kernel>& allKernels() {
  static const std::vector<Kernel> kernels = {
      {"bgrToYccMcu444", bgrToYccMcu444, Kind::kBgr, Layout::k444},
      {"bgrToYccMcu422", bgrToYccMcu422, Kind::kBgr, Layout::k422},
      {"bgrToYccMcu420", bgrToYccMcu420, Kind::kBgr, Layout::k420},
      {"rgbToYccMcu444", rgbToYccMcu444, Kind::kRgb, Layout::k444},
      {"rgbToYccMcu422", rgbToYccMcu422, Kind::kRgb, Layout::k422},
      {"rgbToYccMcu420", rgbToYccMcu420, Kind::kRgb, Layout::k420},
      {"cmykToYcckMcu444", cmykToYcckMcu444, Kind::kCmyk, Layout::k444},
      {"cmykToYcckMcu422", cmykToYcckMcu422, Kind::kCmyk, Layout::k422},
      {"cmykToYcckMcu420", cmykToYcckMcu420, Kind::kCmyk, Layout::k420},
      {"deinterleaveMcu444", deinterleaveMcu444, Kind::kSplit, Layout::k444},
      {"deinterleaveMcu422", deinterleaveMcu422, Kind::kSplit, Layout::k422},
      {"deinterleaveMcu420", deinterleaveMcu420, Kind::kSplit, Layout::k420},
      {"unpackYcbycrToMcu422", unpackYcbycrToMcu422, Kind::kPacked, Layout::k422},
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

inline const Kernel& kernelNamed(const std::string& name) {
  for (const Kernel& k : allKernels()) {
    if (name == k.name) return k;
  }
  return allKernels().front();
}

// Sample index of pixel (x, row) in a plane with 1, 2 or 4 blocks.
inline int lumaIndex(int x, int row) { return 128 * (row / 8) + 64 * (x / 8) + 8 * (row % 8) + x % 8; }

// Output planes of one MCU: Y (or component 0), Cb, Cr (components 1, 2), K.
struct Planes {
  std::array<std::array<int16_t, 256>, 4> p{};
};

// The R, G, B values of the pixel at `px` for a colour-converting kernel.
inline void rgbOf(const Kernel& kr, const uint8_t* px, int64_t& r, int64_t& g, int64_t& b) {
  switch (kr.kind) {
    case Kind::kBgr: r = px[2], g = px[1], b = px[0]; break;
    case Kind::kRgb: r = px[0], g = px[1], b = px[2]; break;
    default: r = 255 - px[0], g = 255 - px[1], b = 255 - px[2]; break;
  }
}

inline int64_t lumaSimd(int64_t r, int64_t g, int64_t b) {
  return floorDiv(4899 * r + 9617 * g + 1868 * b - 2088960, 16384);
}
inline int64_t lumaScalar(int64_t r, int64_t g, int64_t b) {
  return floorDiv(19595 * r + 38470 * g + 7471 * b, 65536) - 128;
}

// Expected planes for a tile (rows `pitch` bytes apart); `simd` picks the
// arithmetic of the SSE2 kernels or of the scalar path.
inline void model(const Kernel& kr, const uint8_t* tile, ptrdiff_t pitch, bool simd, Planes& out) {
  const int pb = kr.pixelBytes();
  for (int row = 0; row < kr.height(); ++row) {
    for (int x = 0; x < kr.width(); ++x) {
      const uint8_t* px = tile + row * pitch + pb * x;
      const int at = lumaIndex(x, row);
      if (kr.kind == Kind::kSplit) {
        out.p[0][at] = static_cast<int16_t>(px[0] - 128);
      } else if (kr.kind == Kind::kPacked) {
        out.p[0][at] = static_cast<int16_t>(tile[row * pitch + 2 * x] - 128);
      } else {
        int64_t r, g, b;
        rgbOf(kr, px, r, g, b);
        out.p[0][at] = static_cast<int16_t>(simd ? lumaSimd(r, g, b) : lumaScalar(r, g, b));
        if (kr.kind == Kind::kCmyk) out.p[3][at] = static_cast<int16_t>(px[3] - 128);
      }
    }
  }
  const int n = kr.boxWidth() * kr.boxHeight();
  for (int crow = 0; crow < 8; ++crow) {
    for (int k = 0; k < 8; ++k) {
      int64_t sr = 0, sg = 0, sb = 0, s1 = 0, s2 = 0;
      for (int dy = 0; dy < kr.boxHeight(); ++dy) {
        for (int dx = 0; dx < kr.boxWidth(); ++dx) {
          const uint8_t* px = tile + (kr.boxHeight() * crow + dy) * pitch + pb * (kr.boxWidth() * k + dx);
          int64_t r, g, b;
          rgbOf(kr, px, r, g, b);
          sr += r, sg += g, sb += b;
          s1 += px[1], s2 += px[2];
        }
      }
      int64_t cb, cr;
      if (kr.kind == Kind::kSplit) {
        cb = floorDiv(s1, n) - 128, cr = floorDiv(s2, n) - 128;
      } else if (kr.kind == Kind::kPacked) {
        const uint8_t* q = tile + crow * pitch + 4 * k;
        cb = q[1] - 128, cr = q[3] - 128;
      } else if (!simd) {
        cb = floorDiv(-11059 * sr - 21709 * sg + 32768 * sb, 65536 * n);
        cr = floorDiv(32768 * sr - 27439 * sg - 5329 * sb, 65536 * n);
      } else {
        const int64_t addend = (kr.kind == Kind::kCmyk && n == 1) ? 8133 : 8192 * n;
        cb = floorDiv(-2764 * sr - 5428 * sg + 8192 * sb + addend, 16384 * n);
        cr = floorDiv(8192 * sr - 6860 * sg - 1332 * sb + addend, 16384 * n);
      }
      out.p[1][8 * crow + k] = static_cast<int16_t>(cb);
      out.p[2][8 * crow + k] = static_cast<int16_t>(cr);
    }
  }
}

// Floating-point JFIF conversion of a box mean, rounded: Y, Cb, Cr less the level
// shift for luma.
struct YccDouble {
  double y, cb, cr;
};
inline YccDouble jfif(double r, double g, double b) {
  return {0.299 * r + 0.587 * g + 0.114 * b - 128, -0.168736 * r - 0.331264 * g + 0.5 * b,
          0.5 * r - 0.418688 * g - 0.081312 * b};
}

constexpr int16_t kSentinel = 0x5A5A;
constexpr int kSlack = 16;  // samples of sentinel around each plane

// Plane storage with sentinel slack, 16-byte aligned unless offset.
struct PlaneArena {
  alignas(16) int16_t area[4][256 + 2 * kSlack + 8];
  int16_t* planes[4];
  // byte offsets of each plane from its aligned spot (even values)
  void place(const std::array<int, 4>& offsets) {
    for (int i = 0; i < 4; ++i) {
      std::fill(std::begin(area[i]), std::end(area[i]), kSentinel);
      planes[i] = area[i] + kSlack + offsets[i] / 2;
    }
  }
};

// Compares what an entry wrote with the model: every plane sample as expected,
// every slack sample still sentinel. Returns "" or the first difference.
inline std::string compare(const Kernel& kr, const PlaneArena& arena, const Planes& want) {
  for (int i = 0; i < kr.planeCount(); ++i) {
    const int16_t* base = arena.area[i];
    const int16_t* p = arena.planes[i];
    for (int s = 0; s < kr.planeSamples(i); ++s) {
      if (p[s] != want.p[i][s]) {
        return std::string(kr.name) + " plane " + std::to_string(i) + " sample " + std::to_string(s) +
               ": got " + std::to_string(p[s]) + " want " + std::to_string(want.p[i][s]);
      }
    }
    for (const int16_t* q = base; q < base + sizeof(arena.area[i]) / 2; ++q) {
      if ((q < p || q >= p + kr.planeSamples(i)) && *q != kSentinel) {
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
inline std::string runAndCheck(const Kernel& kr, const uint8_t* tile, int32_t pitch, bool scalar_planes,
                               PlaneArena& arena) {
  arena.place(scalar_planes ? scalarOffsets() : alignedOffsets());
  const PRIMITIVE_STATUS st = kr.entry(tile, pitch, arena.planes);
  if (st != PRIMITIVE_STATUS_OK) return std::string(kr.name) + " status " + std::to_string(static_cast<int32_t>(st));
  Planes want;
  model(kr, tile, pitch, !(scalar_planes && kr.hasScalarPath()), want);
  return compare(kr, arena, want);
}

}  // namespace enc_color_test
