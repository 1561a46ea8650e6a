// One record reused by many calls behaves as a fresh record: whatever calls came
// before (files left open, failed or stopped reads and writes, regions, other
// layouts, images coded otherwise), a call gives the statuses, pixels, JPEG
// bytes and public fields it gives on a record just initialised, and a
// continuation (a parameters read and the image read after it, a stopped call
// run to its end, a tables read and the abbreviated read after it) gives what
// the same continuation gives there.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "support/jpeg_builder.h"
#include "support/noise_bytes.h"
#include "support/reused_record.h"
#include "support/rmx_encode.h"
#include "support/rmx_record.h"

using jpegbuild::BUILDER;
using jpegbuild::FLAT_IMAGE;
using rmxtest::INTERRUPT;
using rmxtest::OPERATION;
using rmxtest::OUTCOME;
using rmxtest::READ_SOURCE;
using R = rmxtest::READ_CALL;
using W = rmxtest::WRITE_CALL;

namespace {

// These values index the list that sources() builds, so their order must match the order of its
// add calls. kTruncated is 8, for instance, and "truncated" is the ninth source added. A source
// inserted in one place only would shift every later operation onto the wrong stream.
enum SOURCE_INDEX : size_t {
  kGrey, k420, k444, k422, kOneScanEach, kRestart, kCmyk, kThumbnail, kTruncated, kProgressive,
  kTablesOnly, kAbbreviated, kGarbage, kNoSoi, kNoise420, kNoiseRestart, kNoiseProgressive,
};

// Pixels for the writes, and for the sources our own encoder makes.
enum IMAGE_INDEX : size_t { kColourImage, kGreyImage, kCmykImage, kWideImage };

// The order must match IMAGE_INDEX. Each buffer holds width * height * channels bytes without row
// padding, so the first is 40 * 24 * 3 = 2880 bytes. 33x17 is no multiple of 8 either way, so its
// last blocks in each row and column are only partly covered by pixels.
std::vector<rmxtest::WRITE_IMAGE> images() {
  return {
      {rmxtest::noiseBytes(40 * 24 * 3, 21), 40, 24, 3, RMX_COLOR_RGB},
      {rmxtest::noiseBytes(33 * 17, 22), 33, 17, 1, RMX_COLOR_GRAY},
      {rmxtest::noiseBytes(16 * 16 * 4, 23), 16, 16, 4, RMX_COLOR_CMYK},
      {rmxtest::noiseBytes(64 * 48 * 3, 24), 64, 48, 3, RMX_COLOR_BGR},
  };
}

// A stream our encoder writes from one of the images: every MCU differs.
std::vector<uint8_t> written(const rmxtest::WRITE_IMAGE& image, int32_t subsampling, int32_t restart,
                             int32_t progressive) {
  // Fields not assigned here keep the defaults of WRITE_REQUEST.
  rmxtest::WRITE_REQUEST w;
  w.pixels = image.pixels;
  w.pixel_width = image.width;
  w.pixel_height = image.height;
  w.pixel_color = image.color;
  w.jpeg_subsampling = subsampling;
  w.restart_interval = restart;
  w.progressive_scan_count = progressive;
  const rmxtest::WRITE_RESULT result = rmxtest::writeJpeg(w);
  // A function that returns a value cannot use the ASSERT macros, so a failed write is recorded
  // here and whatever bytes it left still go to the caller.
  EXPECT_EQ(result.status, 0);
  return result.jpeg;
}

// Only the first component takes the sampling factors; the other two stay at 1x1. So (2, 2) gives
// 4:2:0, (2, 1) gives 4:2:2 and (1, 1) gives 4:4:4. levels holds one entry for each of the three
// components.
std::vector<uint8_t> colourImage(uint16_t width, uint16_t height, uint8_t h, uint8_t v,
                                 std::vector<int32_t> levels) {
  FLAT_IMAGE image;
  image.width = width;
  image.height = height;
  image.components = {{1, h, v, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}};
  image.levels = std::move(levels);
  return jpegbuild::flatImage(image);
}

std::vector<READ_SOURCE> sources() {
  FLAT_IMAGE grey;
  grey.width = 40;
  grey.height = 24;
  grey.levels = {30};

  FLAT_IMAGE oneScanEach;
  oneScanEach.width = 40;
  oneScanEach.height = 24;
  oneScanEach.components = {{1, 2, 2, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}};
  oneScanEach.levels = {15, 30, -25};
  oneScanEach.one_scan_per_component = true;

  // The copy keeps the size and the 2x2 sampling but must clear the separate scans, so that
  // restart markers are tried in one interleaved scan. With MCUs of 16x16 pixels, 40x24 takes 3 x
  // 2 = 6 of them.
  FLAT_IMAGE restart = oneScanEach;
  restart.one_scan_per_component = false;
  restart.levels = {-40, 10, 20};
  restart.restart = 1;

  // The size is left at the FLAT_IMAGE default, which has to agree with the 16x16 buffer of the
  // CMYK operation. The thumbnail source below relies on the same default.
  FLAT_IMAGE cmyk;
  cmyk.components = {{1, 1, 1, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}, {4, 1, 1, 0}};
  cmyk.levels = {10, 20, 30, 40};
  // APP14 "Adobe", version 100, flags 0, 0, transform 0 (no colour transform).
  BUILDER adobe;
  adobe.segment(0xEE, {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 0});
  cmyk.extra = adobe.data();

  FLAT_IMAGE thumbnail;
  thumbnail.components = {{1, 2, 2, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}};
  thumbnail.levels = {-5, 12, 7};
  // JFIF 1.02 with a 2x2 thumbnail of R,G,B pixels.
  BUILDER jfif;
  // The last two bytes of this row are the thumbnail's width and height, so 2 * 2 * 3 = 12 pixel
  // bytes have to follow. The thumbnail reads in operations() ask for the same 2x2 size.
  jfif.segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 2, 0, 0, 1, 0, 1, 2, 2,
                      255, 0, 0, 0, 255, 0, 0, 0, 255, 90, 90, 90});
  thumbnail.extra = jfif.data();

  std::vector<uint8_t> truncated = colourImage(40, 24, 2, 2, {20, -30, 40});
  // Six bytes are more than the two of an EOI marker, so the cut reaches the coded data too. The
  // reads of this source are expected to end in a data error from memory and a file error from a
  // file.
  truncated.resize(truncated.size() - 6);

  BUILDER progressive;
  // A DC scan (differences 96, 0, -40, 0 with the Annex K luminance codes), then
  // one AC scan of end-of-blocks.
  progressive.soi().dqt(0).dhtStandard(0).sof(0xC2, 8, 16, 16, {{1, 1, 1, 0}}).sos({{1, 0, 0}}, 0, 0, 0);
  // 16x16 grey is four blocks. 96 needs 7 bits: code 11110, then 1100000. -40 needs 6 bits: code
  // 1110, then -40 + 63 = 23, which is 010111. Each 00 is a zero difference. The DC values
  // therefore run 96, 96, 56, 56.
  progressive.entropyBits("11110 1100000  00  1110 010111  00");
  // 1010 is the end-of-block code, given once for each of the four blocks, so coefficients 1 to 63
  // stay zero.
  progressive.sos({{1, 0, 0}}, 1, 63, 0).entropyBits("1010 1010 1010 1010").eoi();

  // This stream has tables but no frame, and the next has a frame and a scan but no tables. The
  // second can be decoded only with tables the record kept from an earlier call, which is why
  // operations() reads the two in sequence on one record.
  BUILDER tables;
  tables.soi().dqt(0).dhtStandard(0).eoi();
  BUILDER abbreviated;
  // The DC differences are those of the progressive stream above, here coded as a baseline frame.
  abbreviated.soi().sof(0xC0, 8, 16, 16, {{1, 1, 1, 0}}).sos({{1, 0, 0}}).dcBlocks({96, 0, -40, 0}).eoi();

  constexpr int32_t kGreyColour = RMX_COLOR_GRAY;
  std::vector<READ_SOURCE> list;
  // The position in the list is the source's index, so calls to add must follow SOURCE_INDEX. The
  // defaults describe a three-component YCbCr stream; grey and CMYK sources have to pass their own
  // channels and colour.
  auto add = [&](const char* name, std::vector<uint8_t> jpeg, int32_t channels = 3,
                 int32_t colour = RMX_COLOR_YCBCR) {
    READ_SOURCE source;
    source.name = name;
    source.jpeg = std::move(jpeg);
    source.jpeg_channels = channels;
    source.jpeg_color = colour;
    list.push_back(std::move(source));
  };
  add("grey", jpegbuild::flatImage(grey), 1, kGreyColour);
  add("4:2:0", colourImage(40, 24, 2, 2, {20, -30, 40}));
  add("4:4:4", colourImage(24, 16, 1, 1, {-10, 25, -35}));
  add("4:2:2", colourImage(24, 16, 2, 1, {5, 10, -20}));
  add("one scan per component", jpegbuild::flatImage(oneScanEach));
  add("restart markers", jpegbuild::flatImage(restart));
  add("Adobe CMYK", jpegbuild::flatImage(cmyk), 4, RMX_COLOR_CMYK);
  add("JFIF thumbnail", jpegbuild::flatImage(thumbnail));
  add("truncated", truncated);
  add("progressive", progressive.data(), 1, kGreyColour);
  add("tables only", tables.data(), 1, kGreyColour);
  add("abbreviated", abbreviated.data(), 1, kGreyColour);
  // A run of 0x5A holds no 0xFF byte, so no marker can be found anywhere in it.
  add("garbage", std::vector<uint8_t>(300, 0x5A));
  // The stream's first segment comes without SOI before it (the reader takes it
  // so): nothing an earlier image set, such as its restart interval, may apply.
  std::vector<uint8_t> noSoi = colourImage(40, 24, 2, 2, {35, -20, 10});
  // The SOI marker is two bytes long, so the stream now begins with its first segment.
  noSoi.erase(noSoi.begin(), noSoi.begin() + 2);
  add("no SOI", noSoi);
  const std::vector<rmxtest::WRITE_IMAGE> pixels = images();
  add("4:2:0 noise", written(pixels[kWideImage], RMX_SUBSAMPLING_420, 0, 0));
  // At 4:2:2 an MCU covers 16x8 pixels, so 64x48 has 4 * 6 = 24 MCUs. An interval of 3 splits them
  // into 8 runs with 7 restart markers between them.
  add("4:2:2 noise with restart markers", written(pixels[kWideImage], RMX_SUBSAMPLING_422, 3, 0));
  add("progressive noise", written(pixels[kColourImage], RMX_SUBSAMPLING_420, 0, 1));
  return rmxtest::makeReadSources(std::move(list));
}

