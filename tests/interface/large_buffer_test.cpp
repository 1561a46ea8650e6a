// Caller pixel buffers of 2 GiB and more, in both directions. The buffers are
// reserved address space (support/reserved_pages.h): only the pages a test
// fills or the library writes cost memory. Reads decode a frame that declares
// the buffer's full size over a little data (the read ends with "Data error"
// where the data does); writes code a small image out of a buffer declared
// large. Each result is compared with the same request on a compact buffer, so
// the rows that lie more than 2^31 bytes from the buffer's start (the first
// image rows of a bottom-up buffer, or every row after the first of a row step
// above 2^30) must land, or be read, where a compact buffer has them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "rmx.h"
#include "support/jpeg_builder.h"
#include "support/reserved_pages.h"
#include "support/rmx_encode.h"
#include "support/rmx_record.h"

namespace {

// 27000 x 27000 pixels of 3 bytes span 2,187,000,000 bytes, past 2^31.
constexpr int32_t kSide = 27000;
// A row step of more than 2^30 bytes: two rows apart is past 2^31.
constexpr int32_t kWideRowPad = 1 << 30;

// DC differences that give every block its own flat level (quantiser 1: a
// block's samples are 128 + DC / 8), the level of block i being
// 128 + (i % 9 - 4) * 5 within its component.
std::vector<int32_t> blockDifferences(int32_t blocks, int32_t components) {
  std::vector<int32_t> differences;
  std::vector<int32_t> previous(static_cast<size_t>(components), 0);
  for (int32_t i = 0; i < blocks; ++i) {
    const int32_t component = i % components;
    const int32_t dc = 40 * ((i / components) % 9 - 4);
    differences.push_back(dc - previous[static_cast<size_t>(component)]);
    previous[static_cast<size_t>(component)] = dc;
  }
  return differences;
}

// A baseline frame of width x height whose scan holds `blocks` blocks, with no
// EOI after them unless `complete`. Grey, or YCbCr sampled 2x2, 1x1, 1x1.
std::vector<uint8_t> frame(uint16_t width, uint16_t height, bool colour, int32_t blocks, bool complete) {
  jpegbuild::BUILDER b;
  b.soi().dqt(0, 1).dhtStandard(0);
  if (colour) {
    b.sof(0xC0, 8, height, width, {{1, 2, 2, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}});
    b.sos({{1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
    // Per MCU four luma blocks, then Cb and Cr: differences per component.
    std::vector<int32_t> luma = blockDifferences(blocks / 6 * 4, 1);
    std::vector<int32_t> chroma = blockDifferences(blocks / 6 * 2, 2);
    std::vector<int32_t> ordered;
    for (int32_t m = 0; m < blocks / 6; ++m) {
      for (int32_t k = 0; k < 4; ++k) ordered.push_back(luma[static_cast<size_t>(4 * m + k)]);
      for (int32_t k = 0; k < 2; ++k) ordered.push_back(chroma[static_cast<size_t>(2 * m + k)]);
    }
    b.dcBlocks(ordered);
  } else {
    b.sof(0xC0, 8, height, width, {{1, 1, 1, 0}});
    b.sos({{1, 0, 0}});
    b.dcBlocks(blockDifferences(blocks, 1));
  }
  if (complete) b.eoi();
  return b.data();
}

struct PIXEL_LAYOUT {
  const char* name;
  int32_t color;
  int32_t channels;
  bool colour_frame;
};
// Grey to three bytes, and the fast 4:2:0 routines to three and four bytes
// (CMYK pixels of a YCbCr frame: R, G, B, 255), which write straight into the
// caller's rows with its row step.
constexpr PIXEL_LAYOUT kReadLayouts[] = {
    {"grey to BGR", RMX_COLOR_BGR, 3, false},
    {"4:2:0 to BGR", RMX_COLOR_BGR, 3, true},
    {"4:2:0 to RGB and 255", RMX_COLOR_CMYK, 4, true},
};

// Reads `jpeg` (parameters, then the image) into `buffer`: width x |height|
// pixels, bottom-up for a negative height, rows `pad` bytes longer than the pixels.
int32_t readInto(std::vector<uint8_t>& jpeg, uint8_t* buffer, int32_t width, int32_t height, int32_t pad,
                 const PIXEL_LAYOUT& layout) {
  rmxtest::RECORD r;
  r.source(jpeg);
  const int32_t params = rmxRead(&r.cp, RMX_MODE_READ_PARAMS_BUFFER);
  if (params != RMX_STATUS_SUCCESS) return params;
  r.cp.pixel_buffer = buffer;
  r.cp.pixel_width = width;
  r.cp.pixel_height = height;
  r.cp.pixel_row_pad = pad;
  r.cp.pixel_channels = layout.channels;
  r.cp.pixel_color = layout.color;
  return rmxRead(&r.cp, RMX_MODE_READ_IMAGE_BUFFER);
}

// Image row y of a buffer of `rows` rows `step` bytes apart, bottom-up or not.
uint8_t* imageRow(uint8_t* buffer, int64_t step, int32_t rows, bool bottomUp, int32_t y) {
  return buffer + step * (bottomUp ? rows - 1 - y : y);
}

bool allZero(const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

TEST(LargeBuffer, ReadsIntoBuffersOfMoreThanTwoGigabytes) {
  constexpr int32_t kMcuRows = 16;  // the rows the data reaches: one MCU row of 4:2:0
  for (const PIXEL_LAYOUT& layout : kReadLayouts) {
    // Ten MCUs of data: 60 blocks of 4:2:0, 40 of grey.
    std::vector<uint8_t> jpeg = frame(kSide, kSide, layout.colour_frame, layout.colour_frame ? 60 : 40, false);
    const int64_t step = int64_t{kSide} * layout.channels;
    const size_t rowBytes = static_cast<size_t>(step);
    std::vector<uint8_t> compact(rowBytes * kMcuRows, 0);
    const int32_t expected = readInto(jpeg, compact.data(), kSide, kMcuRows, 0, layout);
    ASSERT_EQ(expected, RMX_STATUS_DATA_ERROR) << layout.name;
    if (!layout.colour_frame) {
      // Decoded blocks are flat: block i at 128 + (i % 9 - 4) * 5 in all three bytes.
      for (int32_t block = 0; block < 30; ++block) {
        ASSERT_EQ(compact[static_cast<size_t>(3 * 8 * block)], 128 + (block % 9 - 4) * 5) << block;
      }
    }
    rmxtest::RESERVED_PAGES memory(static_cast<size_t>(step) * kSide);
    ASSERT_NE(memory.data(), nullptr);
    for (const bool bottomUp : {false, true}) {
      SCOPED_TRACE(std::string(layout.name) + (bottomUp ? ", bottom-up" : ", top-down"));
      EXPECT_EQ(readInto(jpeg, memory.data(), kSide, bottomUp ? -kSide : kSide, 0, layout), expected);
      for (int32_t y = 0; y < kMcuRows; ++y) {
        ASSERT_EQ(std::memcmp(imageRow(memory.data(), step, kSide, bottomUp, y),
                              compact.data() + rowBytes * static_cast<size_t>(y), rowBytes),
                  0)
            << "image row " << y;
      }
      EXPECT_TRUE(allZero(imageRow(memory.data(), step, kSide, bottomUp, kMcuRows), rowBytes));
    }
  }
}

// Rows more than 2^30 bytes apart: the direct 4:2:0 routines step two rows at
// a time through the caller's rows.
TEST(LargeBuffer, ReadsRowsMoreThanTwoToTheThirtyBytesApart) {
  constexpr int32_t kWidth = 32;
  constexpr int32_t kRows = 16;
  std::vector<uint8_t> jpeg = frame(kWidth, kRows, true, 12, true);
  for (const PIXEL_LAYOUT& layout : kReadLayouts) {
    if (!layout.colour_frame) continue;
    const size_t rowBytes = static_cast<size_t>(kWidth * layout.channels);
    std::vector<uint8_t> compact(rowBytes * kRows, 0);
    ASSERT_EQ(readInto(jpeg, compact.data(), kWidth, kRows, 0, layout), RMX_STATUS_SUCCESS) << layout.name;
    const int64_t step = static_cast<int64_t>(rowBytes) + kWideRowPad;
    rmxtest::RESERVED_PAGES memory(static_cast<size_t>(step) * (kRows - 1) + rowBytes);
    ASSERT_NE(memory.data(), nullptr);
    for (const bool bottomUp : {false, true}) {
      SCOPED_TRACE(std::string(layout.name) + (bottomUp ? ", bottom-up" : ", top-down"));
      EXPECT_EQ(readInto(jpeg, memory.data(), kWidth, bottomUp ? -kRows : kRows, kWideRowPad, layout),
                RMX_STATUS_SUCCESS);
      for (int32_t y = 0; y < kRows; ++y) {
        ASSERT_EQ(std::memcmp(imageRow(memory.data(), step, kRows, bottomUp, y),
                              compact.data() + rowBytes * static_cast<size_t>(y), rowBytes),
                  0)
            << "image row " << y;
      }
    }
  }
}

// What a write reads: B,G,R, R,G,B,x or grey pixels of a small image.
struct WRITE_LAYOUT {
  const char* name;
  int32_t color;
  int32_t channels;
  int32_t jpeg_channels;
  int32_t jpeg_color;
  int32_t subsampling;
};
constexpr WRITE_LAYOUT kWriteLayouts[] = {
    {"BGR to 4:2:0", RMX_COLOR_BGR, 3, 3, RMX_COLOR_YCBCR, RMX_SUBSAMPLING_420},
    {"RGB and x to 4:2:0", RMX_COLOR_RGB, 4, 3, RMX_COLOR_YCBCR, RMX_SUBSAMPLING_420},
    {"grey", RMX_COLOR_GRAY, 1, 1, RMX_COLOR_GRAY, RMX_SUBSAMPLING_NONE},
};

rmxtest::WRITE_REQUEST smallWrite(const WRITE_LAYOUT& layout, int32_t width, int32_t height) {
  rmxtest::WRITE_REQUEST request;
  request.pixel_width = width;
  request.pixel_height = height;
  request.pixel_channels = layout.channels;
  request.pixel_color = layout.color;
  request.jpeg_channels = layout.jpeg_channels;
  request.jpeg_color = layout.jpeg_color;
  request.jpeg_subsampling = layout.subsampling;
  request.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(layout.channels));
  for (size_t i = 0; i < request.pixels.size(); ++i) request.pixels[i] = static_cast<uint8_t>(i * 37 + i / 97);
  return request;
}

// Writes the image of `request` out of `buffer`, a buffer of `pixelWidth` x
// |pixelHeight| pixels (bottom-up when negative) with `pad` bytes after each
// row, after copying the image into its top-left corner.
rmxtest::WRITE_RESULT writeFrom(const rmxtest::WRITE_REQUEST& request, uint8_t* buffer, int32_t pixelWidth,
                               int32_t pixelHeight, int32_t pad) {
  const bool bottomUp = pixelHeight < 0;
  const int32_t rows = bottomUp ? -pixelHeight : pixelHeight;
  const int64_t step = int64_t{pixelWidth} * request.pixel_channels + pad;
  const size_t rowBytes = static_cast<size_t>(request.pixel_width * request.pixel_channels);
  for (int32_t y = 0; y < request.pixel_height; ++y) {
    std::memcpy(imageRow(buffer, step, rows, bottomUp, y), request.pixels.data() + rowBytes * static_cast<size_t>(y),
                rowBytes);
  }
  rmxtest::WRITE_REQUEST described = request;
  described.pixels.clear();
  rmxtest::RECORD r;
  rmxtest::WRITE_BUFFERS buffers;
  rmxtest::describeWrite(&r.cp, described, buffers.storage, buffers.output, buffers.name);
  r.cp.pixel_buffer = buffer;
  r.cp.pixel_width = pixelWidth;
  r.cp.pixel_height = pixelHeight;
  r.cp.pixel_row_pad = pad;
  rmxtest::WRITE_RESULT result;
  result.status = rmxWrite(&r.cp, request.mode);
  if (result.status == RMX_STATUS_SUCCESS) {
    result.jpeg.assign(buffers.output.begin(), buffers.output.begin() + r.cp.jpeg_buffer_size);
  }
  return result;
}

TEST(LargeBuffer, WritesFromBuffersOfMoreThanTwoGigabytes) {
  for (const WRITE_LAYOUT& layout : kWriteLayouts) {
    const rmxtest::WRITE_REQUEST request = smallWrite(layout, 48, 32);
    const rmxtest::WRITE_RESULT compact = rmxtest::writeJpeg(request);
    ASSERT_EQ(compact.status, RMX_STATUS_SUCCESS) << layout.name;
    // A buffer of kSide x kSide pixels spans more than 2^31 bytes once it holds
    // three bytes a pixel; grey pixels get a row pad to the same span.
    const int32_t pad = layout.channels == 1 ? 2 * kSide : 0;
    const int64_t step = int64_t{kSide} * layout.channels + pad;
    ASSERT_GT(step * kSide, int64_t{1} << 31);
    rmxtest::RESERVED_PAGES memory(static_cast<size_t>(step) * kSide);
    ASSERT_NE(memory.data(), nullptr);
    for (const bool bottomUp : {false, true}) {
      SCOPED_TRACE(std::string(layout.name) + (bottomUp ? ", bottom-up" : ", top-down"));
      const rmxtest::WRITE_RESULT large = writeFrom(request, memory.data(), kSide, bottomUp ? -kSide : kSide, pad);
      EXPECT_EQ(large.status, RMX_STATUS_SUCCESS);
      EXPECT_EQ(large.jpeg, compact.jpeg);
    }
  }
}

TEST(LargeBuffer, WritesRowsMoreThanTwoToTheThirtyBytesApart) {
  for (const WRITE_LAYOUT& layout : kWriteLayouts) {
    const rmxtest::WRITE_REQUEST request = smallWrite(layout, 32, 16);
    const rmxtest::WRITE_RESULT compact = rmxtest::writeJpeg(request);
    ASSERT_EQ(compact.status, RMX_STATUS_SUCCESS) << layout.name;
    const int64_t step = int64_t{32} * layout.channels + kWideRowPad;
    rmxtest::RESERVED_PAGES memory(static_cast<size_t>(step) * 16);
    ASSERT_NE(memory.data(), nullptr);
    for (const bool bottomUp : {false, true}) {
      SCOPED_TRACE(std::string(layout.name) + (bottomUp ? ", bottom-up" : ", top-down"));
      const rmxtest::WRITE_RESULT wide = writeFrom(request, memory.data(), 32, bottomUp ? -16 : 16, kWideRowPad);
      EXPECT_EQ(wide.status, RMX_STATUS_SUCCESS);
      EXPECT_EQ(wide.jpeg, compact.jpeg);
    }
  }
}

}  // namespace
