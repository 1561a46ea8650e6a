/*
 * Picks the routine that turns one MCU into pixels. The frame and pixel properties are boiled down
 * to a key of six small enumerations, and the key is matched against one ordered table whose first
 * fitting row names the routine, its code and the fast reduced routines. At compile time the table
 * is turned into bit masks per key value, so the run-time match is an AND of six masks and a count
 * of trailing zeros. describeFrame has to run before a key is built for a read, because it stores
 * the colour conversion flag that the key is made from. The same lookup then serves twice:
 * describeFrame uses it to refuse unsupported combinations, and selectMcuOutputRoutine uses it to
 * hand out the routines and record the choice in the properties and the workspace.
 */
#include "decoder/output_selection.h"

#include <bit>
#include <iterator>

#include "codec/frame_grid.h"
#include "codec/mcu_routine_code.h"
#include "decoder/fast_output.h"
#include "decoder/generic_output.h"
#include "decoder/smoothed_ycc_output.h"
#include "decoder/upsampled_output.h"

namespace {

// Sets of a key field's values, for the table's columns.
using KEY_SET = uint16_t;
// Sets one bit per enumerator, at the position of its numeric value: enumerators 0 and 2 give
// binary 101, which is 5. Values must stay below 16, since the cast to KEY_SET drops higher bits
// without a diagnostic.
template <typename E, typename... Es>
constexpr KEY_SET oneOf(E first, Es... rest) {
  // The leading 0u gives the fold a value when only one enumerator is passed and the pack is
  // empty.
  return static_cast<KEY_SET>((1u << static_cast<uint32_t>(first)) | (0u | ... | (1u << static_cast<uint32_t>(rest))));
}
// All sixteen bits, so it also matches the kOther values, which stand for input that fits no named
// case. A row that uses it in a column accepts unsupported values there unless an earlier row has
// caught them.
constexpr KEY_SET kAny = 0xFFFF;

constexpr KEY_SET kSeq = oneOf(OUTPUT_SCANS::kInterleaved);
constexpr KEY_SET kByComponent = oneOf(OUTPUT_SCANS::kComponentScans);
constexpr KEY_SET kProg = oneOf(OUTPUT_SCANS::kProgressive);
constexpr KEY_SET kWhole = kSeq | kProg;  // MCUs of every component

constexpr KEY_SET kGreyImage = oneOf(OUTPUT_COMPONENTS::kGrey);
// Both kinds of one-component frame: kGrey when the frame's colour is grey, kOne for any other
// colour. kGreyImage above holds the first alone, so a kOne frame written as RGB passes the
// grey-to-three row and reaches writeMcuGeneric.
constexpr KEY_SET kN1 = oneOf(OUTPUT_COMPONENTS::kGrey, OUTPUT_COMPONENTS::kOne);
constexpr KEY_SET kN2 = oneOf(OUTPUT_COMPONENTS::kTwo);
constexpr KEY_SET kN3 = oneOf(OUTPUT_COMPONENTS::kThree);
constexpr KEY_SET kN4 = oneOf(OUTPUT_COMPONENTS::kFour);

constexpr KEY_SET k444 = oneOf(OUTPUT_SAMPLING::k444);
constexpr KEY_SET k420 = oneOf(OUTPUT_SAMPLING::k420);
constexpr KEY_SET k422 = oneOf(OUTPUT_SAMPLING::k422);
// kOther is what outputKeyOf leaves for layouts that match none of the tested shapes, including
// subsampled two-component frames, and for a frame without components.
constexpr KEY_SET kOddSampling = oneOf(OUTPUT_SAMPLING::kOther);
constexpr KEY_SET kSubsampled = k420 | k422 | kOddSampling;

constexpr KEY_SET kC1 = oneOf(OUTPUT_CHANNELS::kOne);
constexpr KEY_SET kC2 = oneOf(OUTPUT_CHANNELS::kTwo);
constexpr KEY_SET kC3 = oneOf(OUTPUT_CHANNELS::kThree);
constexpr KEY_SET kC4 = oneOf(OUTPUT_CHANNELS::kFour);

constexpr KEY_SET kToRgb = oneOf(OUTPUT_COLOUR::kToRgb);
constexpr KEY_SET kToBgr = oneOf(OUTPUT_COLOUR::kToBgr);
constexpr KEY_SET kToCmyk = oneOf(OUTPUT_COLOUR::kToCmyk);
// The targets colourOf returns when conversion is on. Rows with this set close the converted
// groups: a converted key that no earlier row served is refused there rather than falling through
// to the rows that store samples unconverted.
constexpr KEY_SET kConverted = kToRgb | kToBgr | kToCmyk | oneOf(OUTPUT_COLOUR::kToOther);
constexpr KEY_SET kGrey = oneOf(OUTPUT_COLOUR::kGrey);
constexpr KEY_SET kRgb = oneOf(OUTPUT_COLOUR::kRgb);
constexpr KEY_SET kBgr = oneOf(OUTPUT_COLOUR::kBgr);
constexpr KEY_SET kCmyk = oneOf(OUTPUT_COLOUR::kCmyk);
constexpr KEY_SET kYcc = oneOf(OUTPUT_COLOUR::kYcc);
// Unconverted BGR is left out on purpose of the matching: a sequential 4:2:0 frame with three
// channels and kBgr skips the writeMcuThreeChannels420 row and ends at writeMcuUpsampled. kYcc
// needs no place here because subsampled kYcc keys are settled by the first rows of the table.
constexpr KEY_SET kNotBgr = kGrey | kRgb | kCmyk | oneOf(OUTPUT_COLOUR::kOther);  // samples as they are

constexpr KEY_SET kSm0 = oneOf(OUTPUT_SMOOTHING::kOff);
constexpr KEY_SET kSm1 = oneOf(OUTPUT_SMOOTHING::kOn);
constexpr KEY_SET kSmOther = oneOf(OUTPUT_SMOOTHING::kOther);

// The fast routines by the layout they read and the pixels they store (with
// the bytes of the generic reduced stores followed by the in-place conversion).
constexpr FAST_OUTPUT kNoFast{OUTPUT_PIXELS::kOther, nullptr, EIGHTH_CHROMA::kNone};
constexpr FAST_OUTPUT kFastGrey{OUTPUT_PIXELS::kGrey, writeEighthGrey, EIGHTH_CHROMA::kNone};
constexpr FAST_OUTPUT kFastGreyToThree{OUTPUT_PIXELS::kGreyToThree, writeEighthGreyToThree, EIGHTH_CHROMA::kNone};
// Grey pixels from a three-component frame. The pixel format is that of kFastGrey, but the 1/8
// routine differs with the layout, as a 4:2:2 MCU holds two luma blocks and a 4:2:0 MCU four,
// against one in 4:4:4.
constexpr FAST_OUTPUT kFastLuma422{OUTPUT_PIXELS::kGrey, writeEighthLuma422, EIGHTH_CHROMA::kNone};
constexpr FAST_OUTPUT kFastLuma420{OUTPUT_PIXELS::kGrey, writeEighthLuma420, EIGHTH_CHROMA::kNone};
constexpr FAST_OUTPUT kFastRgb444{OUTPUT_PIXELS::kRgb, writeEighthYcc444ToRgb, EIGHTH_CHROMA::kDc};
constexpr FAST_OUTPUT kFastBgr444{OUTPUT_PIXELS::kBgr, writeEighthYcc444ToBgr, EIGHTH_CHROMA::kDc};
constexpr FAST_OUTPUT kFastRgb422{OUTPUT_PIXELS::kRgb, writeEighthYcc422ToRgb, EIGHTH_CHROMA::kDc};
constexpr FAST_OUTPUT kFastBgr422{OUTPUT_PIXELS::kBgr, writeEighthYcc422ToBgr, EIGHTH_CHROMA::kDc};
// 4:2:0 at 1/8 too from the quantised blocks (reducedRoutines).
constexpr FAST_OUTPUT kFastRgb420{OUTPUT_PIXELS::kRgb, nullptr, EIGHTH_CHROMA::kNone};
constexpr FAST_OUTPUT kFastBgr420{OUTPUT_PIXELS::kBgr, nullptr, EIGHTH_CHROMA::kNone};
// The null routine means no 1/8 entry here; the pixel format still matters, because
// selectMcuOutputRoutine passes it to reducedRoutines.
constexpr FAST_OUTPUT kFastRgbx{OUTPUT_PIXELS::kRgbx, nullptr, EIGHTH_CHROMA::kNone};  // 1/2, 1/4 only

// A null routine marks a combination that cannot be written at full size. describeFrame turns it
// into an error status unless raw planes are in use. A refused row may still carry fast routines,
// as the kSmOther rows do.
constexpr MCU_ROUTINE kRefused = nullptr;
constexpr MCU_ROUTINE_CODE kGeneric = MCU_ROUTINE_CODE_GENERIC;

// One table row: six conditions that must all hold, then the result. The six columns share one
// type, so two sets swapped in a row still compile and simply match the wrong keys; keep the order
// given in the table's heading line.
struct OUTPUT_ROW {
  KEY_SET scans, components, sampling, channels, colour, smoothing;
  OUTPUT_ROUTINES routines;
};

// The one table: the first row whose every column holds the key's value gives
// the routine set. A specialised routine serves its layout with smoothing off;
// with smoothing on the generic routines serve it (or, for 3-byte pixels of
// 4:2:0 and 4:2:2, their fused form: same bytes, code 0), and any other
// smoothing setting is refused there. The code of the plain 3-channel layouts
// names the layout even where a generic routine serves it.
constexpr OUTPUT_ROW kOutputTable[] = {
    // scans, components, sampling, channels, colour, smoothing: {routine, code, fast routines}
    // Packed Y Cb Y Cr pixel pairs from 4:2:2.
    {kByComponent, kN3, k422, kC2, kYcc, kAny, {writeComponentToYcbycr, kGeneric, kNoFast}},
    {kWhole, kN3, k422, kC2, kYcc, kAny, {writeMcuYcbycr422, MCU_ROUTINE_CODE_YCBYCR_422_OUT, kNoFast}},
    // Other YCbCr pixels take the samples as they are: every component 1x1.
    {kAny, kAny, kSubsampled, kAny, kYcc, kAny, {kRefused, kGeneric, kNoFast}},
    // The scans of a multi-scan sequential image write component by component.
    {kByComponent, kAny, kAny, kC2, kYcc, kAny, {kRefused, kGeneric, kNoFast}},
    {kByComponent, kAny, kAny, kAny, kAny, kAny, {writeMcuUpsampled, kGeneric, kNoFast}},
    // Upsampled and converted.
    {kWhole, kN3, k420, kC3, kToRgb, kSm0, {writeMcuYccToRgb420, MCU_ROUTINE_CODE_RGB_420, kFastRgb420}},
    {kWhole, kN3, k420, kC3, kToRgb, kSm1, {writeMcuSmoothedYccToRgb420, kGeneric, kFastRgb420}},
    {kWhole, kN3, k420, kC3, kToRgb, kSmOther, {kRefused, kGeneric, kFastRgb420}},
    {kWhole, kN3, k420, kC3, kToBgr, kSm0, {writeMcuYccToBgr420, MCU_ROUTINE_CODE_BGR_420, kFastBgr420}},
    {kWhole, kN3, k420, kC3, kToBgr, kSm1, {writeMcuSmoothedYccToBgr420, kGeneric, kFastBgr420}},
    {kWhole, kN3, k420, kC3, kToBgr, kSmOther, {kRefused, kGeneric, kFastBgr420}},
    {kWhole, kN3, k422, kC3, kToRgb, kSm0, {writeMcuYccToRgb422, MCU_ROUTINE_CODE_RGB_422, kFastRgb422}},
    {kWhole, kN3, k422, kC3, kToRgb, kSm1, {writeMcuSmoothedYccToRgb422, kGeneric, kFastRgb422}},
    {kWhole, kN3, k422, kC3, kToRgb, kSmOther, {kRefused, kGeneric, kFastRgb422}},
    {kWhole, kN3, k422, kC3, kToBgr, kSm0, {writeMcuYccToBgr422, MCU_ROUTINE_CODE_BGR_422, kFastBgr422}},
    {kWhole, kN3, k422, kC3, kToBgr, kSm1, {writeMcuSmoothedYccToBgr422, kGeneric, kFastBgr422}},
    {kWhole, kN3, k422, kC3, kToBgr, kSmOther, {kRefused, kGeneric, kFastBgr422}},
    {kWhole, kN3, k420, kC4, kToCmyk, kSm0, {writeMcuYccToRgba420, MCU_ROUTINE_CODE_RGBA_420, kFastRgbx}},
    {kWhole, kN3, k422, kC4, kToCmyk, kSm0, {writeMcuYccToRgba422, MCU_ROUTINE_CODE_RGBA_422, kFastRgbx}},
    {kWhole, kN3, k420 | k422, kC4, kToCmyk, kSm1, {writeMcuUpsampledConverted, kGeneric, kFastRgbx}},
    {kWhole, kN3, k420 | k422, kC4, kToCmyk, kSmOther, {kRefused, kGeneric, kFastRgbx}},
    {kWhole, kN4, k420, kC4, kToCmyk, kSm0, {writeMcuYcckToCmyk420, MCU_ROUTINE_CODE_CMYK_420, kNoFast}},
    {kWhole, kN4, k422, kC4, kToCmyk, kSm0, {writeMcuYcckToCmyk422, MCU_ROUTINE_CODE_CMYK_422, kNoFast}},
    {kWhole, kN4, k420 | k422, kC4, kToCmyk, kSm1, {writeMcuUpsampledConverted, kGeneric, kNoFast}},
    {kWhole, kN4, k420 | k422, kC4, kToCmyk, kSmOther, {kRefused, kGeneric, kNoFast}},
    {kWhole, kN3, kOddSampling, kC3, kToRgb | kToBgr, kAny, {writeMcuUpsampledConverted, kGeneric, kNoFast}},
    {kWhole, kN3 | kN4, kOddSampling, kC4, kToCmyk, kAny, {writeMcuUpsampledConverted, kGeneric, kNoFast}},
    {kAny, kAny, kSubsampled, kAny, kConverted, kAny, {kRefused, kGeneric, kNoFast}},
    // Upsampled, the samples as they are.
    {kWhole, kN3, k420, kC3, kNotBgr, kSm0, {writeMcuThreeChannels420, MCU_ROUTINE_CODE_PLAIN3_420, kNoFast}},
    {kSeq, kN3, k420, kC3, kNotBgr, kSm1, {writeMcuUpsampled, MCU_ROUTINE_CODE_PLAIN3_420, kNoFast}},
    {kProg, kN3, k420, kC3, kNotBgr, kSm1, {writeMcuUpsampledFromFrame, MCU_ROUTINE_CODE_PLAIN3_420, kNoFast}},
    {kWhole, kN3, k420, kC3, kNotBgr, kSmOther, {kRefused, MCU_ROUTINE_CODE_PLAIN3_420, kNoFast}},
    {kWhole, kN3, k422, kC3, kNotBgr, kSm0, {writeMcuThreeChannels422, MCU_ROUTINE_CODE_PLAIN3_422, kNoFast}},
    {kSeq, kN3, k422, kC3, kNotBgr, kSm1, {writeMcuUpsampled, MCU_ROUTINE_CODE_PLAIN3_422, kNoFast}},
    {kProg, kN3, k422, kC3, kNotBgr, kSm1, {writeMcuUpsampledFromFrame, MCU_ROUTINE_CODE_PLAIN3_422, kNoFast}},
    {kWhole, kN3, k422, kC3, kNotBgr, kSmOther, {kRefused, MCU_ROUTINE_CODE_PLAIN3_422, kNoFast}},
    {kSeq, kN3, k420, kC1, kGrey, kAny, {writeMcuUpsampled, kGeneric, kFastLuma420}},
    {kProg, kN3, k420, kC1, kGrey, kAny, {writeMcuUpsampledFromFrame, kGeneric, kFastLuma420}},
    {kSeq, kN3, k422, kC1, kGrey, kAny, {writeMcuUpsampled, kGeneric, kFastLuma422}},
    {kProg, kN3, k422, kC1, kGrey, kAny, {writeMcuUpsampledFromFrame, kGeneric, kFastLuma422}},
    {kSeq, kN3, kSubsampled, kC1 | kC3 | kC4, kAny, kAny, {writeMcuUpsampled, kGeneric, kNoFast}},
    {kProg, kN3, kSubsampled, kC1 | kC3 | kC4, kAny, kAny, {writeMcuUpsampledFromFrame, kGeneric, kNoFast}},
    {kSeq, kN4, kSubsampled, kC3 | kC4, kAny, kAny, {writeMcuUpsampled, kGeneric, kNoFast}},
    {kProg, kN4, kSubsampled, kC3 | kC4, kAny, kAny, {writeMcuUpsampledFromFrame, kGeneric, kNoFast}},
    {kAny, kAny, kSubsampled, kAny, kAny, kAny, {kRefused, kGeneric, kNoFast}},
    // Every component 1x1, converted.
    {kWhole, kN3, k444, kC3, kToRgb, kAny, {writeMcuYccToRgb444, MCU_ROUTINE_CODE_RGB_444, kFastRgb444}},
    {kWhole, kN3, k444, kC3, kToBgr, kAny, {writeMcuYccToBgr444, MCU_ROUTINE_CODE_BGR_444, kFastBgr444}},
    {kWhole, kN3, k444, kC4, kToCmyk, kAny, {writeMcuYccToRgba444, MCU_ROUTINE_CODE_RGBA_444, kFastRgbx}},
    {kWhole, kN4, k444, kC4, kToCmyk, kAny, {writeMcuYcckToCmyk444, MCU_ROUTINE_CODE_CMYK_444, kNoFast}},
    {kAny, kAny, kAny, kAny, kConverted, kAny, {kRefused, kGeneric, kNoFast}},
    // Every component 1x1, the samples as they are.
    {kAny, kN1, kAny, kC1, kGrey, kAny, {writeMcuGray, kGeneric, kFastGrey}},
    {kAny, kN1, kAny, kC1, kAny, kAny, {writeMcuGray, kGeneric, kNoFast}},
    {kAny, kGreyImage, kAny, kC3, kRgb | kBgr, kAny, {writeMcuGrayToThree, kGeneric, kFastGreyToThree}},
    {kAny, kN1 | kN2, kAny, kAny, kAny, kAny, {writeMcuGeneric, kGeneric, kNoFast}},
    {kAny, kN3, kAny, kC1, kGrey, kAny, {writeMcuGeneric, kGeneric, kFastGrey}},
    {kAny, kN3, kAny, kC1, kAny, kAny, {writeMcuGeneric, kGeneric, kNoFast}},
    {kAny, kN3, kAny, kC3, kBgr, kAny, {writeMcuGeneric, kGeneric, kNoFast}},
    {kAny, kN3, kAny, kC3, kAny, kAny, {writeMcuThreeChannels444, MCU_ROUTINE_CODE_PLAIN3_444, kNoFast}},
    {kAny, kN3, kAny, kC4, kCmyk, kAny, {writeMcuThreeChannelsAlpha444, MCU_ROUTINE_CODE_PLAIN3_ALPHA_444, kNoFast}},
    {kAny, kN3, kAny, kC4, kAny, kAny, {writeMcuGeneric, kGeneric, kNoFast}},
    {kAny, kN4, kAny, kC3, kAny, kAny, {writeMcuGeneric, kGeneric, kNoFast}},
    {kAny, kN4, kAny, kC4, kAny, kAny, {writeMcuFourChannels444, MCU_ROUTINE_CODE_PLAIN4_444, kNoFast}},
    {kAny, kAny, kAny, kAny, kAny, kAny, {kRefused, kGeneric, kNoFast}},
};

// Tests the bit that oneOf set for the value. Values 16 to 31 read as absent since the set has
// sixteen bits; the shift is undefined from 32 on, so callers must keep to small enumerator
// values.
constexpr bool holds(KEY_SET set, auto value) {
  return ((static_cast<uint32_t>(set) >> static_cast<uint32_t>(value)) & 1u) != 0;
}

// The rows that hold each value of each key field, a bit per row, found at
// compile time: a key's row is the lowest row all six of its sets share, so a
// lookup takes six loads rather than a walk down the table.
using ROW_SET = uint64_t;
// Row i is bit i of a 64-bit ROW_SET. The table has 63 rows, so one more fits; beyond that ROW_SET
// needs a wider type and the lookup a matching bit count.
static_assert(std::size(kOutputTable) <= 64, "a bit per row");
// The last row must accept everything because outputRoutines does not test for an empty match.
// Without it the AND could be 0, std::countr_zero would return 64, and the table would be read
// past its end.
constexpr bool lastRowHoldsEveryKey() {
  const OUTPUT_ROW& row = kOutputTable[std::size(kOutputTable) - 1];
  return row.scans == kAny && row.components == kAny && row.sampling == kAny && row.channels == kAny &&
         row.colour == kAny && row.smoothing == kAny;
}
static_assert(lastRowHoldsEveryKey(), "every key has a row");

// Each count is the enumerator taken as the highest of its field, plus one. These sizes bound the
// mask arrays that outputRoutines indexes unchecked, so an enumerator numbered above the one used
// here would read outside its array; update the count along with the enumeration.
constexpr int32_t kScansCount = static_cast<int32_t>(OUTPUT_SCANS::kProgressive) + 1;
constexpr int32_t kComponentsCount = static_cast<int32_t>(OUTPUT_COMPONENTS::kOther) + 1;
constexpr int32_t kSamplingCount = static_cast<int32_t>(OUTPUT_SAMPLING::kOther) + 1;
constexpr int32_t kChannelsCount = static_cast<int32_t>(OUTPUT_CHANNELS::kOther) + 1;
constexpr int32_t kColourCount = static_cast<int32_t>(OUTPUT_COLOUR::kOther) + 1;
constexpr int32_t kSmoothingCount = static_cast<int32_t>(OUTPUT_SMOOTHING::kOther) + 1;

// The table turned on its side: bit i of scans[v] is set when row i accepts value v in its scans
// column, and likewise for the other fields. Intersecting one mask from each field leaves exactly
// the rows that accept the whole key.
struct ROWS_BY_VALUE {
  ROW_SET scans[kScansCount];
  ROW_SET components[kComponentsCount];
  ROW_SET sampling[kSamplingCount];
  ROW_SET channels[kChannelsCount];
  ROW_SET colour[kColourCount];
  ROW_SET smoothing[kSmoothingCount];
};

// Spreads one column of one row over the field's masks. The array size is deduced, so the bits of
// kAny above the field's last value are ignored.
template <size_t kCount>
constexpr void addRow(ROW_SET (&sets)[kCount], KEY_SET column, ROW_SET bit) {
  for (size_t v = 0; v < kCount; ++v) {
    if (holds(column, v)) sets[v] |= bit;
  }
}

// Starts from empty masks and adds the rows in table order. Earlier rows get lower bits, which is
// what lets the lowest common bit stand for the first matching row; numbering the rows any other
// way would change which one wins where several match.
constexpr ROWS_BY_VALUE rowsByValue() {
  ROWS_BY_VALUE r{};
  for (size_t i = 0; i < std::size(kOutputTable); ++i) {
    const OUTPUT_ROW& row = kOutputTable[i];
    // The one must be 64 bits wide before the shift, or rows from 32 on would have no valid bit.
    const ROW_SET bit = ROW_SET{1} << i;
    addRow(r.scans, row.scans, bit);
    addRow(r.components, row.components, bit);
    addRow(r.sampling, row.sampling, bit);
    addRow(r.channels, row.channels, bit);
    addRow(r.colour, row.colour, bit);
    addRow(r.smoothing, row.smoothing, bit);
  }
  return r;
}
// Being constexpr, the masks are computed by the compiler from the table itself, so an edited row
// needs no second change here and no start-up code runs.
constexpr ROWS_BY_VALUE kRowsByValue = rowsByValue();

template <typename E>
constexpr size_t at(E value) {
  return static_cast<size_t>(value);
}

// Splits one-component frames by colour, because only a grey one may use the grey-to-three row and
// the fast reduced routines. Counts outside 1 to 4 become kOther, which is matched by kAny columns
// alone.
OUTPUT_COMPONENTS componentsOf(int32_t n, int32_t frameColour) {
  switch (n) {
    case 1: return frameColour == RMX_COLOR_GRAY ? OUTPUT_COMPONENTS::kGrey : OUTPUT_COMPONENTS::kOne;
    case 2: return OUTPUT_COMPONENTS::kTwo;
    case 3: return OUTPUT_COMPONENTS::kThree;
    case 4: return OUTPUT_COMPONENTS::kFour;
    default: return OUTPUT_COMPONENTS::kOther;
  }
}

// Counts outside 1 to 4 become kOther, which again only kAny columns accept. Five channels from an
// interleaved 4:4:4 frame of three components therefore run down to the last row and are refused.
OUTPUT_CHANNELS channelsOf(int32_t channels) {
  switch (channels) {
    case 1: return OUTPUT_CHANNELS::kOne;
    case 2: return OUTPUT_CHANNELS::kTwo;
    case 3: return OUTPUT_CHANNELS::kThree;
    case 4: return OUTPUT_CHANNELS::kFour;
    default: return OUTPUT_CHANNELS::kOther;
  }
}

// The same pixel colour gives different values with and without conversion: RGB is kToRgb from a
// YCbCr frame but kRgb when the frame already holds RGB. That keeps converting routines and plain
// copies in separate rows. Grey and YCbCr ignore the flag, in step with convertsColour, which is
// false for both.
OUTPUT_COLOUR colourOf(int32_t pixelColour, bool conversion) {
  switch (pixelColour) {
    case RMX_COLOR_GRAY: return OUTPUT_COLOUR::kGrey;  // never converted
    case RMX_COLOR_YCBCR: return OUTPUT_COLOUR::kYcc;  // never converted
    case RMX_COLOR_RGB: return conversion ? OUTPUT_COLOUR::kToRgb : OUTPUT_COLOUR::kRgb;
    case RMX_COLOR_BGR: return conversion ? OUTPUT_COLOUR::kToBgr : OUTPUT_COLOUR::kBgr;
    case RMX_COLOR_CMYK: return conversion ? OUTPUT_COLOUR::kToCmyk : OUTPUT_COLOUR::kCmyk;
    default: return conversion ? OUTPUT_COLOUR::kToOther : OUTPUT_COLOUR::kOther;
  }
}

// Whether the pixels are converted from the frame's colour model.
bool convertsColour(const JPEG_PROPERTIES* p) {
  const int32_t jc = p->jpeg_color;
  const int32_t pc = p->pixel_color;
  // Conversion needs a frame colour outside the first four and a pixel colour other than YCbCr or
  // grey. YCbCr to BGR gives true and YCbCr to grey gives false. An RGB frame written as BGR gives
  // false as well, so its key has kBgr rather than kToBgr.
  return !(jc == RMX_COLOR_RGB || jc == RMX_COLOR_GRAY || jc == RMX_COLOR_CMYK || jc == RMX_COLOR_OTHER ||
           pc == RMX_COLOR_YCBCR || pc == RMX_COLOR_GRAY);
}

// The layout the fast reduced routines read.
MCU_SAMPLING samplingOf(const OUTPUT_KEY& key) {
  // kOther falls to k444 too. The rows a kOther key can match all carry kNoFast, so this default
  // does not pair an odd layout with a named fast pixel format.
  switch (key.sampling) {
    case OUTPUT_SAMPLING::k420: return MCU_SAMPLING::k420;
    case OUTPUT_SAMPLING::k422: return MCU_SAMPLING::k422;
    default: return MCU_SAMPLING::k444;
  }
}

// outputKey with the frame's sampling shape worked out by the caller, who
// needs it too; null when the frame has no components.
OUTPUT_KEY outputKeyOf(const JPEG_PROPERTIES* p, const SAMPLING_SHAPE* shapeOrNull) {
  const FRAME_HEADER& f = p->frame;
  const int32_t n = f.component_count;
  OUTPUT_KEY key{};
  // Progressive is tested first, so a progressive image counts as kProgressive even when
  // non_interleaved_scan is 1. Its MCUs then use the rows for whole MCUs, not the
  // component-by-component ones.
  key.scans = p->progressive_scan_count != 0 ? OUTPUT_SCANS::kProgressive
              : p->non_interleaved_scan == 1  ? OUTPUT_SCANS::kComponentScans
                                              : OUTPUT_SCANS::kInterleaved;
  key.components = shapeOrNull != nullptr ? componentsOf(n, p->jpeg_color) : OUTPUT_COMPONENTS::kOther;
  // Stays kOther unless a shape below matches, which leads interleaved and progressive frames to
  // the odd-sampling or refused rows.
  key.sampling = OUTPUT_SAMPLING::kOther;
  if (shapeOrNull != nullptr) {
    const SAMPLING_SHAPE& shape = *shapeOrNull;
    const bool four = n == 4;
    // Three- and four-component frames have separate shape flags but share the key values k420 and
    // k422; the components column keeps them apart, so both fields are needed to choose a routine.
    if (shape.all_one) key.sampling = OUTPUT_SAMPLING::k444;
    else if (n == 3 && shape.s420) key.sampling = OUTPUT_SAMPLING::k420;
    else if (n == 3 && shape.s422) key.sampling = OUTPUT_SAMPLING::k422;
    else if (four && shape.s4204) key.sampling = OUTPUT_SAMPLING::k420;
    else if (four && shape.s4224) key.sampling = OUTPUT_SAMPLING::k422;
  }
  // Not a column of the table. selectMcuOutputRoutine reads it to keep the fast YCbCr routines
  // away from three-component frames of another colour model.
  key.ycc_frame = p->jpeg_color == RMX_COLOR_YCBCR;
  key.channels = channelsOf(p->pixel_channels);
  // Takes the stored flag instead of calling convertsColour, so the flag must match the current
  // jpeg_color and pixel_color when a key is built.
  key.colour = colourOf(p->pixel_color, p->color_conversion != 0);
  // Values other than 0 and 1 become kOther instead of counting as on. The 4:2:0 and 4:2:2 rows
  // that depend on smoothing refuse it, while the 4:4:4 rows take kAny and are not affected.
  key.smoothing = p->smooth_upsampling == 0   ? OUTPUT_SMOOTHING::kOff
                  : p->smooth_upsampling == 1 ? OUTPUT_SMOOTHING::kOn
                                              : OUTPUT_SMOOTHING::kOther;
  return key;
}

}  // namespace

