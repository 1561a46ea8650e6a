// One record reused by many reads behaves as a fresh record: whatever reads came
// before (files left open, failed or interrupted reads, other layouts, images
// coded otherwise), a read gives the statuses, pixels and public fields it gives
// on a record just initialised.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "support/jpeg_builder.h"
#include "support/reused_record.h"
#include "support/rmx_record.h"

using jpegbuild::Builder;
using jpegbuild::FlatImage;
using rmxtest::Interrupt;
using rmxtest::ReadCall;
using rmxtest::ReadOp;
using rmxtest::ReadOutcome;
using rmxtest::ReadSource;

namespace {

enum SourceIndex : size_t {
  kGrey, k420, k444, k422, kOneScanEach, kRestart, kCmyk, kThumbnail, kTruncated, kProgressive,
  kTablesOnly, kAbbreviated, kGarbage, kNoSoi,
};

std::vector<uint8_t> colourImage(uint16_t width, uint16_t height, uint8_t h, uint8_t v,
                                 std::vector<int32_t> levels) {
  FlatImage image;
  image.width = width;
  image.height = height;
  image.components = {{1, h, v, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}};
  image.levels = std::move(levels);
  return jpegbuild::flatImage(image);
}

std::vector<ReadSource> sources() {
  FlatImage grey;
  grey.width = 40;
  grey.height = 24;
  grey.levels = {30};

  FlatImage oneScanEach;
  oneScanEach.width = 40;
  oneScanEach.height = 24;
  oneScanEach.components = {{1, 2, 2, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}};
  oneScanEach.levels = {15, 30, -25};
  oneScanEach.one_scan_per_component = true;

  FlatImage restart = oneScanEach;
  restart.one_scan_per_component = false;
  restart.levels = {-40, 10, 20};
  restart.restart = 1;

  FlatImage cmyk;
  cmyk.components = {{1, 1, 1, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}, {4, 1, 1, 0}};
  cmyk.levels = {10, 20, 30, 40};
  // APP14 "Adobe", version 100, flags 0, 0, transform 0 (no colour transform).
  Builder adobe;
  adobe.segment(0xEE, {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 0});
  cmyk.extra = adobe.data();

  FlatImage thumbnail;
  thumbnail.components = {{1, 2, 2, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}};
  thumbnail.levels = {-5, 12, 7};
  // JFIF 1.02 with a 2x2 thumbnail of R,G,B pixels.
  Builder jfif;
  jfif.segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 2, 0, 0, 1, 0, 1, 2, 2,
                      255, 0, 0, 0, 255, 0, 0, 0, 255, 90, 90, 90});
  thumbnail.extra = jfif.data();

  std::vector<uint8_t> truncated = colourImage(40, 24, 2, 2, {20, -30, 40});
  truncated.resize(truncated.size() - 6);

  Builder progressive;
  // A DC scan (differences 96, 0, -40, 0 with the Annex K luminance codes), then
  // one AC scan of end-of-blocks.
  progressive.soi().dqt(0).dhtStandard(0).sof(0xC2, 8, 16, 16, {{1, 1, 1, 0}}).sos({{1, 0, 0}}, 0, 0, 0);
  progressive.entropyBits("11110 1100000  00  1110 010111  00");
  progressive.sos({{1, 0, 0}}, 1, 63, 0).entropyBits("1010 1010 1010 1010").eoi();

  Builder tables;
  tables.soi().dqt(0).dhtStandard(0).eoi();
  Builder abbreviated;
  abbreviated.soi().sof(0xC0, 8, 16, 16, {{1, 1, 1, 0}}).sos({{1, 0, 0}}).dcBlocks({96, 0, -40, 0}).eoi();

  constexpr int32_t kGreyColour = RMX_COLOR_GRAY;
  std::vector<ReadSource> list;
  auto add = [&](const char* name, std::vector<uint8_t> jpeg, int32_t channels = 3,
                 int32_t colour = RMX_COLOR_YCBCR) {
    ReadSource source;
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
  add("garbage", std::vector<uint8_t>(300, 0x5A));
  // The stream's first segment comes without SOI before it (the reader takes it
  // so): nothing an earlier image set, such as its restart interval, may apply.
  std::vector<uint8_t> noSoi = colourImage(40, 24, 2, 2, {35, -20, 10});
  noSoi.erase(noSoi.begin(), noSoi.begin() + 2);
  add("no SOI", noSoi);
  return rmxtest::makeReadSources(std::move(list));
}