// An entry holds a name, a source index, the status its last call must give, and the calls, which
// run in order on one record. Writes name their image in the call, so their source index is just
// 0. A negative height asks for a bottom-up image. In a read call, -1 after the interrupt kind
// keeps the entry's source, while kAbbreviated there switches that one call to another stream.
std::vector<OPERATION> operations() {
  constexpr int32_t kImage = RMX_MODE_READ_IMAGE_BUFFER;
  constexpr int32_t kImageFile = RMX_MODE_READ_IMAGE_FILE;
  constexpr int32_t kBgr = RMX_COLOR_BGR;
  // An operation whose last call reads a region expects this status instead of 0. "two regions,
  // then the image" expects 0, because only the last call's status is compared.
  constexpr int32_t kRoi = RMX_STATUS_ROI_SUCCESS;
  // A region is left, top, right, bottom, with right and bottom exclusive: {8, 8, 32, 24} is 24x16
  // pixels. For a reduced read it counts in reduced pixels: {10, 4, 22, 16} is 12x12 within the
  // 32x24 half-size image. Reduced sizes follow from the source, so 1/8 of 40x24 is 5x3.
  return {
      {"grey into grey", kGrey, 0, {R{kImage, 40, 24, 1, RMX_COLOR_GRAY}}},
      {"grey into BGR from a file", kGrey, 0, {R{kImageFile, 40, 24, 3, kBgr}}},
      {"grey into grey, bottom-up", kGrey, 0, {R{kImage, 40, -24, 1, RMX_COLOR_GRAY}}},
      {"4:2:0 into BGR", k420, 0, {R{kImage, 40, 24, 3, kBgr}}},
      {"4:2:0 into RGB from a file", k420, 0, {R{kImageFile, 40, 24, 3, RMX_COLOR_RGB}}},
      {"4:2:0 into 4-byte pixels", k420, 0, {R{kImage, 40, 24, 4, RMX_COLOR_CMYK}}},
      {"4:2:0 into BGR, bottom-up, narrower buffer", k420, 0, {R{kImage, 33, -20, 3, kBgr}}},
      {"4:4:4 into BGR", k444, 0, {R{kImage, 24, 16, 3, kBgr}}},
      {"4:2:2 into BGR", k422, 0, {R{kImage, 24, 16, 3, kBgr}}},
      {"4:2:2 into Y Cb Y Cr", k422, 0, {R{kImage, 24, 16, 2, RMX_COLOR_YCBCR}}},
      {"one scan per component into BGR", kOneScanEach, 0, {R{kImage, 40, 24, 3, kBgr}}},
      {"restart markers into BGR from a file", kRestart, 0, {R{kImageFile, 40, 24, 3, kBgr}}},
      {"Adobe CMYK into CMYK", kCmyk, 0, {R{kImage, 16, 16, 4, RMX_COLOR_CMYK}}},
      {"thumbnail", kThumbnail, 0, {R{RMX_MODE_READ_THUMBNAIL_BUFFER, 2, 2, 3, kBgr}}},
      {"thumbnail from a file, then the image", kThumbnail, 0,
       {R{RMX_MODE_READ_THUMBNAIL_FILE, 2, 2, 3, RMX_COLOR_RGB}, R{kImageFile, 16, 16, 3, kBgr}}},
      {"parameters from a file, then the image", k420, 0,
       {R{RMX_MODE_READ_PARAMS_FILE, 0, 0, 3, kBgr}, R{kImageFile, 40, 24, 3, kBgr}}},
      {"parameters from a file, then the abbreviated image", kThumbnail, 0,
       {R{RMX_MODE_READ_PARAMS_FILE, 0, 0, 3, kBgr}, R{RMX_MODE_READ_ABBREVIATED_FILE, 16, 16, 3, kBgr}}},
      {"parameters, a 1/8 preview, then the image, from a file", kNoise420, 0,
       {R{RMX_MODE_READ_PARAMS_FILE, 0, 0, 3, kBgr}, R{RMX_MODE_READ_EIGHTH_FILE, 8, 6, 3, kBgr},
        R{kImageFile, 64, 48, 3, kBgr}}},
      {"parameters of one scan per component", kOneScanEach, 0,
       {R{RMX_MODE_READ_PARAMS_BUFFER, 0, 0, 3, kBgr}}},
      {"interrupted to the end", k420, 0, {R{kImage, 40, 24, 3, kBgr, INTERRUPT::ToTheEnd}}},
      {"interrupted to the end, region fields as reported", kNoise420, 0,
       {R{kImage, 64, 48, 3, kBgr, INTERRUPT::ToTheEndAsReported}}},
      {"interrupted to the end from a file", kRestart, 0,
       {R{kImageFile, 40, 24, 4, RMX_COLOR_CMYK, INTERRUPT::ToTheEnd}}},
      {"interrupted, then parameters", k444, 0, {R{kImage, 24, 16, 3, kBgr, INTERRUPT::OnceThenParameters}}},
      {"truncated", kTruncated, RMX_STATUS_DATA_ERROR, {R{kImage, 40, 24, 3, kBgr}}},
      {"truncated file", kTruncated, RMX_STATUS_FILE_ERROR, {R{kImageFile, 40, 24, 3, kBgr}}},
      {"progressive", kProgressive, 0, {R{kImage, 16, 16, 1, RMX_COLOR_GRAY}}},
      {"progressive into BGR, interrupted to the end", kProgressive, 0,
       {R{kImage, 16, 16, 3, kBgr, INTERRUPT::ToTheEnd}}},
      {"parameters of a progressive image", kProgressive, 0, {R{RMX_MODE_READ_PARAMS_BUFFER, 0, 0, 1, RMX_COLOR_GRAY}}},
      {"tables, then two abbreviated images", kTablesOnly, 0,
       {R{RMX_MODE_READ_TABLES_BUFFER, 0, 0, 1, RMX_COLOR_GRAY},
        R{RMX_MODE_READ_ABBREVIATED_BUFFER, 16, 16, 1, RMX_COLOR_GRAY, INTERRUPT::None, kAbbreviated},
        R{RMX_MODE_READ_ABBREVIATED_FILE, 16, 16, 1, RMX_COLOR_GRAY, INTERRUPT::None, kAbbreviated}}},
      {"tables from a file, then an abbreviated image", kTablesOnly, 0,
       {R{RMX_MODE_READ_TABLES_FILE, 0, 0, 1, RMX_COLOR_GRAY},
        R{RMX_MODE_READ_ABBREVIATED_BUFFER, 16, 16, 1, RMX_COLOR_GRAY, INTERRUPT::None, kAbbreviated}}},
      {"garbage", kGarbage, RMX_STATUS_DATA_ERROR, {R{kImage, 16, 16, 3, kBgr}}},
      {"garbage from a file", kGarbage, RMX_STATUS_FILE_ERROR, {R{kImageFile, 16, 16, 3, kBgr}}},
      {"4:2:0 without SOI into BGR", kNoSoi, 0, {R{kImage, 40, 24, 3, kBgr}}},
      {"4:2:0 without SOI into BGR from a file", kNoSoi, 0, {R{kImageFile, 40, 24, 3, kBgr}}},
      {"1/2 of 4:2:0 noise", kNoise420, 0, {R{RMX_MODE_READ_HALF_BUFFER, 32, 24, 3, kBgr}}},
      {"1/4 of 4:2:2 noise from a file", kNoiseRestart, 0, {R{RMX_MODE_READ_QUARTER_FILE, 16, 12, 3, kBgr}}},
      {"1/8 of progressive noise", kNoiseProgressive, 0, {R{RMX_MODE_READ_EIGHTH_BUFFER, 5, 3, 3, kBgr}}},
      {"smoothed 4:2:0 noise", kNoise420, 0, {R{kImage, 64, 48, 3, kBgr, INTERRUPT::None, -1, {}, 1}}},
      {"progressive noise", kNoiseProgressive, 0, {R{kImage, 40, 24, 3, RMX_COLOR_RGB}}},
      {"a region of 4:2:0 noise", kNoise420, kRoi, {R{kImage, 24, 16, 3, kBgr, INTERRUPT::None, -1, {8, 8, 32, 24}}}},
      {"a region at the last column, narrower buffer", kNoise420, kRoi,
       {R{kImage, 8, 24, 3, kBgr, INTERRUPT::None, -1, {32, 8, 64, 32}}}},
      {"a region from a file", kNoise420, kRoi,
       {R{kImageFile, 20, 20, 3, kBgr, INTERRUPT::None, -1, {40, 20, 60, 40}}}},
      {"a region with restart markers from a file", kNoiseRestart, kRoi,
       {R{kImageFile, 30, 12, 3, kBgr, INTERRUPT::None, -1, {20, 30, 50, 42}}}},
      {"a region of 1/2", kNoise420, kRoi,
       {R{RMX_MODE_READ_HALF_BUFFER, 12, 12, 3, kBgr, INTERRUPT::None, -1, {10, 4, 22, 16}}}},
      {"a smoothed region", kNoise420, kRoi, {R{kImage, 24, 24, 3, kBgr, INTERRUPT::None, -1, {20, 10, 44, 34}, 1}}},
      {"a progressive region", kNoiseProgressive, kRoi,
       {R{kImage, 16, 16, 3, kBgr, INTERRUPT::None, -1, {16, 0, 32, 16}}}},
      {"a region interrupted to the end", kNoise420, kRoi,
       {R{kImage, 40, 24, 3, kBgr, INTERRUPT::ToTheEnd, -1, {8, 16, 48, 40}}}},
      {"a region interrupted to the end, region fields as reported", kNoise420, kRoi,
       {R{kImageFile, 40, 24, 3, kBgr, INTERRUPT::ToTheEndAsReported, -1, {8, 16, 48, 40}}}},
      {"two regions, then the image", kNoise420, 0,
       {R{kImage, 16, 16, 3, kBgr, INTERRUPT::None, -1, {48, 32, 64, 48}},
        R{kImage, 16, 16, 3, kBgr, INTERRUPT::None, -1, {0, 0, 16, 16}}, R{kImage, 64, 48, 3, kBgr}}},
      {"write 4:2:0 into memory", 0, 0,
       {W{RMX_MODE_WRITE_IMAGE_BUFFER, kColourImage, 3, RMX_COLOR_YCBCR, RMX_SUBSAMPLING_420}}},
      {"write 4:4:4 with restart markers into a file", 0, 0,
       {W{RMX_MODE_WRITE_IMAGE_FILE, kWideImage, 3, RMX_COLOR_YCBCR, RMX_SUBSAMPLING_NONE, 90, 3}}},
      {"write 4:2:2 at quality 30, stopped after every MCU", 0, 0,
       {W{RMX_MODE_WRITE_IMAGE_BUFFER, kWideImage, 3, RMX_COLOR_YCBCR, RMX_SUBSAMPLING_422, 30, 0, 0, true}}},
      {"write into a file, stopped after every MCU", 0, 0,
       {W{RMX_MODE_WRITE_IMAGE_FILE, kColourImage, 3, RMX_COLOR_YCBCR, RMX_SUBSAMPLING_420, 75, 2, 0, true}}},
      {"write grey", 0, 0, {W{RMX_MODE_WRITE_IMAGE_BUFFER, kGreyImage, 1, RMX_COLOR_GRAY, RMX_SUBSAMPLING_NONE}}},
      {"write grey from colour", 0, 0,
       {W{RMX_MODE_WRITE_IMAGE_BUFFER, kColourImage, 1, RMX_COLOR_GRAY, RMX_SUBSAMPLING_NONE, 60}}},
      {"write RGB without conversion", 0, 0,
       {W{RMX_MODE_WRITE_IMAGE_BUFFER, kColourImage, 3, RMX_COLOR_RGB, RMX_SUBSAMPLING_NONE}}},
      {"write CMYK", 0, 0, {W{RMX_MODE_WRITE_IMAGE_FILE, kCmykImage, 4, RMX_COLOR_YCCK, RMX_SUBSAMPLING_4204}}},
      {"write progressive", 0, 0,
       {W{RMX_MODE_WRITE_IMAGE_BUFFER, kWideImage, 3, RMX_COLOR_YCBCR, RMX_SUBSAMPLING_420, 80, 0, 1}}},
      {"write progressive into a file", 0, 0,
       {W{RMX_MODE_WRITE_IMAGE_FILE, kGreyImage, 1, RMX_COLOR_GRAY, RMX_SUBSAMPLING_NONE, 50, 0, 1}}},
      {"write into a buffer too small", 0, RMX_STATUS_OUTPUT_BUFFER_TOO_SMALL,
       {W{RMX_MODE_WRITE_IMAGE_BUFFER, kWideImage, 3, RMX_COLOR_YCBCR, RMX_SUBSAMPLING_420, 75, 0, 0, false, 900}}},
      {"write the tables, then an abbreviated image", 0, 0,
       {W{RMX_MODE_WRITE_TABLES_BUFFER, kColourImage, 3, RMX_COLOR_YCBCR, RMX_SUBSAMPLING_420, 40},
        W{RMX_MODE_WRITE_ABBREVIATED_BUFFER, kColourImage, 3, RMX_COLOR_YCBCR, RMX_SUBSAMPLING_420, 90}}},
      {"write the tables into a file, then an abbreviated image into a file", 0, 0,
       {W{RMX_MODE_WRITE_TABLES_FILE, kGreyImage, 1, RMX_COLOR_GRAY, RMX_SUBSAMPLING_NONE, 85},
        W{RMX_MODE_WRITE_ABBREVIATED_FILE, kGreyImage, 1, RMX_COLOR_GRAY, RMX_SUBSAMPLING_NONE, 85}}},
      {"write, read the image back, write again", kNoise420, 0,
       {W{RMX_MODE_WRITE_IMAGE_BUFFER, kGreyImage, 1, RMX_COLOR_GRAY, RMX_SUBSAMPLING_NONE},
        R{kImage, 64, 48, 3, kBgr},
        W{RMX_MODE_WRITE_IMAGE_BUFFER, kColourImage, 3, RMX_COLOR_YCBCR, RMX_SUBSAMPLING_NONE}}},
  };
}

