// Region reads of hand-built grey images (both builds): every region equals the
// crop of the whole image, a second read reaches its rows through the resume
// table, and the region's edge cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "decoder/scan/resume_table.h"
#include "support/jpeg_builder.h"
#include "support/rmx_record.h"

using jpegbuild::BUILDER;
using rmxtest::RECORD;

namespace {

constexpr int32_t kWidth = 45;   // 6 x 4 blocks, the last column and row partial
constexpr int32_t kHeight = 29;

std::string repeat(const std::string& s, int32_t n) {
  std::string out;
  for (int32_t i = 0; i < n; ++i) out += s;
  return out;
}

// Every block's DC one above the last (category 1 "010", bit 1; a table of 4
// makes each step a sample step of 0.5, so neighbouring blocks differ), and,
// with `restart`, a restart marker after every 5 blocks.
std::vector<uint8_t> sequentialGrey(bool restart) {
  BUILDER b;
  b.soi().dqt(0, 4).dhtStandard(0);
  if (restart) b.dri(5);
  b.sof(0xC0, 8, kHeight, kWidth, {{1, 1, 1, 0}}).sos({{1, 0, 0}});
  const int32_t blocks = 6 * 4;
  for (int32_t i = 0; i < blocks; i += restart ? 5 : blocks) {
    const int32_t n = std::min(restart ? 5 : blocks, blocks - i);
    // After a restart the predictor is 0 again: start each interval at the DC it had.
    std::string bits;
    if (i == 0 || !restart) {
      bits = repeat("0101" "1010", n);
    } else {
      // DC i in category c: the predictor jumps from 0 to i, then +1 per block.
      int32_t c = 0;
      while ((1 << c) <= i) ++c;
      const std::string dcCodes[] = {"00", "010", "011", "100", "101", "110"};
      std::string value;
      for (int32_t bit = c - 1; bit >= 0; --bit) value += ((i >> bit) & 1) ? '1' : '0';
      bits = dcCodes[c] + value + "1010" + repeat("0101" "1010", n - 1);
    }
    b.entropyBits(bits);
    if (restart && i + n < blocks) b.bytes({0xFF, static_cast<uint8_t>(0xD0 + (i / 5) % 8)});
  }
  return b.eoi().data();
}

// A progressive form of the same picture: every DC first, then every band empty.
std::vector<uint8_t> progressiveGrey() {
  BUILDER b;
  b.soi().dqt(0, 4).dhtStandard(0).sof(0xC2, 8, kHeight, kWidth, {{1, 1, 1, 0}});
  b.sos({{1, 0, 0}}, 0, 0, 0).entropyBits(repeat("0101", 24));
  b.sos({{1, 0, 0}}, 1, 63, 0).entropyBits(repeat("1010", 24));
  return b.eoi().data();
}

struct REGION {
  int32_t left, top, right, bottom;
};

// Reads `region` (all zero: the whole image) into a buffer of its size on `r`.
int32_t readRegion(RECORD& r, std::vector<uint8_t>& jpeg, const REGION& region,
                   std::vector<uint8_t>& pixels, bool interrupt = false) {
  const bool whole = region.left == 0 && region.top == 0 && region.right == 0 && region.bottom == 0;
  const int32_t width = whole ? kWidth : std::max(0, std::min(region.right, kWidth) - std::max(region.left, 0));
  const int32_t height = whole ? kHeight : std::max(0, std::min(region.bottom, kHeight) - std::max(region.top, 0));
  r.source(jpeg);
  r.pixels(pixels, std::max(width, 1), std::max(height, 1), 1, RMX_COLOR_GRAY, 0x11);
  r.cp.jpeg_channels = 1;
  r.cp.jpeg_color = RMX_COLOR_GRAY;
  int32_t status = 0;
  for (int32_t calls = 0; calls < 1000; ++calls) {
    r.jp().roi_left = region.left;
    r.jp().roi_top = region.top;
    r.jp().roi_right = region.right;
    r.jp().roi_bottom = region.bottom;
    r.jp().interrupt_after_mcu = interrupt ? 1 : 0;
    status = rmxRead(&r.cp, RMX_MODE_READ_IMAGE_BUFFER);
    if (status != RMX_STATUS_INTERRUPT_SUCCESS) break;
  }
  return status;
}

std::vector<uint8_t> crop(const std::vector<uint8_t>& whole, const REGION& region) {
  std::vector<uint8_t> out;
  for (int32_t y = std::max(region.top, 0); y < std::min(region.bottom, kHeight); ++y) {
    for (int32_t x = std::max(region.left, 0); x < std::min(region.right, kWidth); ++x) {
      out.push_back(whole[static_cast<size_t>(y * kWidth + x)]);
    }
  }
  return out;
}

// Reads `region` (inside the image) of a grey image into a buffer of its size.
int32_t readGreyRegion(RECORD& r, std::vector<uint8_t>& jpeg, const REGION& region, std::vector<uint8_t>& pixels) {
  r.source(jpeg);
  r.pixels(pixels, region.right - region.left, region.bottom - region.top, 1, RMX_COLOR_GRAY);
  r.cp.jpeg_channels = 1;
  r.cp.jpeg_color = RMX_COLOR_GRAY;
  r.jp().roi_left = region.left;
  r.jp().roi_top = region.top;
  r.jp().roi_right = region.right;
  r.jp().roi_bottom = region.bottom;
  return rmxRead(&r.cp, RMX_MODE_READ_IMAGE_BUFFER);
}

// `region` (inside the image) of a grey image `width` samples wide.
std::vector<uint8_t> cropOf(const std::vector<uint8_t>& whole, int32_t width, const REGION& region) {
  std::vector<uint8_t> out;
  for (int32_t y = region.top; y < region.bottom; ++y) {
    const auto row = whole.begin() + static_cast<ptrdiff_t>(y) * width;
    out.insert(out.end(), row + region.left, row + region.right);
  }
  return out;
}

}  // namespace