std::vector<ReadOp> operations() {
  constexpr int32_t kImage = RMX_MODE_READ_IMAGE_BUFFER;
  constexpr int32_t kImageFile = RMX_MODE_READ_IMAGE_FILE;
  return {
      {"grey into grey", kGrey, 0, {{kImage, 40, 24, 1, RMX_COLOR_GRAY}}},
      {"grey into BGR from a file", kGrey, 0, {{kImageFile, 40, 24, 3, RMX_COLOR_BGR}}},
      {"grey into grey, bottom-up", kGrey, 0, {{kImage, 40, -24, 1, RMX_COLOR_GRAY}}},
      {"4:2:0 into BGR", k420, 0, {{kImage, 40, 24, 3, RMX_COLOR_BGR}}},
      {"4:2:0 into RGB from a file", k420, 0, {{kImageFile, 40, 24, 3, RMX_COLOR_RGB}}},
      {"4:2:0 into 4-byte pixels", k420, 0, {{kImage, 40, 24, 4, RMX_COLOR_CMYK}}},
      {"4:2:0 into BGR, bottom-up, narrower buffer", k420, 0, {{kImage, 33, -20, 3, RMX_COLOR_BGR}}},
      {"4:4:4 into BGR", k444, 0, {{kImage, 24, 16, 3, RMX_COLOR_BGR}}},
      {"4:2:2 into BGR", k422, 0, {{kImage, 24, 16, 3, RMX_COLOR_BGR}}},
      {"4:2:2 into Y Cb Y Cr", k422, 0, {{kImage, 24, 16, 2, RMX_COLOR_YCBCR}}},
      {"one scan per component into BGR", kOneScanEach, 0, {{kImage, 40, 24, 3, RMX_COLOR_BGR}}},
      {"restart markers into BGR from a file", kRestart, 0, {{kImageFile, 40, 24, 3, RMX_COLOR_BGR}}},
      {"Adobe CMYK into CMYK", kCmyk, 0, {{kImage, 16, 16, 4, RMX_COLOR_CMYK}}},
      {"thumbnail", kThumbnail, 0, {{RMX_MODE_READ_THUMBNAIL_BUFFER, 2, 2, 3, RMX_COLOR_BGR}}},
      {"thumbnail from a file, then the image", kThumbnail, 0,
       {{RMX_MODE_READ_THUMBNAIL_FILE, 2, 2, 3, RMX_COLOR_RGB}, {kImageFile, 16, 16, 3, RMX_COLOR_BGR}}},
      {"parameters from a file, then the image", k420, 0,
       {{RMX_MODE_READ_PARAMS_FILE, 0, 0, 3, RMX_COLOR_BGR}, {kImageFile, 40, 24, 3, RMX_COLOR_BGR}}},
      {"parameters from a file, then the abbreviated image", kThumbnail, 0,
       {{RMX_MODE_READ_PARAMS_FILE, 0, 0, 3, RMX_COLOR_BGR},
        {RMX_MODE_READ_ABBREVIATED_FILE, 16, 16, 3, RMX_COLOR_BGR}}},
      {"parameters of one scan per component", kOneScanEach, 0,
       {{RMX_MODE_READ_PARAMS_BUFFER, 0, 0, 3, RMX_COLOR_BGR}}},
      {"interrupted to the end", k420, 0, {{kImage, 40, 24, 3, RMX_COLOR_BGR, Interrupt::ToTheEnd}}},
      {"interrupted to the end from a file", kRestart, 0,
       {{kImageFile, 40, 24, 4, RMX_COLOR_CMYK, Interrupt::ToTheEnd}}},
      {"interrupted, then parameters", k444, 0,
       {{kImage, 24, 16, 3, RMX_COLOR_BGR, Interrupt::OnceThenParameters}}},
      {"truncated", kTruncated, RMX_STATUS_DATA_ERROR, {{kImage, 40, 24, 3, RMX_COLOR_BGR}}},
      {"truncated file", kTruncated, RMX_STATUS_FILE_ERROR, {{kImageFile, 40, 24, 3, RMX_COLOR_BGR}}},
      {"progressive", kProgressive, 0, {{kImage, 16, 16, 1, RMX_COLOR_GRAY}}},
      {"progressive into BGR, interrupted to the end", kProgressive, 0,
       {{kImage, 16, 16, 3, RMX_COLOR_BGR, Interrupt::ToTheEnd}}},
      {"parameters of a progressive image", kProgressive, 0,
       {{RMX_MODE_READ_PARAMS_BUFFER, 0, 0, 1, RMX_COLOR_GRAY}}},
      {"tables, then an abbreviated image", kTablesOnly, 0,
       {{RMX_MODE_READ_TABLES_BUFFER, 0, 0, 1, RMX_COLOR_GRAY},
        {RMX_MODE_READ_ABBREVIATED_BUFFER, 16, 16, 1, RMX_COLOR_GRAY, Interrupt::None, kAbbreviated}}},
      {"garbage", kGarbage, RMX_STATUS_DATA_ERROR, {{kImage, 16, 16, 3, RMX_COLOR_BGR}}},
      {"4:2:0 without SOI into BGR", kNoSoi, 0, {{kImage, 40, 24, 3, RMX_COLOR_BGR}}},
      {"4:2:0 without SOI into BGR from a file", kNoSoi, 0, {{kImageFile, 40, 24, 3, RMX_COLOR_BGR}}},
  };
}