// Operations refer to sources and images by index, so both lists must be complete and in the order
// of their enums.
rmxtest::WORKBENCH workbench() {
  rmxtest::WORKBENCH bench;
  bench.sources = sources();
  bench.images = images();
  return bench;
}

// The record lives for this one call, so no state can pass between reference runs.
OUTCOME fresh(const OPERATION& op, const rmxtest::WORKBENCH& bench) {
  rmxtest::RECORD r;
  return rmxtest::runOperation(r.cp, op, bench);
}

// expected[k] belongs to ops[k]; the tests rely on this shared index, so an operation may not be
// skipped here.
std::vector<OUTCOME> freshOutcomes(const std::vector<OPERATION>& ops, const rmxtest::WORKBENCH& bench) {
  std::vector<OUTCOME> expected;
  for (const OPERATION& op : ops) {
    expected.push_back(fresh(op, bench));
    // Comparing outcomes alone would also pass when an operation fails alike on a fresh and on a
    // reused record. This check pins the reference to the intended status. It needs at least one
    // status, so an operation must have a call.
    EXPECT_EQ(expected.back().statuses.back(), op.last_status) << op.name;
  }
  return expected;
}

// One file call is enough to make the whole operation count. The test rests on the numbering of
// the RMX_MODE values, where file modes are even and memory modes odd; a mode that breaks this
// pattern would be sorted wrongly. The generic lambda serves read and write calls alike, as both
// have a mode.
bool usesAFile(const OPERATION& op) {
  return std::any_of(op.calls.begin(), op.calls.end(), [](const rmxtest::CALL& c) {
    return std::visit([](const auto& call) { return call.mode % 2 == 0; }, c);
  });
}

}  // namespace

