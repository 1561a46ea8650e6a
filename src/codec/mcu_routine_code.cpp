/*
 * Holds the constant table that maps each specialised routine code to its pixel layout, sampling,
 * colours and directions, and looks rows up by code. A code is used directly as the array index,
 * so a compile-time check ties row order to the numbering. Lookups only read static data.
 */
#include "codec/mcu_routine_code.h"

namespace {

constexpr int32_t kDec = MCU_ROUTINE_DECODER;
constexpr int32_t kEnc = MCU_ROUTINE_ENCODER;
// A bit mask with value 3, so a direction is tested with a bitwise and, not by equality.
constexpr int32_t kBoth = MCU_ROUTINE_DECODER | MCU_ROUTINE_ENCODER;

// Pixel colours of the plain (unconverted) layouts: the samples go to the
// channels in frame order whatever the caller calls them, so the entry records
// the colour the caller names where the selection asks for one.
constexpr MCU_ROUTINE_LAYOUT kLayouts[kMcuRoutineCodeCount] = {
    {MCU_ROUTINE_CODE_GENERIC, 0, MCU_SAMPLING::k444, 0, 0, 0, 0},
    {MCU_ROUTINE_CODE_RGB_444, 3, MCU_SAMPLING::k444, 3, RMX_COLOR_RGB, RMX_COLOR_YCBCR, kBoth},
    {MCU_ROUTINE_CODE_BGR_444, 3, MCU_SAMPLING::k444, 3, RMX_COLOR_BGR, RMX_COLOR_YCBCR, kBoth},
    {MCU_ROUTINE_CODE_RGB_420, 3, MCU_SAMPLING::k420, 3, RMX_COLOR_RGB, RMX_COLOR_YCBCR, kBoth},
    {MCU_ROUTINE_CODE_BGR_420, 3, MCU_SAMPLING::k420, 3, RMX_COLOR_BGR, RMX_COLOR_YCBCR, kBoth},
    {MCU_ROUTINE_CODE_RGB_422, 3, MCU_SAMPLING::k422, 3, RMX_COLOR_RGB, RMX_COLOR_YCBCR, kBoth},
    {MCU_ROUTINE_CODE_BGR_422, 3, MCU_SAMPLING::k422, 3, RMX_COLOR_BGR, RMX_COLOR_YCBCR, kBoth},
    {MCU_ROUTINE_CODE_RGBA_444, 3, MCU_SAMPLING::k444, 4, RMX_COLOR_CMYK, RMX_COLOR_YCBCR, kDec},
    {MCU_ROUTINE_CODE_RGBA_420, 3, MCU_SAMPLING::k420, 4, RMX_COLOR_CMYK, RMX_COLOR_YCBCR, kDec},
    {MCU_ROUTINE_CODE_RGBA_422, 3, MCU_SAMPLING::k422, 4, RMX_COLOR_CMYK, RMX_COLOR_YCBCR, kDec},
    {MCU_ROUTINE_CODE_CMYK_444, 4, MCU_SAMPLING::k444, 4, RMX_COLOR_CMYK, RMX_COLOR_YCCK, kBoth},
    {MCU_ROUTINE_CODE_CMYK_420, 4, MCU_SAMPLING::k420, 4, RMX_COLOR_CMYK, RMX_COLOR_YCCK, kBoth},
    {MCU_ROUTINE_CODE_CMYK_422, 4, MCU_SAMPLING::k422, 4, RMX_COLOR_CMYK, RMX_COLOR_YCCK, kBoth},
    {MCU_ROUTINE_CODE_PLAIN3_ALPHA_444, 3, MCU_SAMPLING::k444, 4, RMX_COLOR_CMYK, 0, kDec},
    {MCU_ROUTINE_CODE_PLAIN4_444, 4, MCU_SAMPLING::k444, 4, RMX_COLOR_CMYK, 0, kBoth},
    {MCU_ROUTINE_CODE_PLAIN3_444, 3, MCU_SAMPLING::k444, 3, RMX_COLOR_RGB, 0, kBoth},
    {MCU_ROUTINE_CODE_PLAIN3_420, 3, MCU_SAMPLING::k420, 3, RMX_COLOR_RGB, 0, kBoth},
    {MCU_ROUTINE_CODE_PLAIN3_422, 3, MCU_SAMPLING::k422, 3, RMX_COLOR_RGB, 0, kBoth},
    {MCU_ROUTINE_CODE_YCBYCR_422_IN, 3, MCU_SAMPLING::k422, 2, RMX_COLOR_YCBCR, 0, kEnc},
    {MCU_ROUTINE_CODE_YCBYCR_422_OUT, 3, MCU_SAMPLING::k422, 2, RMX_COLOR_YCBCR, 0, kDec},
    {MCU_ROUTINE_CODE_GRAY_IN, 1, MCU_SAMPLING::k444, 1, RMX_COLOR_GRAY, 0, kEnc},
};

// Compares each row's code with its index. Raising kMcuRoutineCodeCount without adding a row is
// caught too: the missing row is zero-filled, and its code 0 differs from its index.
constexpr bool codesInOrder() {
  for (int32_t i = 0; i < kMcuRoutineCodeCount; ++i) {
    if (kLayouts[i].code != i) return false;
  }
  return true;
}
static_assert(codesInOrder(), "the layout table is indexed by code");

}  // namespace

// The result points into the static table, so it stays valid for the whole run and is not to be
// freed. Code 8, for example, gives three components at 4:2:0, four bytes per pixel, decoder only.
const MCU_ROUTINE_LAYOUT* mcuRoutineLayout(MCU_ROUTINE_CODE code) {
  // Row 0 exists only to keep index and code equal, so the generic code is turned away along with
  // negative and too large numbers.
  if (code <= MCU_ROUTINE_CODE_GENERIC || code >= kMcuRoutineCodeCount) return nullptr;
  return &kLayouts[code];
}
