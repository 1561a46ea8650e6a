// Progressive reads of hand-built streams (both builds): what the decoder
// makes of a small image, the scan scripts and frames it refuses, damaged and
// hostile streams, and images of different sizes read on one record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decoder/scan/progressive_buffer.h"
#include "platform/platform_heap.h"
#include "platform/platform_hooks.h"
#include "support/fake_platform.h"
#include "support/jpeg_builder.h"
#include "support/rmx_decode.h"
#include "support/rmx_encode.h"
#include "support/rmx_record.h"

using jpegbuild::BUILDER;
using rmxtest::RECORD;

namespace {

// Annex K luminance codes (the tables dhtStandard installs): DC category 0 is
// "00", category 1 "010" followed by the value bit; AC end of block "1010",
// run 0 size 1 "00" followed by the value bit.
const std::string kDcZero = "00";
const std::string kDcPlusOne = "0101";
const std::string kEob = "1010";
const std::string kAcPlusOne = "001";

std::string repeat(const std::string& s, int32_t n) {
  std::string out;
  for (int32_t i = 0; i < n; ++i) out += s;
  return out;
}

int32_t blocksOf(int32_t width, int32_t height) { return ((width + 7) / 8) * ((height + 7) / 8); }

// SOI, tables and a progressive frame of one grey component; every table
// entry 16, so a DC of 1 is a sample offset of 2.
BUILDER greyFrame(int32_t width, int32_t height) {
  BUILDER b;
  b.soi().dqt(0, 16).dhtStandard(0).sof(0xC2, 8, static_cast<uint16_t>(height),
                                       static_cast<uint16_t>(width), {{1, 1, 1, 0}});
  return b;
}

// A complete grey image: every DC 1; with `textured` every block also has
// coefficient 1 (the first horizontal frequency) at 1.
std::vector<uint8_t> greyImage(int32_t width, int32_t height, bool textured) {
  const int32_t n = blocksOf(width, height);
  BUILDER b = greyFrame(width, height);
  b.sos({{1, 0, 0}}, 0, 0, 0).entropyBits(kDcPlusOne + repeat(kDcZero, n - 1));
  b.sos({{1, 0, 0}}, 1, 63, 0).entropyBits(repeat(textured ? kAcPlusOne + kEob : kEob, n));
  return b.eoi().data();
}

struct READ {
  int32_t status = -100;
  int32_t calls = 0;
  std::vector<uint8_t> pixels;
};

// Reads a grey image of width x height on `r` (a fresh record when null).
READ readGrey(std::vector<uint8_t> jpeg, int32_t width, int32_t height, bool interrupt = false,
              RECORD* shared = nullptr) {
  RECORD local;
  RECORD& r = shared != nullptr ? *shared : local;
  READ out;
  r.source(jpeg);
  r.pixels(out.pixels, width, height, 1, RMX_COLOR_GRAY);
  r.cp.jpeg_channels = 1;
  r.cp.jpeg_color = RMX_COLOR_GRAY;
  do {
    r.jp().roi_left = r.jp().roi_top = r.jp().roi_right = r.jp().roi_bottom = 0;
    r.jp().interrupt_after_mcu = interrupt ? 1 : 0;
    out.status = rmxRead(&r.cp, RMX_MODE_READ_IMAGE_BUFFER);
    ++out.calls;
  } while (out.status == RMX_STATUS_INTERRUPT_SUCCESS && out.calls < 100000);
  return out;
}

bool allEqual(const std::vector<uint8_t>& pixels, uint8_t value) {
  for (uint8_t p : pixels) {
    if (p != value) return false;
  }
  return !pixels.empty();
}

}  // namespace

TEST(ProgressiveSource, SmallImageDecodesWholeAndInterrupted) {
  const READ once = readGrey(greyImage(24, 16, false), 24, 16);
  ASSERT_EQ(once.status, 0);
  EXPECT_TRUE(allEqual(once.pixels, 130));
  const READ textured = readGrey(greyImage(24, 16, true), 24, 16);
  ASSERT_EQ(textured.status, 0);
  EXPECT_FALSE(allEqual(textured.pixels, textured.pixels[0]));
  // One-component scans stop after each MCU row: two rows in each of two scans,
  // the end of a scan's last row going on to the next scan.
  const READ stepped = readGrey(greyImage(24, 16, true), 24, 16, true);
  ASSERT_EQ(stepped.status, 0);
  EXPECT_EQ(stepped.calls, 3);
  EXPECT_EQ(stepped.pixels, textured.pixels);
}