TEST(ResumeTable, RegionsEqualTheCropOfTheWholeImage) {
  const REGION regions[] = {{9, 9, 14, 13},   {5, 3, 20, 18},    {40, 24, 45, 29},
                            {0, 0, 45, 29},   {-7, -3, 12, 100}, {30, 0, 90, 9},
                            {16, 8, 17, 9},   {0, 20, 45, 29}};
  for (bool progressive : {false, true}) {
    for (bool restart : {false, true}) {
      if (progressive && restart) continue;
      std::vector<uint8_t> jpeg = progressive ? progressiveGrey() : sequentialGrey(restart);
      RECORD wholeRecord;
      std::vector<uint8_t> whole;
      ASSERT_EQ(readRegion(wholeRecord, jpeg, {0, 0, 0, 0}, whole), 0);
      ASSERT_NE(whole[0], whole[kWidth - 1]);
      // One record for every region, in turn, then the same regions interrupted.
      for (bool interrupt : {false, true}) {
        RECORD r;
        for (const REGION& region : regions) {
          SCOPED_TRACE(::testing::Message() << (progressive ? "progressive" : "sequential") << " restart "
                                            << restart << " interrupt " << interrupt << " region "
                                            << region.left << "," << region.top << "," << region.right
                                            << "," << region.bottom);
          std::vector<uint8_t> pixels;
          // A region that covers the image is a whole-image read.
          const bool all = region.left <= 0 && region.top <= 0 && region.right >= kWidth &&
                           region.bottom >= kHeight;
          ASSERT_EQ(readRegion(r, jpeg, region, pixels, interrupt), all ? 0 : RMX_STATUS_ROI_SUCCESS);
          EXPECT_EQ(pixels, crop(whole, region));
        }
      }
    }
  }
}