// A frame without components must not reach classifySampling, so the null shape is passed on and
// both components and sampling become kOther.
OUTPUT_KEY outputKey(const JPEG_PROPERTIES* p) {
  if (p->frame.components == nullptr) return outputKeyOf(p, nullptr);
  const SAMPLING_SHAPE shape = classifySampling(p->frame);
  return outputKeyOf(p, &shape);
}

// Finds the first row that accepts the key. For an interleaved three-component 4:2:0 frame
// converted to three-channel RGB with smoothing on, row 5 drops out because it wants smoothing
// off; row 6, the refusing converted row and the last row remain. The lowest bit is 6, which gives
// writeMcuSmoothedYccToRgb420. The reference points into the constant table, so it stays valid for
// the whole run.
const OUTPUT_ROUTINES& outputRoutines(const OUTPUT_KEY& k) {
  const ROWS_BY_VALUE& r = kRowsByValue;
  const ROW_SET rows = r.scans[at(k.scans)] & r.components[at(k.components)] & r.sampling[at(k.sampling)] &
                       r.channels[at(k.channels)] & r.colour[at(k.colour)] & r.smoothing[at(k.smoothing)];
  return kOutputTable[std::countr_zero(rows)].routines;
}

// Fills in what follows from the header: the conversion and resampling flags, largest sampling
// factors, MCU size and MCU counts. Returns 0 when the frame can be output, RMX_STATUS_ERROR_COMP
// for an unusable component list, and RMX_STATUS_INVALID_JPEG_PROPERTIES when the table has no
// routine. On that last error the derived fields have already been written.
int32_t describeFrame(JPEG_PROPERTIES* p) {
  FRAME_HEADER& f = p->frame;
  const int32_t n = f.component_count;
  // Has to come before the key is built at the end, since outputKeyOf reads it. It is set even
  // when the component check below fails.
  p->color_conversion = convertsColour(p) ? 1 : 0;
  // Checked before frameGrid and classifySampling, which both work from the component list.
  if (n < 1 || n > 255 || f.components == nullptr) return RMX_STATUS_ERROR_COMP;

  // Largest factors and whether some component needs resampling.
  const FRAME_GRID grid = frameGrid(f);
  f.max_h_sampling = grid.max_h;
  f.max_v_sampling = grid.max_v;
  const SAMPLING_SHAPE shape = classifySampling(f);
  // YCbCr pixels take the samples as they are stored, so a 4:2:0 frame read as YCbCr leaves this
  // 0, while the same frame read as RGB sets it to 1.
  p->resampling = (!shape.all_one && p->pixel_color != RMX_COLOR_YCBCR) ? 1 : 0;

  // MCU size and counts; the counts always follow the largest factors.
  const bool nonInterleaved = p->non_interleaved_scan == 1;
  // In a non-interleaved scan the MCU is a single 8x8 block whatever the sampling. With largest
  // factors 2 and 2 an interleaved MCU is 16x16 pixels, a non-interleaved one 8x8.
  f.mcu_width = nonInterleaved ? 8 : 8 * grid.max_h;
  f.mcu_height = nonInterleaved ? 8 : 8 * grid.max_v;
  f.mcus_per_row = grid.mcus_per_row;
  p->mcus_per_row = grid.mcus_per_row;
  p->mcu_rows = grid.mcu_rows;
  f.mcu_count = grid.mcus_per_row * grid.mcu_rows;

  // Raw planes replace the pixels; pixels need a routine that delivers them correctly.
  if (p->raw_planes != nullptr) return 0;
  // Looks only for a full-size routine; the scale of a later read plays no part here. The shape
  // classified above is reused rather than worked out again.
  return outputRoutines(outputKeyOf(p, &shape)).routine != nullptr ? 0 : RMX_STATUS_INVALID_JPEG_PROPERTIES;
}