// Every operation after every other on one record (the second of each pair
// compared with the same operation on a fresh record).
TEST(ReusedRecord, EachOperationAfterEachOtherEqualsAFreshRecord) {
  const rmxtest::WORKBENCH bench = workbench();
  const std::vector<OPERATION> ops = operations();
  const std::vector<OUTCOME> expected = freshOutcomes(ops, bench);
  // The inner loop covers the whole list, so an operation also runs after itself.
  for (const OPERATION& first : ops) {
    for (size_t k = 0; k < ops.size(); ++k) {
      // A new record for each pair means that a difference can come only from the one operation
      // named as first.
      rmxtest::RECORD r;
      // The outcome is dropped, since freshOutcomes has already checked this operation's status
      // and the pair is about the second one.
      rmxtest::runOperation(r.cp, first, bench);
      const OUTCOME outcome = rmxtest::runOperation(r.cp, ops[k], bench);
      EXPECT_TRUE(outcome == expected[k]) << ops[k].name << " after " << first.name << ": "
                                          << rmxtest::describeDifference(outcome, expected[k]);
    }
  }
}

// Seeded random sequences of every operation, several hundred calls each, on
// one record.
TEST(ReusedRecord, RandomSequencesEqualFreshRecords) {
  const rmxtest::WORKBENCH bench = workbench();
  const std::vector<OPERATION> ops = operations();
  const std::vector<OUTCOME> expected = freshOutcomes(ops, bench);
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    // A fixed seed repeats the same order on each run with the same standard library, so a
    // reported seed and step can be reproduced.
    std::mt19937 random(seed);
    std::vector<size_t> order;
    // Three copies of each index are shuffled together, so an operation comes up exactly three
    // times in a sequence and may directly follow itself.
    for (int round = 0; round < 3; ++round) {
      for (size_t k = 0; k < ops.size(); ++k) order.push_back(k);
    }
    std::shuffle(order.begin(), order.end(), random);
    // Unlike the pair test, one record serves the whole sequence, so what calls leave behind can
    // build up over many steps. After a mismatch the loop goes on, and later failures may stem
    // from the first.
    rmxtest::RECORD r;
    size_t calls = 0;
    for (size_t step = 0; step < order.size(); ++step) {
      const size_t k = order[step];
      const OUTCOME outcome = rmxtest::runOperation(r.cp, ops[k], bench);
      // An operation can make several calls, so the statuses are counted rather than the steps.
      calls += outcome.statuses.size();
      EXPECT_TRUE(outcome == expected[k]) << "seed " << seed << " step " << step << ": " << ops[k].name
                                          << ": " << rmxtest::describeDifference(outcome, expected[k]);
    }
    // Keeps the sequences long: if the operation list shrank too far, the test would fail instead
    // of quietly covering less.
    EXPECT_GE(calls, 300u);
  }
}