TEST(ResumeTable, ASecondReadSeeksToItsRows) {
  std::vector<uint8_t> jpeg = sequentialGrey(false);
  RECORD r;
  std::vector<uint8_t> pixels;
  const REGION last{40, 24, 45, 29};
  ASSERT_EQ(readRegion(r, jpeg, last, pixels), RMX_STATUS_ROI_SUCCESS);
  const int64_t first = roiDecodedMcuCount(&r.jp());
  EXPECT_EQ(first, 24);  // every MCU up to the region's last
  ASSERT_EQ(readRegion(r, jpeg, last, pixels), RMX_STATUS_ROI_SUCCESS);
  EXPECT_EQ(roiDecodedMcuCount(&r.jp()) - first, 1);  // only the region's MCU
  const int64_t second = roiDecodedMcuCount(&r.jp());
  ASSERT_EQ(readRegion(r, jpeg, {8, 8, 16, 16}, pixels), RMX_STATUS_ROI_SUCCESS);
  EXPECT_EQ(roiDecodedMcuCount(&r.jp()) - second, 1);  // straight to the region's MCU
}

TEST(ResumeTable, EmptyRegionsAndChangedRegionsOnResume) {
  std::vector<uint8_t> jpeg = sequentialGrey(false);
  {
    // Right and bottom edge 0 with a positive top: not the whole image, empty.
    RECORD r;
    std::vector<uint8_t> pixels;
    ASSERT_EQ(readRegion(r, jpeg, {0, 5, 0, 0}, pixels), RMX_STATUS_ROI_SUCCESS);
    EXPECT_EQ(roiDecodedMcuCount(&r.jp()), 0);
    EXPECT_EQ(pixels, std::vector<uint8_t>(1, 0x11));
    ASSERT_EQ(readRegion(r, jpeg, {50, 0, 60, 10}, pixels), RMX_STATUS_ROI_SUCCESS);
    EXPECT_EQ(pixels, std::vector<uint8_t>(10, 0x11));
  }
  {
    RECORD r;
    std::vector<uint8_t> pixels;
    r.source(jpeg);
    r.pixels(pixels, 30, 20, 1, RMX_COLOR_GRAY);
    r.jp().roi_left = 0;
    r.jp().roi_top = 0;
    r.jp().roi_right = 30;
    r.jp().roi_bottom = 20;
    r.jp().interrupt_after_mcu = 1;
    ASSERT_EQ(rmxRead(&r.cp, RMX_MODE_READ_IMAGE_BUFFER), RMX_STATUS_INTERRUPT_SUCCESS);
    // Another region is another request: the stopped read is dropped and the
    // region read as on a fresh record.
    const REGION other{8, 0, 30, 20};
    RECORD fresh;
    std::vector<uint8_t> expected;
    ASSERT_EQ(readRegion(fresh, jpeg, other, expected), RMX_STATUS_ROI_SUCCESS);
    EXPECT_EQ(readRegion(r, jpeg, other, pixels), RMX_STATUS_ROI_SUCCESS);
    EXPECT_EQ(pixels, expected);
  }
}

// An image of more MCUs than the table has entries (128 x 72 blocks): the
// entries lie every other MCU of a row. Each block's DC takes a bounded random
// walk, so any MCU out of place changes the pixels. Regions read twice on one
// record equal the crop of the whole read, and the second round decodes, beyond
// the region's own MCUs, at most one MCU left of each region row.
TEST(ResumeTable, EntriesAlongTheRowsOfAWideImage) {
  constexpr int32_t kColumns = 128;
  constexpr int32_t kRows = 72;
  BUILDER b;
  b.soi().dqt(0, 4).dhtStandard(0).sof(0xC0, 8, kRows * 8, kColumns * 8, {{1, 1, 1, 0}}).sos({{1, 0, 0}});
  std::string bits;
  uint32_t seed = 12345;
  int32_t dc = 0;
  for (int32_t i = 0; i < kColumns * kRows; ++i) {
    seed = seed * 1103515245u + 12345u;
    const bool up = dc <= 0 || (dc < 40 && ((seed >> 16) & 1) != 0);
    dc += up ? 1 : -1;
    bits += up ? "0101" : "0100";  // DC difference +1 or -1, then EOB
    bits += "1010";
  }
  std::vector<uint8_t> jpeg = b.entropyBits(bits).eoi().data();

  const REGION all{0, 0, kColumns * 8, kRows * 8};
  RECORD wholeRecord;
  std::vector<uint8_t> whole;
  ASSERT_EQ(readGreyRegion(wholeRecord, jpeg, all, whole), 0);

  const REGION regions[] = {{1000, 500, 1024, 520}, {8, 8, 24, 24}, {401, 300, 431, 317}, {520, 560, 544, 576}};
  RECORD r;
  for (int32_t round = 0; round < 2; ++round) {
    for (const REGION& region : regions) {
      SCOPED_TRACE(::testing::Message() << "round " << round << " region " << region.left << "," << region.top);
      std::vector<uint8_t> pixels;
      const int64_t before = roiDecodedMcuCount(&r.jp());
      ASSERT_EQ(readGreyRegion(r, jpeg, region, pixels), RMX_STATUS_ROI_SUCCESS);
      EXPECT_EQ(pixels, cropOf(whole, kColumns * 8, region));
      const int32_t columns = (region.right + 7) / 8 - region.left / 8;
      const int32_t rows = (region.bottom + 7) / 8 - region.top / 8;
      if (round == 1) {
        EXPECT_LE(roiDecodedMcuCount(&r.jp()) - before, (columns + 1) * rows);
      }
    }
  }
}

