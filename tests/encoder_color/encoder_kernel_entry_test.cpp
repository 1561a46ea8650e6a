// Entry checks, path choice and exact reads for every encoder colour kernel.
#include <gtest/gtest.h>

#include <random>

#include "encoder_color/guarded_rows.h"
#include "support/color_kernel_harness.h"

using namespace color_test;
using namespace color_test::encode;

namespace {

void fillRandom(guarded::GUARDED_ROWS& tile, std::mt19937& rng) {
  for (int r = 0; r < tile.rows(); ++r) {
    for (int i = 0; i < tile.rowBytes(); ++i) tile.row(r)[i] = static_cast<uint8_t>(rng());
  }
}

}  // namespace

TEST(EncoderKernelEntry, BadArgumentsAreRefusedInOrderAndWriteNothing) {
  struct BAD_CALL {
    const char* what;
    bool null_tile, null_array;
    int null_plane;  // -1 none
    int32_t pitch;   // 0 keeps the row's byte count unless bad_pitch
    bool bad_pitch;
    PRIMITIVE_STATUS want;
  };
  const BAD_CALL calls[] = {
      {"null tile", true, false, -1, 0, false, PRIMITIVE_STATUS_NULL_POINTER},
      {"null planes array", false, true, -1, 0, false, PRIMITIVE_STATUS_NULL_POINTER},
      {"pitch 0", false, false, -1, 0, true, PRIMITIVE_STATUS_BAD_STEP},
      {"pitch -32", false, false, -1, -32, true, PRIMITIVE_STATUS_BAD_STEP},
      {"pitch INT32_MIN", false, false, -1, INT32_MIN, true, PRIMITIVE_STATUS_BAD_STEP},
      {"null plane 0", false, false, 0, 0, false, PRIMITIVE_STATUS_NULL_POINTER},
      {"null plane 1", false, false, 1, 0, false, PRIMITIVE_STATUS_NULL_POINTER},
      {"null plane 2", false, false, 2, 0, false, PRIMITIVE_STATUS_NULL_POINTER},
      {"null plane 3 (K)", false, false, 3, 0, false, PRIMITIVE_STATUS_NULL_POINTER},
      {"pitch 0 before a null plane", false, false, 0, 0, true, PRIMITIVE_STATUS_BAD_STEP},
      {"null tile before pitch 0", true, false, -1, 0, true, PRIMITIVE_STATUS_NULL_POINTER},
  };
  std::vector<uint8_t> tile(4096, 0x33);
  for (const KERNEL& kr : allKernels()) {
    for (const BAD_CALL& c : calls) {
      PLANE_ARENA arena;
      arena.place(alignedOffsets());
      int16_t* planes[4] = {arena.planes[0], arena.planes[1], arena.planes[2], arena.planes[3]};
      // The three-plane kernels never look at a fourth pointer.
      const bool reads_plane = c.null_plane < kr.planeCount();
      if (c.null_plane >= 0) planes[c.null_plane] = nullptr;
      const PRIMITIVE_STATUS got = kr.entry(c.null_tile ? nullptr : tile.data(),
                                            c.bad_pitch ? c.pitch : kr.rowBytes(),
                                            c.null_array ? nullptr : planes);
      const PRIMITIVE_STATUS want =
          c.null_plane >= 0 && !reads_plane ? (c.bad_pitch ? PRIMITIVE_STATUS_BAD_STEP : PRIMITIVE_STATUS_OK)
                                            : c.want;
      EXPECT_EQ(got, want) << kr.name << ": " << c.what;
      if (want != PRIMITIVE_STATUS_OK) {
        for (int i = 0; i < 4; ++i) {
          for (int16_t v : arena.area[i]) ASSERT_EQ(v, kSentinel) << kr.name << ": " << c.what;
        }
      }
    }
  }
}

// Exactly the row bytes are read at any pitch: the rows sit against inaccessible
// pages and, under the sanitizer, the gaps between them are poisoned; a wider
// pitch gives the same samples as the tight one.
TEST(EncoderKernelEntry, ReadsExactlyTheRowBytesAtAnyPitch) {
  std::mt19937 rng(8);
  for (const KERNEL& kr : allKernels()) {
    for (const int extra : {0, 8, 5, 64}) {
      guarded::GUARDED_ROWS tile(kr.height(), kr.rowBytes(), kr.rowBytes() + extra);
      fillRandom(tile, rng);
      PLANE_ARENA arena;
      EXPECT_EQ(runAndCheck(kr, tile.first(), tile.pitch(), false, arena), "") << "pitch " << tile.pitch();
      EXPECT_EQ(runAndCheck(kr, tile.first(), tile.pitch(), true, arena), "") << "pitch " << tile.pitch();
    }
  }
}

// Which planes' alignment picks the path: Y (and K) 8 bytes off a 16-byte boundary
// take the scalar path where the entry has one; chroma planes off alignment never
// change a 4:2:x path, but do send CMYK 4:4:4 to its scalar path; kernels without a
// scalar path give their values at any plane alignment.
TEST(EncoderKernelEntry, PlaneAlignmentPicksThePath) {
  std::mt19937 rng(9);
  struct CASE {
    std::array<int, 4> offsets;
    const char* what;
  };
  const CASE cases[] = {
      {{8, 0, 0, 0}, "Y off"},   {{0, 8, 0, 0}, "Cb off"}, {{0, 0, 2, 0}, "Cr off"},
      {{0, 0, 0, 8}, "K off"},   {{2, 2, 2, 2}, "all off"},
  };
  for (const KERNEL& kr : allKernels()) {
    guarded::GUARDED_ROWS tile(kr.height(), kr.rowBytes(), kr.rowBytes());
    fillRandom(tile, rng);
    for (const CASE& c : cases) {
      const bool y_off = c.offsets[0] != 0, chroma_off = c.offsets[1] != 0 || c.offsets[2] != 0;
      const bool k_off = kr.planeCount() == 4 && c.offsets[3] != 0;
      bool scalar = false;
      if (kr.kind == KIND::kCmyk) {
        scalar = y_off || k_off || (kr.layout == LAYOUT::k444 && chroma_off);
      } else if (hasScalarPath(kr)) {
        scalar = y_off;
      }
      PLANE_ARENA arena;
      arena.place(c.offsets);
      ASSERT_EQ(kr.entry(tile.first(), kr.rowBytes(), arena.planes), PRIMITIVE_STATUS_OK);
      PLANE_SET want;
      model(kr, tile.first(), kr.rowBytes(), !scalar, want);
      EXPECT_EQ(compare(kr, arena, want), "") << c.what;
    }
  }
}