// A progressive scan needs only the tables it decodes with: a DC first scan its
// DC table, an AC scan its AC table. The other selector may name a table that is
// never defined, as in files whose first scan names an AC table defined later.
TEST(ProgressiveSource, ScansNeedOnlyTheTablesTheyDecodeWith) {
  const int32_t n = blocksOf(24, 16);
  BUILDER b = greyFrame(24, 16);
  b.sos({{1, 0, 3}}, 0, 0, 0).entropyBits(kDcPlusOne + repeat(kDcZero, n - 1));
  b.sos({{1, 3, 0}}, 1, 63, 0).entropyBits(repeat(kAcPlusOne + kEob, n));
  const READ read = readGrey(b.eoi().data(), 24, 16);
  ASSERT_EQ(read.status, 0);
  EXPECT_EQ(read.pixels, readGrey(greyImage(24, 16, true), 24, 16).pixels);
  // An AC scan whose AC table is missing is refused.
  BUILDER missing = greyFrame(24, 16);
  missing.sos({{1, 0, 0}}, 0, 0, 0).entropyBits(kDcPlusOne + repeat(kDcZero, n - 1));
  missing.sos({{1, 0, 3}}, 1, 63, 0).entropyBits(repeat(kAcPlusOne + kEob, n));
  EXPECT_EQ(readGrey(missing.eoi().data(), 24, 16).status, RMX_STATUS_NO_HUFFMAN_TABLE);
}

// A script that leaves coefficients uncoded, or a stream that ends early, still
// delivers what its scans gave.
TEST(ProgressiveSource, IncompleteImagesShowWhatTheyHold) {
  const int32_t n = blocksOf(24, 16);
  BUILDER dcOnly = greyFrame(24, 16);
  dcOnly.sos({{1, 0, 0}}, 0, 0, 0).entropyBits(kDcPlusOne + repeat(kDcZero, n - 1)).eoi();
  const READ read = readGrey(dcOnly.data(), 24, 16);
  ASSERT_EQ(read.status, 0);
  EXPECT_TRUE(allEqual(read.pixels, 130));

  // Cut at every byte: a status every time, and nothing outside the buffers
  // (the sanitised build checks that).
  const std::vector<uint8_t> whole = greyImage(40, 24, true);
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    const std::vector<uint8_t> part(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(cut));
    const READ r = readGrey(part, 40, 24);
    EXPECT_LE(r.status, 0) << cut;
  }
}

