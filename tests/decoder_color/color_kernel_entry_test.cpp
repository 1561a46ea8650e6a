// Entry checks, path choice and the exact bytes written, for every decoder colour
// kernel at once.
#include <gtest/gtest.h>

#include <random>

#include "support/color_kernel_harness.h"

using namespace color_test;
using namespace color_test::decode;

namespace {

void fillRandom(const KERNEL& kr, MCU_SAMPLES& s, std::mt19937& rng) {
  std::uniform_int_distribution<int> in_range(-128, 127);
  for (auto* v : {&s.y, &s.cb, &s.cr, &s.k}) {
    for (int16_t& x : *v) x = static_cast<int16_t>(in_range(rng));
  }
  (void)kr;
}

// One bad argument (or two, to show the order) and the status it must give.
struct BAD_CALL {
  const char* what;
  int null_plane;        // -1 none, 0..3 the plane array entry set to null
  bool null_array;
  bool null_destination;
  int32_t pitch;         // 0 keeps a valid pitch unless bad_pitch
  bool bad_pitch;
  PRIMITIVE_STATUS want;
};

}  // namespace

TEST(ColorKernelEntry, BadArgumentsAreRefusedInOrderAndWriteNothing) {
  const BAD_CALL calls[] = {
      {"null planes array", -1, true, false, 0, false, PRIMITIVE_STATUS_NULL_POINTER},
      {"null destination", -1, false, true, 0, false, PRIMITIVE_STATUS_NULL_POINTER},
      {"null plane 0", 0, false, false, 0, false, PRIMITIVE_STATUS_NULL_POINTER},
      {"null plane 1", 1, false, false, 0, false, PRIMITIVE_STATUS_NULL_POINTER},
      {"null plane 2", 2, false, false, 0, false, PRIMITIVE_STATUS_NULL_POINTER},
      {"null plane 3 (K)", 3, false, false, 0, false, PRIMITIVE_STATUS_NULL_POINTER},
      {"pitch 0", -1, false, false, 0, true, PRIMITIVE_STATUS_BAD_STEP},
      {"pitch -48", -1, false, false, -48, true, PRIMITIVE_STATUS_BAD_STEP},
      {"pitch INT32_MIN", -1, false, false, INT32_MIN, true, PRIMITIVE_STATUS_BAD_STEP},
      {"null last plane before pitch 0", 2, false, false, 0, true, PRIMITIVE_STATUS_NULL_POINTER},
      {"null array before pitch -1", -1, true, false, -1, true, PRIMITIVE_STATUS_NULL_POINTER},
  };
  alignas(16) static int16_t samples[4][256] = {};
  for (const KERNEL& kr : allKernels()) {
    for (const BAD_CALL& c : calls) {
      // The three-plane kernels never look at a fourth entry: a null there is fine.
      const bool reads_plane = c.null_plane < kr.planeCount();
      const int16_t* planes[4] = {samples[0], samples[1], samples[2], samples[3]};
      if (c.null_plane >= 0) planes[c.null_plane] = nullptr;
      std::vector<uint8_t> tile(4096, kGuard);
      const int32_t pitch = c.bad_pitch ? c.pitch : kr.rowBytes();
      const PRIMITIVE_STATUS got =
          kr.entry(c.null_array ? nullptr : planes, c.null_destination ? nullptr : tile.data() + 16,
                   pitch);
      const PRIMITIVE_STATUS want =
          (c.null_plane >= 0 && !reads_plane && !c.bad_pitch) ? PRIMITIVE_STATUS_OK
          : (c.null_plane >= 0 && !reads_plane)              ? PRIMITIVE_STATUS_BAD_STEP
                                                               : c.want;
      EXPECT_EQ(got, want) << kr.name << ": " << c.what;
      if (want != PRIMITIVE_STATUS_OK) {
        EXPECT_EQ(std::count(tile.begin(), tile.end(), kGuard), 4096) << kr.name << ": " << c.what;
      }
    }
  }
}

// Exactly the row bytes are written, whatever the pitch and the destination's
// alignment; the SSE2 path is taken for aligned planes alone (an odd destination
// and odd pitch change nothing), and the CMYK and packed kernels keep aligned
// stores for rows that really are aligned (an aligned destination with a pitch
// that is not a multiple of 16 must not fault).
TEST(ColorKernelEntry, WritesExactlyTheRowsAtAnyDestinationAndPitch) {
  std::mt19937 rng(7);
  for (const KERNEL& kr : allKernels()) {
    MCU_SAMPLES s(kr);
    fillRandom(kr, s, rng);
    const int row = kr.rowBytes();
    const int32_t pitches[] = {row, row + 1, row + 8, row + 13, row + 16, 2 * row};
    for (int32_t pitch : pitches) {
      for (int dest_offset : {0, 1, 8}) {
        PLACEMENT p;
        p.pitch = pitch;
        p.dest_offset = dest_offset;
        const RUN_RESULT simd = runKernel(kr, s, p);
        EXPECT_EQ(checkRun(kr, s, simd, true), "") << "pitch " << pitch << " offset " << dest_offset;
        PLACEMENT q = scalarPlacement();
        q.pitch = pitch;
        q.dest_offset = dest_offset;
        const RUN_RESULT scalar = runKernel(kr, s, q);
        EXPECT_EQ(checkRun(kr, s, scalar, false), "") << "pitch " << pitch << " offset " << dest_offset;
      }
    }
  }
}

// Any one plane off its 16-byte alignment (2 or 8 bytes) sends the whole MCU
// through the scalar path.
TEST(ColorKernelEntry, OneMisalignedPlaneChoosesTheScalarPath) {
  std::mt19937 rng(11);
  for (const KERNEL& kr : allKernels()) {
    MCU_SAMPLES s(kr);
    fillRandom(kr, s, rng);
    for (int plane = 0; plane < kr.planeCount(); ++plane) {
      for (int offset : {2, 8}) {
        PLACEMENT p;
        p.plane_offset[static_cast<size_t>(plane)] = offset;
        EXPECT_EQ(checkRun(kr, s, runKernel(kr, s, p), false), "")
            << "plane " << plane << " offset " << offset;
      }
    }
  }
}