// Calls that leave their file open (a parameters or thumbnail read stops at the
// first scan header): a memory call that follows takes the caller's buffer,
// never the open file, and closes it.
TEST(ReusedRecord, MemoryCallAfterAFileLeftOpenUsesTheCallersBuffer) {
  const rmxtest::WORKBENCH bench = workbench();
  const std::vector<OPERATION> ops = operations();
  // These form a list of their own because the last call of each must leave its file open. Most
  // file operations in operations() go on to read the image.
  const std::vector<OPERATION> leavingOpen = {
      {"parameters from a file", k420, 0, {R{RMX_MODE_READ_PARAMS_FILE, 0, 0, 3, RMX_COLOR_BGR}}},
      {"thumbnail from a file", kThumbnail, 0, {R{RMX_MODE_READ_THUMBNAIL_FILE, 2, 2, 3, RMX_COLOR_BGR}}},
      {"parameters of one scan per component from a file", kOneScanEach, 0,
       {R{RMX_MODE_READ_PARAMS_FILE, 0, 0, 3, RMX_COLOR_BGR}}},
  };
  for (const OPERATION& first : leavingOpen) {
    for (const OPERATION& op : ops) {
      // Operations with a file call are left out: they would open a file of their own, and the
      // checks below are about memory calls only.
      if (usesAFile(op)) continue;
      rmxtest::RECORD r;
      rmxtest::runOperation(r.cp, first, bench);
      // Without an open file the rest would prove nothing, so a null handle here ends the whole
      // test, not just this pair.
      ASSERT_NE(r.jp().stream.file_handle, nullptr) << first.name;
      const OUTCOME outcome = rmxtest::runOperation(r.cp, op, bench);
      // The reference is made on the spot for the operations that are not skipped. Their last
      // status is not checked here; the other two tests do that through freshOutcomes.
      const OUTCOME expected = fresh(op, bench);
      EXPECT_TRUE(outcome == expected) << op.name << " after " << first.name << ": "
                                       << rmxtest::describeDifference(outcome, expected);
      // Equal outcomes show that the open file did not affect the result, and the null handle
      // shows that the record no longer holds it. This applies to memory writes as well as reads.
      EXPECT_EQ(r.jp().stream.file_handle, nullptr) << op.name << " after " << first.name;
    }
  }
}