TEST(ProgressiveSource, RefusesScriptsAndFramesItCannotTake) {
  const int32_t n = blocksOf(16, 16);
  const std::string dc = kDcZero + repeat(kDcZero, n - 1);
  auto grey = [&](const std::vector<std::pair<std::vector<uint8_t>, std::string>>& scans) {
    BUILDER b = greyFrame(16, 16);
    for (const auto& scan : scans) {
      b.sos({{1, 0, 0}}, scan.first[0], scan.first[1], scan.first[2]).entropyBits(scan.second);
    }
    return b.eoi().data();
  };
  const std::string eobs = repeat(kEob, n);
  struct CASE {
    const char* name;
    std::vector<uint8_t> jpeg;
    int32_t expected;
    int32_t channels = 1;
    bool raw_planes = false;  // coefficients into planes: no pixel layout to refuse first
  };
  std::vector<CASE> cases = {
      {"DC scan over a band", grey({{{0, 5, 0}, dc}}), RMX_STATUS_DATA_ERROR},
      {"band ending before it starts", grey({{{0, 0, 0}, dc}, {{5, 2, 0}, eobs}}), RMX_STATUS_DATA_ERROR},
      {"band past coefficient 63", grey({{{0, 0, 0}, dc}, {{1, 64, 0}, eobs}}), RMX_STATUS_DATA_ERROR},
      {"Al 14", grey({{{0, 0, 14}, dc}}), RMX_STATUS_DATA_ERROR},
      {"refinement by two bits", grey({{{0, 0, 2}, dc}, {{0, 0, 0x20}, dc}}), RMX_STATUS_DATA_ERROR},
      {"refinement before the first pass", grey({{{0, 0, 0}, dc}, {{1, 63, 0x10}, eobs}}),
       RMX_STATUS_DATA_ERROR},
      {"DC first pass twice", grey({{{0, 0, 0}, dc}, {{0, 0, 0}, dc}}), RMX_STATUS_DATA_ERROR},
      {"band coded twice", grey({{{0, 0, 0}, dc}, {{1, 63, 0}, eobs}, {{3, 4, 0}, eobs}}),
       RMX_STATUS_DATA_ERROR},
      {"bits already refined", grey({{{0, 0, 1}, dc}, {{0, 0, 0x10}, dc}, {{0, 0, 0x10}, dc}}),
       RMX_STATUS_DATA_ERROR},
  };
  {
    // Thousands of tiny scans: the second that adds nothing ends the read.
    std::vector<std::pair<std::vector<uint8_t>, std::string>> scans = {{{0, 0, 0}, dc}};
    for (int32_t i = 0; i < 3000; ++i) scans.push_back({{1, 1, 0}, eobs});
    cases.push_back({"3000 scans of one band", grey(scans), RMX_STATUS_DATA_ERROR});
  }
  {
    BUILDER b = greyFrame(16, 16);
    b.sos({{1, 0, 0}}, 0, 0, 0).entropyBits(dc).sof(0xC2, 8, 16, 16, {{1, 1, 1, 0}}).eoi();
    cases.push_back({"second frame after a scan", b.data(), RMX_STATUS_MULTIPLY_FRAME});
  }
  const std::vector<jpegbuild::COMPONENT> three{{1, 1, 1, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}};
  {
    BUILDER b;
    b.soi().dqt(0, 16).dhtStandard(0).sof(0xC2, 8, 16, 16, three);
    b.sos({{1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, 0, 0, 0).entropyBits(repeat(kDcZero, 3 * n));
    b.sos({{1, 0, 0}, {2, 0, 0}}, 1, 63, 0).entropyBits(eobs).eoi();
    cases.push_back({"AC scan of two components", b.data(), RMX_STATUS_DATA_ERROR, 3});
  }
  {
    // 65535 x 65535 at 4:4:4 needs 24 GiB of coefficients.
    BUILDER b;
    b.soi().dqt(0, 16).dhtStandard(0).sof(0xC2, 8, 65535, 65535, three);
    b.sos({{1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, 0, 0, 0).entropyBits(dc).eoi();
    cases.push_back({"frame past the buffer's cap", b.data(), RMX_STATUS_MEMORY_ERROR, 3});
  }
  {
    BUILDER b;
    b.soi().dqt(0, 16).dhtStandard(0).sof(
        0xC2, 8, 16, 16, {{1, 1, 1, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}, {4, 1, 1, 0}, {5, 1, 1, 0}});
    b.sos({{1, 0, 0}}, 0, 0, 0).entropyBits(dc).eoi();
    cases.push_back({"five components", b.data(), RMX_STATUS_UNSUPPORTED_FRAME, 3, true});
  }
  for (const CASE& c : cases) {
    RECORD r;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> jpeg = c.jpeg;
    r.source(jpeg);
    r.pixels(pixels, 16, 16, c.channels, c.channels == 1 ? RMX_COLOR_GRAY : RMX_COLOR_BGR);
    if (c.channels == 1) {
      r.cp.jpeg_channels = 1;
      r.cp.jpeg_color = RMX_COLOR_GRAY;
    }
    std::vector<int16_t> plane(16 * 16 * 4);
    RAW_PLANES raw{RMX_PLANE_KIND_COEFFICIENTS, {plane.data(), plane.data(), plane.data(), plane.data()}};
    if (c.raw_planes) r.jp().raw_planes = &raw;
    EXPECT_EQ(rmxRead(&r.cp, RMX_MODE_READ_IMAGE_BUFFER), c.expected) << c.name;
  }
}

// A large frame whose scans hold almost no data costs no more than the data:
// each scan stops decoding at the marker that ends its data.
TEST(ProgressiveSource, LargeFrameFromATinyStream) {
  const int32_t width = 2048, height = 2048;
  BUILDER b = greyFrame(width, height);
  for (int32_t al = 13; al >= 0; --al) {
    b.sos({{1, 0, 0}}, 0, 0, static_cast<uint8_t>(al == 13 ? al : (((al + 1) << 4) | al)));
    b.entropyBits(al == 13 ? kDcPlusOne : "1");
  }
  b.sos({{1, 0, 0}}, 1, 63, 0).entropyBits(kEob);
  const READ r = readGrey(b.eoi().data(), width, height);
  EXPECT_EQ(r.status, 0);
}

// The buffer is zeroed for each image and replaced for a larger one: a flat
// image after a textured one stays flat, a larger image fits.
TEST(ProgressiveSource, ImagesOfDifferentSizesOnOneRecord) {
  RECORD r;
  const READ first = readGrey(greyImage(16, 16, true), 16, 16, false, &r);
  ASSERT_EQ(first.status, 0);
  ASSERT_FALSE(allEqual(first.pixels, 130));
  const IMAGE_COEF_BUFFER* buffer = r.jp().coefficient_buffer;
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->capacity_blocks, 4);

  const READ flat = readGrey(greyImage(16, 8, false), 16, 8, false, &r);
  ASSERT_EQ(flat.status, 0);
  EXPECT_TRUE(allEqual(flat.pixels, 130));
  EXPECT_EQ(r.jp().coefficient_buffer->capacity_blocks, 4);

  const READ large = readGrey(greyImage(40, 24, false), 40, 24, false, &r);
  ASSERT_EQ(large.status, 0);
  EXPECT_TRUE(allEqual(large.pixels, 130));
  EXPECT_EQ(r.jp().coefficient_buffer->capacity_blocks, 15);

  const READ again = readGrey(greyImage(16, 16, true), 16, 16, false, &r);
  ASSERT_EQ(again.status, 0);
  EXPECT_EQ(again.pixels, first.pixels);
}

// Three components, their DC in one interleaved scan (which clears each block it
// writes), then one AC scan each. A flat image after a textured one on the same
// record equals the flat image on a fresh record; so does one whose DC scan's
// data ends after the first MCU (the blocks it never decoded read as zero), and
// one whose last component never gets its AC scan.
TEST(ProgressiveSource, ColourImagesLeaveNothingBehindOnOneRecord) {
  constexpr int32_t kSize = 24;
  const int32_t n = blocksOf(kSize, kSize);
  const auto colourImage = [&](bool textured, bool shortDc, bool lastAc) {
    BUILDER b;
    b.soi().dqt(0, 16).dhtStandard(0).sof(0xC2, 8, kSize, kSize, {{1, 1, 1, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}});
    b.sos({{1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, 0, 0, 0);
    b.entropyBits(repeat(kDcPlusOne, 3) + (shortDc ? "" : repeat(kDcZero, 3 * (n - 1))));
    for (uint8_t id = 1; id <= (lastAc ? 3 : 2); ++id) {
      b.sos({{id, 0, 0}}, 1, 63, 0).entropyBits(repeat(textured ? kAcPlusOne + kEob : kEob, n));
    }
    return b.eoi().data();
  };
  const auto read = [&](std::vector<uint8_t> jpeg, RECORD& r) {
    READ out;
    r.source(jpeg);
    r.pixels(out.pixels, kSize, kSize, 3, RMX_COLOR_BGR);
    r.cp.jpeg_channels = 3;
    r.cp.jpeg_color = RMX_COLOR_YCBCR;
    out.status = rmxRead(&r.cp, RMX_MODE_READ_IMAGE_BUFFER);
    return out;
  };
  RECORD shared;
  const READ textured = read(colourImage(true, false, true), shared);
  ASSERT_EQ(textured.status, 0);
  ASSERT_FALSE(allEqual(textured.pixels, textured.pixels[0]));
  for (const bool shortDc : {false, true}) {
    for (const bool lastAc : {true, false}) {
      SCOPED_TRACE(::testing::Message() << "short DC " << shortDc << " last AC " << lastAc);
      const std::vector<uint8_t> jpeg = colourImage(false, shortDc, lastAc);
      RECORD fresh;
      const READ expected = read(jpeg, fresh);
      ASSERT_EQ(expected.status, 0);
      ASSERT_EQ(read(colourImage(true, false, true), shared).pixels, textured.pixels);
      const READ after = read(jpeg, shared);
      ASSERT_EQ(after.status, 0);
      EXPECT_EQ(after.pixels, expected.pixels);
      // Flat where the DC scan decoded nothing: those blocks are zero.
      if (!shortDc) {
        for (size_t i = 3; i < after.pixels.size(); ++i) ASSERT_EQ(after.pixels[i], after.pixels[i % 3]) << i;
      }
    }
  }
}

// An 8192 x 4096 image needs a coefficient buffer of all three pieces (two
// heap blocks and a mapping): read on a fresh record, and on one whose buffer a
// textured image of the same size left behind, a flat image is flat across
// every piece; the pieces go back with the record.
TEST(ProgressiveSource, ImagesWhoseBufferTakesEveryPiece) {
  constexpr int32_t kWidth = 8192;
  constexpr int32_t kHeight = 4096;
  const COEF_PIECE_PLAN plan = planCoefficientPieces(kWidth / 8, kHeight / 8, true);
  ASSERT_GT(plan.rows[1], 0);
  ASSERT_GT(plan.rows[2], 0);
  const std::vector<uint8_t> flat = greyImage(kWidth, kHeight, false);
  const std::vector<uint8_t> textured = greyImage(kWidth, kHeight, true);
  const int64_t live = platformLiveBlockCount();
  {
    const READ fresh = readGrey(flat, kWidth, kHeight);
    ASSERT_EQ(fresh.status, 0);
    EXPECT_TRUE(allEqual(fresh.pixels, 130));
    EXPECT_EQ(platformLiveBlockCount(), live);

    RECORD shared;
    const READ first = readGrey(textured, kWidth, kHeight, false, &shared);
    ASSERT_EQ(first.status, 0);
    ASSERT_FALSE(allEqual(first.pixels, first.pixels[0]));
    // Every block codes the same coefficients: each looks like the first, in
    // every piece.
    int64_t unlike = 0;
    for (size_t y = 0; y < kHeight; ++y) {
      for (size_t x = 0; x < kWidth; ++x) {
        unlike += first.pixels[y * kWidth + x] != first.pixels[(y % 8) * kWidth + x % 8];
      }
    }
    EXPECT_EQ(unlike, 0);
    const IMAGE_COEF_BUFFER* buffer = shared.jp().coefficient_buffer;
    const READ after = readGrey(flat, kWidth, kHeight, false, &shared);
    ASSERT_EQ(after.status, 0);
    EXPECT_EQ(shared.jp().coefficient_buffer, buffer);
    EXPECT_TRUE(allEqual(after.pixels, 130));
  }
  EXPECT_EQ(platformLiveBlockCount(), live);
}

// In memory the AC scans of a small image decode in runs of blocks to the end
// of the data; from a file its last 1024 bytes go block by block, as the window
// is refilled before each. Both must give the same pixels and outcome: for
// the image whole and interrupted after every MCU, cut short anywhere, and
// with damaged bytes in its scans (4:2:0 and 4:4:4, scans from 15 blocks up).
TEST(ProgressiveSource, SmallImagesDecodeFromMemoryAsFromAFile) {
  for (const int32_t subsampling : {RMX_SUBSAMPLING_420, RMX_SUBSAMPLING_NONE}) {
    rmxtest::WRITE_REQUEST request;
    request.pixel_width = 72;
    request.pixel_height = 40;
    request.pixels.resize(72 * 40 * 3);
    uint32_t noise = 7;
    for (size_t i = 0; i < request.pixels.size(); ++i) {
      noise = noise * 1664525u + 1013904223u;
      request.pixels[i] = static_cast<uint8_t>((i / 3 % 72) * 3 + (noise >> 26));
    }
    request.jpeg_subsampling = subsampling;
    request.progressive_scan_count = 1;
    const rmxtest::WRITE_RESULT written = rmxtest::writeJpeg(request);
    ASSERT_EQ(written.status, 0);
    const std::vector<uint8_t>& whole = written.jpeg;
    ASSERT_LT(whole.size(), 8000u);
    std::vector<std::vector<uint8_t>> variants = {whole};
    for (size_t cut = whole.size() / 3; cut < whole.size(); cut += whole.size() / 13) {
      variants.emplace_back(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(cut));
    }
    for (size_t at = whole.size() / 4; at + 2 < whole.size(); at += whole.size() / 17) {
      std::vector<uint8_t> damaged = whole;
      damaged[at] ^= 0x5A;
      damaged[at + 1] = 0xFF;
      variants.push_back(damaged);
    }
    for (size_t v = 0; v < variants.size(); ++v) {
      for (const bool interrupt : {false, true}) {
        rmxtest::DECODE_OPTIONS options;
        options.interrupt_every_mcu = interrupt;
        const rmxtest::DECODED memory = rmxtest::decode(variants[v], options);
        TEMP_FILE file("progressive_small");
        file.write(variants[v].data(), variants[v].size());
        options.file = file.path();
        const rmxtest::DECODED fromFile = rmxtest::decode(variants[v], options);
        // Data that ends early is -21 in memory, -23 from a file.
        const bool cutShort = memory.status == RMX_STATUS_DATA_ERROR && fromFile.status == RMX_STATUS_FILE_ERROR;
        EXPECT_TRUE(memory.status == fromFile.status || cutShort)
            << "variant " << v << " interrupt " << interrupt << ": " << memory.status << " " << fromFile.status;
        EXPECT_TRUE(memory.pixels == fromFile.pixels) << "variant " << v << " interrupt " << interrupt;
      }
    }
  }
}
