/*
 * Checks that a frame gets the right MCU output routine and that the routine writes the right
 * bytes. The tests fill a TEST_RECORD, call describeFrame to derive geometry and flags from the
 * sampling factors and colours, then selectMcuOutputRoutine. The choice shows up in three places
 * that must agree: the returned value, the workspace's routine pointer and the record's code.
 * Description has to come first, and again after a change such as non_interleaved_scan, because
 * the MCU size depends on it.
 */
#include "decoder/output_selection.h"

#include <gtest/gtest.h>

#include "codec/mcu_routine_code.h"
#include "codec/scan_record.h"
#include "decoder/fast_output.h"
#include "decoder/generic_output.h"
#include "decoder/upsampled_output.h"
#include "decoder_test_record.h"

namespace {

struct LAYOUT {
  const char* name;
  // Pairs of horizontal and vertical factor, one pair per component in frame order, so the length
  // of the list also fixes the component count: {2, 1, 1, 1, 1, 1} is three components with the
  // first at 2x1.
  std::initializer_list<int32_t> factors;
  int32_t jpegColor;
  int32_t pixelColor;
  int32_t channels;
  int32_t smooth;
  // Several rows share MCU_ROUTINE_CODE_GENERIC, so the code alone can't tell those layouts apart;
  // the comparison of bytes does.
  MCU_ROUTINE_CODE expectedCode;
};

// Installs a sentinel first, so a refusal that kept the old routine would show.
int32_t sentinelRoutine(JPEG_PROPERTIES*, int32_t, int32_t) { return 99; }

constexpr std::initializer_list<int32_t> k444 = {1, 1, 1, 1, 1, 1};
constexpr std::initializer_list<int32_t> k420 = {2, 2, 1, 1, 1, 1};
constexpr std::initializer_list<int32_t> k422 = {2, 1, 1, 1, 1, 1};

// Every layout a routine serves: the frame's description accepts it, the
// selection leaves exactly the layout's code, and the routine it installs
// writes, MCU by MCU over an image whose last MCUs are cut, the bytes of the generic output (writeMcuReference):
// byte for byte, or within one level where YCbCr or YCCK is converted (the
// colour kernels round differently from the in-place formula; a routine of
// another layout is off by far more). A row that refused or mixed up a layout
// fails here on both builds.
TEST(OutputSelection, EachLayoutsRoutineWritesTheGenericBytesUnderItsCode) {
  // Rows that differ in one field only are deliberate neighbours: YCbCr 4:4:4 into RGB and into
  // BGR must end in different codes, and YCbCr 4:4:0 keeps the generic code with smoothing on or
  // off.
  const LAYOUT layouts[] = {
      {"grey into 1 byte", {1, 1}, RMX_COLOR_GRAY, RMX_COLOR_GRAY, 1, 0, MCU_ROUTINE_CODE_GENERIC},
      {"grey into 3 bytes", {1, 1}, RMX_COLOR_GRAY, RMX_COLOR_BGR, 3, 0, MCU_ROUTINE_CODE_GENERIC},
      {"grey into 4 bytes", {1, 1}, RMX_COLOR_GRAY, RMX_COLOR_CMYK, 4, 0, MCU_ROUTINE_CODE_GENERIC},
      {"grey declared 2x2 is 1x1", {2, 2}, RMX_COLOR_GRAY, RMX_COLOR_RGB, 3, 0,
       MCU_ROUTINE_CODE_GENERIC},
      {"two components", {1, 1, 1, 1}, RMX_COLOR_OTHER, RMX_COLOR_OTHER, 3, 0,
       MCU_ROUTINE_CODE_GENERIC},
      {"RGB 444 into BGR", k444, RMX_COLOR_RGB, RMX_COLOR_BGR, 3, 0, MCU_ROUTINE_CODE_GENERIC},
      {"YCbCr 444 into one byte", k444, RMX_COLOR_YCBCR, RMX_COLOR_GRAY, 1, 0,
       MCU_ROUTINE_CODE_GENERIC},
      {"YCbCr 444 into YCbCr 4 bytes", k444, RMX_COLOR_YCBCR, RMX_COLOR_YCBCR, 4, 0,
       MCU_ROUTINE_CODE_GENERIC},
      {"CMYK into 3 bytes", {1, 1, 1, 1, 1, 1, 1, 1}, RMX_COLOR_CMYK, RMX_COLOR_RGB, 3, 0,
       MCU_ROUTINE_CODE_GENERIC},
      {"YCbCr 444 into RGB", k444, RMX_COLOR_YCBCR, RMX_COLOR_RGB, 3, 0, MCU_ROUTINE_CODE_RGB_444},
      {"YCbCr 444 into BGR", k444, RMX_COLOR_YCBCR, RMX_COLOR_BGR, 3, 0, MCU_ROUTINE_CODE_BGR_444},
      {"YCbCr 420 into RGB", k420, RMX_COLOR_YCBCR, RMX_COLOR_RGB, 3, 0, MCU_ROUTINE_CODE_RGB_420},
      {"YCbCr 420 into BGR", k420, RMX_COLOR_YCBCR, RMX_COLOR_BGR, 3, 0, MCU_ROUTINE_CODE_BGR_420},
      {"YCbCr 422 into RGB", k422, RMX_COLOR_YCBCR, RMX_COLOR_RGB, 3, 0, MCU_ROUTINE_CODE_RGB_422},
      {"YCbCr 422 into BGR", k422, RMX_COLOR_YCBCR, RMX_COLOR_BGR, 3, 0, MCU_ROUTINE_CODE_BGR_422},
      {"YCbCr 444 into CMYK pixels", k444, RMX_COLOR_YCBCR, RMX_COLOR_CMYK, 4, 0,
       MCU_ROUTINE_CODE_RGBA_444},
      {"YCbCr 420 into CMYK pixels", k420, RMX_COLOR_YCBCR, RMX_COLOR_CMYK, 4, 0,
       MCU_ROUTINE_CODE_RGBA_420},
      {"YCbCr 422 into CMYK pixels", k422, RMX_COLOR_YCBCR, RMX_COLOR_CMYK, 4, 0,
       MCU_ROUTINE_CODE_RGBA_422},
      {"YCCK 444", {1, 1, 1, 1, 1, 1, 1, 1}, RMX_COLOR_YCCK, RMX_COLOR_CMYK, 4, 0,
       MCU_ROUTINE_CODE_CMYK_444},
      {"YCCK 420", {2, 2, 1, 1, 1, 1, 2, 2}, RMX_COLOR_YCCK, RMX_COLOR_CMYK, 4, 0,
       MCU_ROUTINE_CODE_CMYK_420},
      {"YCCK 422", {2, 1, 1, 1, 1, 1, 2, 1}, RMX_COLOR_YCCK, RMX_COLOR_CMYK, 4, 0,
       MCU_ROUTINE_CODE_CMYK_422},
      {"RGB 444 with alpha", k444, RMX_COLOR_RGB, RMX_COLOR_CMYK, 4, 0,
       MCU_ROUTINE_CODE_PLAIN3_ALPHA_444},
      {"CMYK 444", {1, 1, 1, 1, 1, 1, 1, 1}, RMX_COLOR_CMYK, RMX_COLOR_CMYK, 4, 0,
       MCU_ROUTINE_CODE_PLAIN4_444},
      {"RGB 444 plain", k444, RMX_COLOR_RGB, RMX_COLOR_RGB, 3, 0, MCU_ROUTINE_CODE_PLAIN3_444},
      {"RGB 420 plain", k420, RMX_COLOR_RGB, RMX_COLOR_RGB, 3, 0, MCU_ROUTINE_CODE_PLAIN3_420},
      {"RGB 422 plain", k422, RMX_COLOR_RGB, RMX_COLOR_RGB, 3, 0, MCU_ROUTINE_CODE_PLAIN3_422},
      {"YCbCr 422 packed", k422, RMX_COLOR_YCBCR, RMX_COLOR_YCBCR, 2, 0,
       MCU_ROUTINE_CODE_YCBYCR_422_OUT},
      // Smoothing within an MCU column only: the generic routines.
      {"YCbCr 440 into BGR, smoothing", {1, 2, 1, 1, 1, 1}, RMX_COLOR_YCBCR, RMX_COLOR_BGR, 3, 1,
       MCU_ROUTINE_CODE_GENERIC},
      {"YCbCr 440 into BGR", {1, 2, 1, 1, 1, 1}, RMX_COLOR_YCBCR, RMX_COLOR_BGR, 3, 0,
       MCU_ROUTINE_CODE_GENERIC},
      {"RGB 440 into BGR", {1, 2, 1, 1, 1, 1}, RMX_COLOR_RGB, RMX_COLOR_BGR, 3, 0,
       MCU_ROUTINE_CODE_GENERIC},
  };
  for (const LAYOUT& l : layouts) {
    SCOPED_TRACE(l.name);
    TEST_RECORD r;
    // One pixel more than a multiple of 8 and 16 in both directions. With 16x16 MCUs that is 3 by
    // 2 MCUs, the last column one pixel wide and the last row one pixel high; with 8x8 MCUs it is
    // 5 by 3.
    r.setFrame(33, 17, l.factors);
    r->jpeg_color = l.jpegColor;
    r->pixel_color = l.pixelColor;
    r->pixel_channels = l.channels;
    r->smooth_upsampling = l.smooth;
    r.setPixels(33, 17, l.channels);
    r.workspace.decoder_mcu_routine = sentinelRoutine;
    EXPECT_EQ(describeFrame(r.get()), RMX_STATUS_SUCCESS);
    const READ_OUTPUT output = selectMcuOutputRoutine(r.get(), 1);
    EXPECT_EQ(output.code, l.expectedCode);
    EXPECT_EQ(r->mcu_routine_code, l.expectedCode);
    const MCU_ROUTINE chosen = r.workspace.decoder_mcu_routine;
    // These two stop the row at once, because the pointer is run next: null can't be called, and
    // the sentinel writes no pixels.
    ASSERT_NE(chosen, nullptr);
    ASSERT_NE(chosen, sentinelRoutine);
    const std::vector<uint8_t> got = routinePixels(r, chosen);
    // The reference runs on the same record, so both outputs come from the same frame description
    // and pixel settings.
    const std::vector<uint8_t> expected = routinePixels(r, writeMcuReference);
    // Without this check two routines that both left the buffer at its 0xAA fill would compare
    // equal and the row would pass.
    ASSERT_NE(expected, std::vector<uint8_t>(expected.size(), 0xAA)) << "nothing written";
    // YCbCr into one grey byte has to match exactly, whatever the conversion flag says, so it is
    // kept out of the one-level tolerance.
    if (r->color_conversion != 0 && l.pixelColor != RMX_COLOR_GRAY) {
      EXPECT_LE(largestDifference(got, expected), 1);
    } else {
      EXPECT_EQ(got, expected);
    }
  }
}

TEST(OutputSelection, RefusalsNeverKeepAnEarlierRoutine) {
  struct REFUSED {
    const char* name;
    std::initializer_list<int32_t> factors;
    int32_t jpegColor, pixelColor, channels, smooth;
  };
  // The last row isolates the smoothing value: the same factors and colours are accepted with 0 in
  // the table of the test above.
  const REFUSED cases[] = {
      {"three components into 2 bytes without 4:2:2", {1, 1, 1, 1, 1, 1}, RMX_COLOR_YCBCR,
       RMX_COLOR_YCBCR, 2, 0},
      {"five components", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, RMX_COLOR_OTHER, RMX_COLOR_OTHER, 5, 0},
      {"4:2:0 into 3-byte YCbCr pixels", {2, 2, 1, 1, 1, 1}, RMX_COLOR_YCBCR, RMX_COLOR_YCBCR, 3, 0},
      {"4:2:2 into 4-byte YCbCr pixels", {2, 1, 1, 1, 1, 1}, RMX_COLOR_YCBCR, RMX_COLOR_YCBCR, 4, 0},
      {"4:2:0 with a smoothing value of 2", {2, 2, 1, 1, 1, 1}, RMX_COLOR_YCBCR, RMX_COLOR_BGR, 3, 2},
  };
  for (const REFUSED& c : cases) {
    SCOPED_TRACE(c.name);
    TEST_RECORD r;
    r.setFrame(16, 16, c.factors);
    r->jpeg_color = c.jpegColor;
    r->pixel_color = c.pixelColor;
    r->pixel_channels = c.channels;
    r->smooth_upsampling = c.smooth;
    r.workspace.decoder_mcu_routine = sentinelRoutine;
    EXPECT_EQ(describeFrame(r.get()), RMX_STATUS_INVALID_JPEG_PROPERTIES);
    // Selection is called even though the description failed: it must clear the pointer left in
    // the workspace and not merely return null.
    EXPECT_EQ(selectMcuOutputRoutine(r.get(), 1).routine, nullptr);
    EXPECT_EQ(r.workspace.decoder_mcu_routine, nullptr);
  }
}

TEST(OutputSelection, GeometryFlagsAndMultiScanImages) {
  TEST_RECORD r;
  // With 2x2 as the largest factors an MCU covers 16x16 pixels, so 40x20 needs 3 MCUs across (40 /
  // 16 rounded up) and 2 down, 6 in all.
  r.setFrame(40, 20, {2, 2, 1, 1, 1, 1});
  r->jpeg_color = RMX_COLOR_YCBCR;
  r->pixel_color = RMX_COLOR_BGR;
  r.workspace.decoder_mcu_routine = sentinelRoutine;
  EXPECT_EQ(describeFrame(r.get()), 0);
  EXPECT_EQ(r.workspace.decoder_mcu_routine, sentinelRoutine);  // described, nothing chosen
  EXPECT_EQ(r->frame.max_h_sampling, 2);
  EXPECT_EQ(r->frame.max_v_sampling, 2);
  EXPECT_EQ(r->frame.mcu_width, 16);
  EXPECT_EQ(r->frame.mcu_height, 16);
  // The count is held both in the record and in its frame, and the two must stay equal.
  EXPECT_EQ(r->mcus_per_row, 3);
  EXPECT_EQ(r->frame.mcus_per_row, 3);
  EXPECT_EQ(r->mcu_rows, 2);
  EXPECT_EQ(r->frame.mcu_count, 6);
  EXPECT_EQ(r->color_conversion, 1);
  EXPECT_EQ(r->resampling, 1);

  // A one-component scan of the same image: 8x8 MCUs, the counts still from the
  // largest factors, the component-wise routine.
  r->non_interleaved_scan = 1;
  ASSERT_EQ(describeFrame(r.get()), 0);
  EXPECT_EQ(selectMcuOutputRoutine(r.get(), 1).routine, writeMcuUpsampled);
  EXPECT_EQ(r.workspace.decoder_mcu_routine, writeMcuUpsampled);
  EXPECT_EQ(r->frame.mcu_width, 8);
  // Still 40 / 16 rounded up; dividing by the new MCU width of 8 would give 5.
  EXPECT_EQ(r->mcus_per_row, 3);
  // The generic code does not name one routine: here it stands for writeMcuUpsampled.
  EXPECT_EQ(r->mcu_routine_code, MCU_ROUTINE_CODE_GENERIC);

  // Packed Y Cb Y Cr from a multi-scan 4:2:2 image.
  TEST_RECORD packed;
  packed.setFrame(40, 20, {2, 1, 1, 1, 1, 1});
  packed->pixel_color = RMX_COLOR_YCBCR;
  packed->pixel_channels = 2;
  packed->non_interleaved_scan = 1;
  ASSERT_EQ(describeFrame(packed.get()), 0);
  EXPECT_EQ(selectMcuOutputRoutine(packed.get(), 1).routine, writeComponentToYcbycr);
  // Packed pixels carry one Cb and one Cr for two Y, which is how 4:2:2 stores them, so nothing is
  // resampled.
  EXPECT_EQ(packed->resampling, 0);
  EXPECT_EQ(packed->color_conversion, 0);

  // Raw planes need no routine (none is installed); a missing frame count is -14.
  TEST_RECORD raw;
  raw.setFrame(16, 16, {2, 2, 1, 1, 1, 1});
  RAW_PLANES planes{};
  raw->raw_planes = &planes;
  // Without raw planes this combination, 4:2:0 into 3-byte YCbCr, is refused in the test above;
  // with them the description succeeds.
  raw->pixel_color = RMX_COLOR_YCBCR;
  raw->pixel_channels = 3;
  raw.workspace.decoder_mcu_routine = sentinelRoutine;
  EXPECT_EQ(describeFrame(raw.get()), 0);
  // A null routine is no error here. Only the status of describeFrame tells this case from a
  // refusal.
  EXPECT_EQ(selectMcuOutputRoutine(raw.get(), 1).routine, nullptr);
  EXPECT_EQ(raw.workspace.decoder_mcu_routine, nullptr);
  raw->frame.component_count = 0;
  EXPECT_EQ(describeFrame(raw.get()), RMX_STATUS_ERROR_COMP);
}

}  // namespace