// The MCUs a region read passes for their bits alone go through the decoder in
// runs. A grey image of 512 x 64 blocks keeps four MCUs between the table's
// entries of a row; each block's DC takes a bounded random walk (restarted from
// zero after each restart marker), so an MCU decoded out of step changes the
// pixels. Each region, read first on a new record, equals the crop of the whole
// read and decodes every MCU up to its own last one and no other.
TEST(ResumeTable, PassedMcusDecodeAsTheWholeImage) {
  constexpr int32_t kColumns = 512;
  constexpr int32_t kRows = 64;
  for (const int32_t interval : {0, 13}) {
    SCOPED_TRACE(::testing::Message() << "restart interval " << interval);
    BUILDER b;
    b.soi().dqt(0, 4).dhtStandard(0);
    if (interval != 0) b.dri(static_cast<uint16_t>(interval));
    b.sof(0xC0, 8, kRows * 8, kColumns * 8, {{1, 1, 1, 0}}).sos({{1, 0, 0}});
    uint32_t seed = 777;
    int32_t dc = 0;
    std::vector<int32_t> differences;
    const int32_t blocks = kColumns * kRows;
    for (int32_t i = 0; i < blocks; ++i) {
      if (interval != 0 && i % interval == 0) dc = 0;
      seed = seed * 1103515245u + 12345u;
      const int32_t step = static_cast<int32_t>((seed >> 16) % 7) - 3;
      const int32_t next = std::min(60, std::max(-60, dc + step));
      differences.push_back(next - dc);
      dc = next;
      if (interval != 0 && ((i + 1) % interval == 0 || i + 1 == blocks)) {
        b.dcBlocks(differences);
        differences.clear();
        if (i + 1 < blocks) b.bytes({0xFF, static_cast<uint8_t>(0xD0 + (i / interval) % 8)});
      }
    }
    if (interval == 0) b.dcBlocks(differences);
    std::vector<uint8_t> jpeg = b.eoi().data();

    RECORD wholeRecord;
    std::vector<uint8_t> whole;
    ASSERT_EQ(readGreyRegion(wholeRecord, jpeg, {0, 0, kColumns * 8, kRows * 8}, whole), 0);
    const REGION regions[] = {{0, 0, 64, 64}, {4001, 300, 4090, 317}, {77, 503, 2100, 512}, {1234, 40, 1235, 41}};
    for (const REGION& region : regions) {
      SCOPED_TRACE(::testing::Message() << "region " << region.left << "," << region.top);
      RECORD r;
      std::vector<uint8_t> pixels;
      ASSERT_EQ(readGreyRegion(r, jpeg, region, pixels), RMX_STATUS_ROI_SUCCESS);
      EXPECT_EQ(pixels, cropOf(whole, kColumns * 8, region));
      const int64_t lastMcu = static_cast<int64_t>((region.bottom - 1) / 8) * kColumns + (region.right - 1) / 8;
      EXPECT_EQ(roiDecodedMcuCount(&r.jp()), lastMcu + 1);
    }
  }
}