ReadOutcome fresh(const ReadOp& op, const std::vector<ReadSource>& all) {
  rmxtest::Record r;
  return rmxtest::runReadOp(r.cp, op, all);
}

}  // namespace

// Every read after every other read on one record (the second of each pair
// compared with the same read on a fresh record).
TEST(ReusedRecord, EachReadAfterEachOtherReadEqualsAFreshRead) {
  const std::vector<ReadSource> all = sources();
  const std::vector<ReadOp> ops = operations();
  std::vector<ReadOutcome> expected;
  for (const ReadOp& op : ops) {
    expected.push_back(fresh(op, all));
    EXPECT_EQ(expected.back().statuses.back(), op.last_status) << op.name;
  }
  for (const ReadOp& first : ops) {
    for (size_t k = 0; k < ops.size(); ++k) {
      rmxtest::Record r;
      rmxtest::runReadOp(r.cp, first, all);
      const ReadOutcome outcome = rmxtest::runReadOp(r.cp, ops[k], all);
      EXPECT_TRUE(outcome == expected[k]) << ops[k].name << " after " << first.name << ": "
                                          << rmxtest::describeDifference(outcome, expected[k]);
    }
  }
}

// Long shuffled sequences on one record.
TEST(ReusedRecord, ShuffledSequencesEqualFreshReads) {
  const std::vector<ReadSource> all = sources();
  const std::vector<ReadOp> ops = operations();
  std::vector<ReadOutcome> expected;
  for (const ReadOp& op : ops) expected.push_back(fresh(op, all));
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    std::mt19937 random(seed);
    std::vector<size_t> order;
    for (int round = 0; round < 3; ++round) {
      for (size_t k = 0; k < ops.size(); ++k) order.push_back(k);
    }
    std::shuffle(order.begin(), order.end(), random);
    rmxtest::Record r;
    for (size_t step = 0; step < order.size(); ++step) {
      const size_t k = order[step];
      const ReadOutcome outcome = rmxtest::runReadOp(r.cp, ops[k], all);
      EXPECT_TRUE(outcome == expected[k]) << "seed " << seed << " step " << step << ": " << ops[k].name
                                          << ": " << rmxtest::describeDifference(outcome, expected[k]);
    }
  }
}

// Reads that leave their file open (a parameters or thumbnail read stops at the
// first scan header; an interrupted read keeps its scan): a memory read that
// follows takes the caller's buffer, never the open file.
TEST(ReusedRecord, MemoryReadAfterAFileLeftOpenReadsTheCallersBuffer) {
  const std::vector<ReadSource> all = sources();
  const std::vector<ReadOp> ops = operations();
  const std::vector<ReadOp> leavingOpen = {
      {"parameters from a file", k420, 0, {{RMX_MODE_READ_PARAMS_FILE, 0, 0, 3, RMX_COLOR_BGR}}},
      {"thumbnail from a file", kThumbnail, 0, {{RMX_MODE_READ_THUMBNAIL_FILE, 2, 2, 3, RMX_COLOR_BGR}}},
      {"parameters of one scan per component from a file", kOneScanEach, 0,
       {{RMX_MODE_READ_PARAMS_FILE, 0, 0, 3, RMX_COLOR_BGR}}},
  };
  for (const ReadOp& first : leavingOpen) {
    for (const ReadOp& op : ops) {
      if (std::any_of(op.calls.begin(), op.calls.end(), [](const ReadCall& c) { return c.mode % 2 == 0; })) {
        continue;  // a file read reuses the open file by design
      }
      rmxtest::Record r;
      rmxtest::runReadOp(r.cp, first, all);
      ASSERT_NE(r.jp().stream.file_handle, nullptr) << first.name;
      const ReadOutcome outcome = rmxtest::runReadOp(r.cp, op, all);
      const ReadOutcome expected = fresh(op, all);
      EXPECT_TRUE(outcome == expected) << op.name << " after " << first.name << ": "
                                       << rmxtest::describeDifference(outcome, expected);
      EXPECT_EQ(r.jp().stream.file_handle, nullptr) << op.name << " after " << first.name;
    }
  }
}