// Chooses the outputs for one read: the full-size routine and its code from the table, and for
// frames that qualify the fast set and the reduced routine at this scale. The routine may come
// back null, so the caller has to check it before use.
READ_OUTPUT selectMcuOutputRoutine(JPEG_PROPERTIES* p, int32_t scale) {
  // These defaults are the complete answer when raw planes are in use or there is no workspace: no
  // routine, the generic code and no fast output.
  READ_OUTPUT out{nullptr, MCU_ROUTINE_CODE_GENERIC, kNoFast, REDUCED_OUTPUT{nullptr, nullptr}};
  CODER_WORKSPACE* workspace = p->stream.workspace;
  if (p->raw_planes == nullptr && workspace != nullptr) {
    const OUTPUT_KEY key = outputKey(p);
    const OUTPUT_ROUTINES& routines = outputRoutines(key);
    out.routine = routines.routine;
    out.code = routines.code;
    // The fast routines convert from grey (one component) or YCbCr (three).
    const bool fast = key.components == OUTPUT_COMPONENTS::kGrey ||
                      (key.components == OUTPUT_COMPONENTS::kThree && key.ycc_frame);
    if (fast) {
      // The fast set is taken even when the full-size routine is null, so a row such as 4:2:0 to
      // RGB with an unlisted smoothing value can still offer reduced output.
      out.fast = routines.fast;
      // The component count is 1 or 3 here, as the test above admits no other frames. A
      // three-component frame read as grey still passes 3, because the routine has to step over
      // the chroma blocks in each MCU.
      out.reduced = reducedRoutines(samplingOf(key), key.components == OUTPUT_COMPONENTS::kGrey ? 1 : 3,
                                    routines.fast.pixels, scale);
    }
  }
  // No routine for this read: the slot is cleared rather than keeping one chosen for another image.
  if (workspace != nullptr) workspace->decoder_mcu_routine = out.routine;
  // Stored on every path, so a raw read resets the code to the generic one instead of leaving that
  // of an earlier read.
  p->mcu_routine_code = out.code;
  return out;
}
