#include "encoder/input_selection.h"

#include <gtest/gtest.h>

#include "encoder/downsampled_input.h"
#include "encoder/generic_input.h"
#include "encoder/specialised_input.h"
#include "input_test_record.h"

namespace {

// What a row expects the selection to choose.
enum class EXPECT {
  kGeneric,          // readMcuGeneric
  kResampled,        // readMcuGenericResampled
  kFourByte,         // readMcuFourByteToYcc
  kColorToGray,      // readMcuColorToGray
  kRgbToGray,        // readMcuRgbToGray (code 0)
  kBgrToGray,        // readMcuBgrToGray (code 0)
  kSpecialised,      // the code's specialised routine; refused (-8) while it is missing
  kSpecialisedOrGeneric,  // the specialised routine, or readMcuGeneric standing in
  kRefused,          // -8, no routine
};

struct ROW {
  const char* name;
  int32_t pixelColor;
  int32_t channels;
  int32_t jpegColor;
  int32_t components;
  int32_t code;  // JPEG subsampling code the frame is built from
  MCU_ROUTINE_CODE expectedCode;
  EXPECT expect;
  int32_t pixelSubsampling = 0;
};

int32_t sentinelRoutine(JPEG_PROPERTIES*, int32_t, int32_t, int16_t*) { return 99; }

constexpr int32_t RGB = RMX_COLOR_RGB, BGR = RMX_COLOR_BGR, YCC = RMX_COLOR_YCBCR,
                  GRAY = RMX_COLOR_GRAY, CMYK = RMX_COLOR_CMYK, YCCK = RMX_COLOR_YCCK,
                  OTHER = RMX_COLOR_OTHER;
using E = EXPECT;

// Every pixel and JPEG pair a validated write admits, at each subsampling code
// allowed for its component count, then records that skip validation.
const ROW kRows[] = {
    {"RGB into RGB 444", RGB, 3, RGB, 3, 0, 15, E::kSpecialisedOrGeneric},
    {"RGB into RGB 420", RGB, 3, RGB, 3, 1, 16, E::kSpecialised},
    {"RGB into RGB 422", RGB, 3, RGB, 3, 2, 17, E::kSpecialised},
    {"RGB into YCbCr 444", RGB, 3, YCC, 3, 0, 1, E::kSpecialised},
    {"RGB into YCbCr 420", RGB, 3, YCC, 3, 1, 3, E::kSpecialised},
    {"RGB into YCbCr 422", RGB, 3, YCC, 3, 2, 5, E::kSpecialised},
    {"RGB into grey", RGB, 3, GRAY, 1, 0, 0, E::kRgbToGray},
    {"RGBx into YCbCr 444", RGB, 4, YCC, 3, 0, 0, E::kFourByte},
    {"RGBx into YCbCr 420", RGB, 4, YCC, 3, 1, 0, E::kFourByte},
    {"RGBx into YCbCr 422", RGB, 4, YCC, 3, 2, 0, E::kFourByte},
    {"BGR into RGB 444", BGR, 3, RGB, 3, 0, 0, E::kGeneric},
    {"BGR into RGB 420", BGR, 3, RGB, 3, 1, 0, E::kResampled},
    {"BGR into RGB 422", BGR, 3, RGB, 3, 2, 0, E::kResampled},
    {"BGR into YCbCr 444", BGR, 3, YCC, 3, 0, 2, E::kSpecialised},
    {"BGR into YCbCr 420", BGR, 3, YCC, 3, 1, 4, E::kSpecialised},
    {"BGR into YCbCr 422", BGR, 3, YCC, 3, 2, 6, E::kSpecialised},
    {"BGR into grey", BGR, 3, GRAY, 1, 0, 0, E::kBgrToGray},
    {"YCbCr into YCbCr 444", YCC, 3, YCC, 3, 0, 15, E::kSpecialisedOrGeneric},
    {"YCbCr into YCbCr 420", YCC, 3, YCC, 3, 1, 16, E::kSpecialised},
    {"YCbCr into YCbCr 422", YCC, 3, YCC, 3, 2, 17, E::kSpecialised},
    {"packed YCbCr, its 422 frame", YCC, 3, YCC, 3, 2, 18, E::kSpecialised, 2},
    {"grey into grey", GRAY, 1, GRAY, 1, 0, 20, E::kSpecialisedOrGeneric},
    {"grey into YCbCr 444", GRAY, 1, YCC, 3, 0, 0, E::kGeneric},
    {"grey into YCbCr 420", GRAY, 1, YCC, 3, 1, 0, E::kResampled},
    {"grey into YCbCr 422", GRAY, 1, YCC, 3, 2, 0, E::kResampled},
    {"CMYK into CMYK 444", CMYK, 4, CMYK, 4, 0, 14, E::kSpecialisedOrGeneric},
    {"CMYK into CMYK 4204", CMYK, 4, CMYK, 4, 3, 0, E::kResampled},
    {"CMYK into CMYK 4224", CMYK, 4, CMYK, 4, 4, 0, E::kResampled},
    {"CMYK into YCCK 444", CMYK, 4, YCCK, 4, 0, 10, E::kSpecialised},
    {"CMYK into YCCK 4204", CMYK, 4, YCCK, 4, 3, 11, E::kSpecialised},
    {"CMYK into YCCK 4224", CMYK, 4, YCCK, 4, 4, 12, E::kSpecialised},
    {"other 3 into 3, 444", OTHER, 3, OTHER, 3, 0, 15, E::kSpecialisedOrGeneric},
    {"other 3 into 3, 420", OTHER, 3, OTHER, 3, 1, 16, E::kSpecialised},
    {"other 3 into 3, 422", OTHER, 3, OTHER, 3, 2, 17, E::kSpecialised},
    {"other 4 into 4, 444", OTHER, 4, OTHER, 4, 0, 14, E::kSpecialisedOrGeneric},
    {"other 4 into 4, 4204", OTHER, 4, OTHER, 4, 3, 0, E::kResampled},
    {"other 4 into 4, 4224", OTHER, 4, OTHER, 4, 4, 0, E::kResampled},
    {"other 5 into 4, 444", OTHER, 5, OTHER, 4, 0, 0, E::kGeneric},
    {"other 5 into 4, 4204", OTHER, 5, OTHER, 4, 3, 0, E::kResampled},
    {"other 4 into 3, 444", OTHER, 4, OTHER, 3, 0, 0, E::kGeneric},
    {"other 4 into 3, 420", OTHER, 4, OTHER, 3, 1, 0, E::kResampled},
    {"other 4 into 3, 422", OTHER, 4, OTHER, 3, 2, 0, E::kResampled},
    {"other 1 into 1", OTHER, 1, OTHER, 1, 0, 0, E::kGeneric},
    {"other 3 into 1", OTHER, 3, OTHER, 1, 0, 0, E::kGeneric},
    {"other 2 into 2", OTHER, 2, OTHER, 2, 0, 0, E::kGeneric},
    // Records that skip validation.
    {"packed in a 420 frame", YCC, 3, YCC, 3, 1, 16, E::kRefused, 2},
    {"packed in a 444 frame", YCC, 3, YCC, 3, 0, 15, E::kRefused, 2},
    {"packed 2 bytes in a 444 frame", YCC, 2, OTHER, 3, 0, 0, E::kRefused, 2},
    {"grey pixels into a colour JPEG of one component", GRAY, 1, RGB, 1, 0, 0, E::kRefused},
    {"one byte into three components", OTHER, 1, OTHER, 3, 0, 0, E::kRefused},
    {"one YCbCr byte into YCbCr", YCC, 1, YCC, 3, 0, 0, E::kRefused},
    {"three into four components", OTHER, 3, OTHER, 4, 0, 0, E::kRefused},
    {"five components", OTHER, 5, OTHER, 5, 0, 0, E::kRefused},
    {"B,G,R into R,G,B 444 as four channels", BGR, 4, RGB, 4, 0, 14, E::kSpecialised},
    {"three grey bytes as plain channels", GRAY, 3, YCC, 3, 0, 15, E::kSpecialised},
    {"RGBx into YCbCr 4204", RGB, 4, YCC, 4, 3, 0, E::kRefused},
    {"C,M,Y bytes into grey", CMYK, 3, GRAY, 1, 0, 0, E::kColorToGray},
};

MCU_INPUT_ROUTINE expectedRoutine(const ROW& row) {
  switch (row.expect) {
    case E::kGeneric: return readMcuGeneric;
    case E::kResampled: return readMcuGenericResampled;
    case E::kFourByte: return readMcuFourByteToYcc;
    case E::kColorToGray: return readMcuColorToGray;
    case E::kRgbToGray: return readMcuRgbToGray;
    case E::kBgrToGray: return readMcuBgrToGray;
    case E::kSpecialised: return fastInputRoutine(row.expectedCode);
    case E::kSpecialisedOrGeneric: {
      MCU_INPUT_ROUTINE fast = fastInputRoutine(row.expectedCode);
      return fast != nullptr ? fast : readMcuGeneric;
    }
    case E::kRefused: return nullptr;
  }
  return nullptr;
}

TEST(InputSelection, EveryLayoutGetsItsRoutineAndCode) {
  for (const ROW& row : kRows) {
    SCOPED_TRACE(row.name);
    INPUT_TEST_RECORD r;
    r.describeWrite(row.pixelColor, row.channels, row.jpegColor, row.components, row.code, 33,
                    17);
    r->pixel_subsampling = row.pixelSubsampling;
    std::vector<uint8_t> pixels(8);
    r->pixel_buffer = pixels.data();
    MCU_INPUT_ROUTINE chosen = sentinelRoutine;
    r->mcu_routine_code = 77;
    const MCU_INPUT_ROUTINE expected = expectedRoutine(row);
    EXPECT_EQ(selectMcuInputRoutine(r.get(), &chosen), expected != nullptr ? 0 : -8);
    EXPECT_EQ(r->mcu_routine_code, row.expectedCode);
    EXPECT_EQ(chosen, expected);
    // Deciding again on the same record decides the same.
    chosen = sentinelRoutine;
    selectMcuInputRoutine(r.get(), &chosen);
    EXPECT_EQ(chosen, expected);
    EXPECT_EQ(r->mcu_routine_code, row.expectedCode);
  }
}

TEST(InputSelection, RecordStatesThatInstallNoRoutine) {
  std::vector<uint8_t> pixels(8);
  RAW_PLANES raw{};
  struct CASE {
    const char* name;
    void (*change)(INPUT_TEST_RECORD&, RAW_PLANES*);
    int32_t status;
  };
  const CASE cases[] = {
      {"raw planes replace the pixels", [](INPUT_TEST_RECORD& r, RAW_PLANES* planes) {
         r->raw_planes = planes;
       }, 0},
      {"decoder state left by a read", [](INPUT_TEST_RECORD& r, RAW_PLANES*) {
         r->non_interleaved_scan = 1;
       }, -8},
      {"conversion and resampling without components", [](INPUT_TEST_RECORD& r, RAW_PLANES*) {
         r->frame.component_count = 0;
       }, -14},
      {"conversion and resampling with 256 components", [](INPUT_TEST_RECORD& r, RAW_PLANES*) {
         r->frame.component_count = 256;
       }, -14},
      {"resampling flag clear on a 420 frame", [](INPUT_TEST_RECORD& r, RAW_PLANES*) {
         r->resampling = 0;
       }, -8},
      {"largest factors not recorded", [](INPUT_TEST_RECORD& r, RAW_PLANES*) {
         r->frame.max_v_sampling = 1;
       }, -8},
      {"a factor of 3", [](INPUT_TEST_RECORD& r, RAW_PLANES*) {
         r.components[0].h_sampling = 3;
       }, -8},
      {"a factor of 0", [](INPUT_TEST_RECORD& r, RAW_PLANES*) {
         r.components[1].v_sampling = 0;
       }, -8},
      {"no component array", [](INPUT_TEST_RECORD& r, RAW_PLANES*) {
         r->frame.components = nullptr;
       }, -8},
      {"no pixel buffer", [](INPUT_TEST_RECORD& r, RAW_PLANES*) { r->pixel_buffer = nullptr; }, -8},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    // R,G,B,x pixels at 4:2:0 would get a generic routine.
    INPUT_TEST_RECORD r;
    r.describeWrite(RGB, 4, YCC, 3, 1, 40, 24);
    r->pixel_buffer = pixels.data();
    c.change(r, &raw);
    MCU_INPUT_ROUTINE chosen = sentinelRoutine;
    r->mcu_routine_code = 77;
    EXPECT_EQ(selectMcuInputRoutine(r.get(), &chosen), c.status);
    EXPECT_EQ(r->mcu_routine_code, 0);
    EXPECT_EQ(chosen, nullptr);
  }
}

}  // namespace
