// The entry step of rmxRead and rmxWrite: a call continues only what the
// previous call left for it (the same file after a parameters read, the same
// read or write after a stop, another region of the same image), and anything
// else runs as on a record just initialised. One case per way this went wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/fake_platform.h"
#include "support/jpeg_builder.h"
#include "support/noise_bytes.h"
#include "support/rmx_encode.h"
#include "support/rmx_record.h"

using rmxtest::RECORD;
using rmxtest::WRITE_REQUEST;
using rmxtest::WRITE_RESULT;

namespace {

// A JPEG stream in memory and in a file.
struct SOURCE {
  std::vector<uint8_t> jpeg;
  std::unique_ptr<TEMP_FILE> file;
  int32_t channels = 3;
  int32_t color = RMX_COLOR_YCBCR;
};

SOURCE makeSource(std::vector<uint8_t> jpeg, int32_t channels = 3, int32_t color = RMX_COLOR_YCBCR) {
  SOURCE s;
  s.jpeg = std::move(jpeg);
  s.file = std::make_unique<TEMP_FILE>("entry");
  s.file->write(s.jpeg.data(), s.jpeg.size());
  s.channels = channels;
  s.color = color;
  return s;
}

// A write of R,G,B noise pixels into memory: every MCU differs, so a misplaced
// one shows.
WRITE_REQUEST noiseWrite(int32_t width, int32_t height, int32_t subsampling, uint32_t seed) {
  WRITE_REQUEST w;
  w.pixels = rmxtest::noiseBytes(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, seed);
  w.pixel_width = width;
  w.pixel_height = height;
  w.jpeg_subsampling = subsampling;
  return w;
}

std::vector<uint8_t> noiseJpeg(int32_t width, int32_t height, int32_t subsampling, uint32_t seed) {
  const WRITE_RESULT result = rmxtest::writeJpeg(noiseWrite(width, height, subsampling, seed));
  EXPECT_EQ(result.status, 0);
  return result.jpeg;
}

struct READ_REQUEST {
  int32_t mode;
  const SOURCE* source;
  int32_t width = 0;  // the pixel buffer, B,G,R
  int32_t height = 0;
  std::array<int32_t, 4> region{};
  bool interrupt = false;
};

struct READ_RESULT {
  int32_t status = 0;
  std::vector<uint8_t> pixels;
  std::array<int32_t, 3> description{};  // jpeg_width, jpeg_height, jpeg_channels
  bool operator==(const READ_RESULT&) const = default;
};

// States the whole request on the record, then reads once.
READ_RESULT readOnce(RECORD& r, const READ_REQUEST& q) {
  READ_RESULT out;
  r.pixels(out.pixels, q.width, q.height, 3, RMX_COLOR_BGR);
  if (q.width == 0) r.cp.pixel_buffer = nullptr;
  r.cp.pixel_row_pad = 0;
  r.cp.use_jpeg_properties = 0;
  r.cp.jpeg_file_name = const_cast<char*>(q.source->file->path());
  r.cp.jpeg_buffer = const_cast<uint8_t*>(q.source->jpeg.data());
  r.cp.jpeg_buffer_size = static_cast<int32_t>(q.source->jpeg.size());
  r.cp.jpeg_channels = q.source->channels;
  r.cp.jpeg_color = q.source->color;
  r.cp.jpeg_width = r.cp.jpeg_height = -1;
  JPEG_PROPERTIES& jp = r.jp();
  jp.roi_left = q.region[0];
  jp.roi_top = q.region[1];
  jp.roi_right = q.region[2];
  jp.roi_bottom = q.region[3];
  jp.interrupt_after_mcu = q.interrupt ? 1 : 0;
  jp.smooth_upsampling = 0;
  out.status = rmxRead(&r.cp, q.mode);
  out.description = {r.cp.jpeg_width, r.cp.jpeg_height, r.cp.jpeg_channels};
  return out;
}

// `earlier` on one record, then `last`: `last` gives what it gives on a fresh record.
void expectAsFresh(const char* name, const std::vector<READ_REQUEST>& earlier, const READ_REQUEST& last) {
  RECORD fresh;
  const READ_RESULT expected = readOnce(fresh, last);
  RECORD reused;
  for (const READ_REQUEST& q : earlier) readOnce(reused, q);
  const READ_RESULT got = readOnce(reused, last);
  EXPECT_EQ(got.status, expected.status) << name;
  EXPECT_EQ(got.description, expected.description) << name;
  EXPECT_TRUE(got.pixels == expected.pixels) << name << ": other pixels";
}

struct FIXTURES {
  SOURCE a = makeSource(noiseJpeg(48, 40, RMX_SUBSAMPLING_420, 1));
  SOURCE b = makeSource(noiseJpeg(48, 40, RMX_SUBSAMPLING_420, 2));
  SOURCE small = makeSource(noiseJpeg(24, 16, RMX_SUBSAMPLING_NONE, 3));
  SOURCE thumbnail;
  FIXTURES() {
    jpegbuild::FLAT_IMAGE image;
    image.components = {{1, 2, 2, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}};
    image.levels = {-5, 12, 7};
    // JFIF 1.02 with a 2x2 thumbnail of R,G,B pixels.
    jpegbuild::BUILDER jfif;
    jfif.segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 2, 0, 0, 1, 0, 1, 2, 2, 255, 0, 0, 0, 255, 0, 0, 0, 255, 90, 90, 90});
    image.extra = jfif.data();
    thumbnail = makeSource(jpegbuild::flatImage(image));
  }
};

constexpr std::array<int32_t, 4> kWhole{};

}  // namespace

// A file left open by a parameters, thumbnail or reduced read serves only an
// image read of the same file that continues it.
TEST(CallEntry, AnOpenFileServesOnlyTheReadThatContinuesIt) {
  const FIXTURES f;
  const READ_REQUEST paramsA{RMX_MODE_READ_PARAMS_FILE, &f.a};
  const READ_REQUEST eighthA{RMX_MODE_READ_EIGHTH_FILE, &f.a, 6, 5};
  const READ_REQUEST halfA{RMX_MODE_READ_HALF_FILE, &f.a, 24, 20};
  const READ_REQUEST imageA{RMX_MODE_READ_IMAGE_FILE, &f.a, 48, 40};
  const READ_REQUEST imageB{RMX_MODE_READ_IMAGE_FILE, &f.b, 48, 40};
  const READ_REQUEST thumbnail{RMX_MODE_READ_THUMBNAIL_FILE, &f.thumbnail, 2, 2};
  expectAsFresh("parameters, a 1/8 preview, then the image", {paramsA, eighthA}, imageA);
  expectAsFresh("parameters of one file, then of another", {paramsA}, {RMX_MODE_READ_PARAMS_FILE, &f.small});
  expectAsFresh("parameters of one file, then the image of another", {paramsA}, imageB);
  expectAsFresh("a thumbnail, then the image of another file", {thumbnail}, imageA);
  expectAsFresh("a 1/2 read, then the image", {halfA}, imageA);
  expectAsFresh("parameters, then the image (continued)", {paramsA}, imageA);
  expectAsFresh("parameters, then a 1/8 read (continued)", {paramsA}, eighthA);
}

// Rows recorded for region reads belong to the image they were recorded in,
// whatever handle number or scan address a later read happens to get.
TEST(CallEntry, ARegionReadNeverSeeksToRowsOfAnotherRead) {
  const FIXTURES f;
  const std::array<int32_t, 4> region{16, 16, 40, 40};
  const READ_REQUEST regionA{RMX_MODE_READ_IMAGE_FILE, &f.a, 24, 24, region};
  const READ_REQUEST regionB{RMX_MODE_READ_IMAGE_FILE, &f.b, 24, 24, region};
  const READ_REQUEST imageA{RMX_MODE_READ_IMAGE_FILE, &f.a, 48, 40};
  expectAsFresh("region, whole image, region of another file", {regionA, imageA}, regionB);
  expectAsFresh("region, whole image, region of the same file", {regionA, imageA}, regionA);
  expectAsFresh("region of a file, then of a buffer", {regionA},
                {RMX_MODE_READ_IMAGE_BUFFER, &f.a, 24, 24, region});
}

// A stopped read continues only with the same request; a region or another
// read after it starts afresh.
TEST(CallEntry, AStoppedReadIsContinuedOnlyByTheSameRead) {
  const FIXTURES f;
  const READ_REQUEST stopped{RMX_MODE_READ_IMAGE_BUFFER, &f.a, 48, 40, kWhole, true};
  const READ_REQUEST region{RMX_MODE_READ_IMAGE_BUFFER, &f.a, 24, 24, {16, 16, 40, 40}};
  const READ_REQUEST image{RMX_MODE_READ_IMAGE_BUFFER, &f.a, 48, 40};
  expectAsFresh("stopped, then a region", {stopped}, region);
  expectAsFresh("stopped, a region, then the image", {stopped, region}, image);
  expectAsFresh("stopped, then the image from the file", {stopped}, {RMX_MODE_READ_IMAGE_FILE, &f.a, 48, 40});
  // The region fields as the stopped read asked (the whole image), other pixels.
  expectAsFresh("stopped, then the image into a narrower buffer", {stopped}, {RMX_MODE_READ_IMAGE_BUFFER, &f.a, 40, 40});
}

// A second region read whose buffer is narrower than its region, the region
// reaching the last MCU column: the position one past the row's end is the
// next row's start.
TEST(CallEntry, RepeatedNarrowRegionAtTheLastColumn) {
  const FIXTURES f;
  const READ_REQUEST narrow{RMX_MODE_READ_IMAGE_BUFFER, &f.a, 8, 24, {16, 8, 48, 40}};
  RECORD fresh;
  const READ_RESULT expected = readOnce(fresh, narrow);
  ASSERT_EQ(expected.status, RMX_STATUS_ROI_SUCCESS);
  RECORD r;
  for (int32_t round = 0; round < 3; ++round) {
    EXPECT_TRUE(readOnce(r, narrow) == expected) << "round " << round;
  }
}

// Resumed as the interrupted call left the region fields (its report), or with
// them set back to the request, a read runs to its end with the whole image.
TEST(CallEntry, AResumedReadMayLeaveTheRegionFieldsAsReported) {
  const FIXTURES f;
  RECORD whole;
  const READ_RESULT expected = readOnce(whole, {RMX_MODE_READ_IMAGE_BUFFER, &f.a, 48, 40});
  for (const bool leaveReport : {true, false}) {
    for (const std::array<int32_t, 4>& region : {kWhole, std::array<int32_t, 4>{8, 8, 40, 32}}) {
      RECORD fresh;
      const READ_RESULT regionOnly = readOnce(fresh, {RMX_MODE_READ_IMAGE_BUFFER, &f.a, 32, 24, region});
      RECORD r;
      const bool isWhole = region == kWhole;
      READ_RESULT first = readOnce(r, {RMX_MODE_READ_IMAGE_BUFFER, &f.a, isWhole ? 48 : 32, isWhole ? 40 : 24,
                                      region, true});
      std::vector<uint8_t>& pixels = first.pixels;
      int32_t status = first.status;
      int32_t calls = 1;
      while (status == RMX_STATUS_INTERRUPT_SUCCESS && calls < 100) {
        JPEG_PROPERTIES& jp = r.jp();
        if (!leaveReport) {
          jp.roi_left = region[0];
          jp.roi_top = region[1];
          jp.roi_right = region[2];
          jp.roi_bottom = region[3];
        }
        jp.interrupt_after_mcu = 1;
        status = rmxRead(&r.cp, RMX_MODE_READ_IMAGE_BUFFER);
        ++calls;
      }
      EXPECT_EQ(status, isWhole ? 0 : RMX_STATUS_ROI_SUCCESS) << leaveReport;
      EXPECT_TRUE(pixels == (isWhole ? expected.pixels : regionOnly.pixels)) << leaveReport;
      // One call per MCU (16 x 16 MCUs); a region read goes on past each row's end.
      EXPECT_EQ(calls, isWhole ? 3 * 3 : 3 * 2 - 1) << leaveReport;
    }
  }
}

// A stopped read goes on only as it was asked. An image read that hands back
// the region fields as the stop reported them, with anything else changed,
// would write another request's pixels, or read the reported MCU as a region
// and report a part of the image delivered: it is refused with -8, writes
// nothing and ends the stopped read, and the read after it starts afresh.
TEST(CallEntry, AStoppedReadWithAChangedRequestIsRefused) {
  const FIXTURES f;
  RECORD whole;
  const READ_RESULT expected = readOnce(whole, {RMX_MODE_READ_IMAGE_BUFFER, &f.a, 48, 40});
  ASSERT_EQ(expected.status, 0);
  // What the refused call may see: the record, the pixel storage (the request's
  // 48 x 40 B,G,R pixels at its start, 3 bytes to spare) and a copy of the JPEG.
  struct SCENE {
    CODEC_PROPERTIES& cp;
    std::vector<uint8_t>& storage;
    std::vector<uint8_t>& jpeg;
  };
  struct CHANGE {
    const char* name;
    void (*apply)(SCENE&);
    int32_t mode = RMX_MODE_READ_IMAGE_BUFFER;
  };
  const CHANGE changes[] = {
      {"the 1/2 mode", [](SCENE&) {}, RMX_MODE_READ_HALF_BUFFER},
      {"pixels moved by 3 bytes", [](SCENE& s) { s.cp.pixel_buffer = s.storage.data() + 3; }},
      {"a narrower row", [](SCENE& s) { s.cp.pixel_width = 40; }},
      {"a row pad", [](SCENE& s) { s.cp.pixel_row_pad = 1; s.cp.pixel_height = 39; }},
      {"bottom-up rows", [](SCENE& s) { s.cp.pixel_height = -40; }},
      {"other pixels", [](SCENE& s) { s.cp.pixel_color = RMX_COLOR_RGB; }},
      {"smoothed", [](SCENE& s) { s.cp.jpeg_properties.smooth_upsampling = 1; }},
      {"the JPEG bytes elsewhere", [](SCENE& s) { s.cp.jpeg_buffer = s.jpeg.data(); }},
  };
  for (const CHANGE& change : changes) {
    SCOPED_TRACE(change.name);
    RECORD r;
    std::vector<uint8_t> storage(48 * 40 * 3 + 3, 0xEE);
    std::vector<uint8_t> jpeg = f.a.jpeg;
    r.cp.jpeg_buffer = const_cast<uint8_t*>(f.a.jpeg.data());
    r.cp.jpeg_buffer_size = static_cast<int32_t>(f.a.jpeg.size());
    r.cp.pixel_buffer = storage.data();
    r.cp.pixel_width = 48;
    r.cp.pixel_height = 40;
    r.cp.pixel_channels = 3;
    r.cp.pixel_color = RMX_COLOR_BGR;
    JPEG_PROPERTIES& jp = r.jp();
    jp.interrupt_after_mcu = 1;
    ASSERT_EQ(rmxRead(&r.cp, RMX_MODE_READ_IMAGE_BUFFER), RMX_STATUS_INTERRUPT_SUCCESS);
    jp.interrupt_after_mcu = 1;
    ASSERT_EQ(rmxRead(&r.cp, RMX_MODE_READ_IMAGE_BUFFER), RMX_STATUS_INTERRUPT_SUCCESS);
    // roi_* stay as the second stop handed them back.
    jp.interrupt_after_mcu = 1;
    SCENE scene{r.cp, storage, jpeg};
    change.apply(scene);
    const std::vector<uint8_t> before = storage;
    EXPECT_EQ(rmxRead(&r.cp, change.mode), RMX_STATUS_INVALID_JPEG_PROPERTIES);
    EXPECT_TRUE(storage == before) << "nothing written";
    EXPECT_EQ(jp.current_scan, nullptr);
    // The stopped read is over: the same request again reads the whole image.
    EXPECT_TRUE(readOnce(r, {RMX_MODE_READ_IMAGE_BUFFER, &f.a, 48, 40}) == expected);
  }
}

// Whether a read goes on is decided by the bytes of its memory source, not only
// by the buffer's address and size. Another image of the same length placed in
// the buffer a region read used is read afresh, as on a fresh record: images
// that differ in their entropy-coded data only (coded alike, padded to one
// length), in a quantisation table only, and progressive ones, whose region
// reads output from the coefficients the first one decoded. A stopped read
// whose buffer now holds another image is refused.
TEST(CallEntry, AnotherImageOfTheSameLengthInTheBufferIsReadAfresh) {
  auto padded = [](std::vector<uint8_t> jpeg, size_t size) {
    jpeg.resize(size, 0);
    return jpeg;
  };
  auto progressive = [](uint32_t seed) {
    WRITE_REQUEST w = noiseWrite(48, 40, RMX_SUBSAMPLING_420, seed);
    w.progressive_scan_count = 1;
    const WRITE_RESULT result = rmxtest::writeJpeg(w);
    EXPECT_EQ(result.status, 0);
    return result.jpeg;
  };
  const std::vector<uint8_t> a = noiseJpeg(48, 40, RMX_SUBSAMPLING_420, 1);
  const std::vector<uint8_t> b = noiseJpeg(48, 40, RMX_SUBSAMPLING_420, 2);
  std::vector<uint8_t> otherTable = a;
  const uint8_t dqtMarker[2] = {0xFF, 0xDB};
  const auto dqt = std::search(otherTable.begin(), otherTable.end(), dqtMarker, dqtMarker + 2);
  ASSERT_NE(dqt, otherTable.end());
  dqt[5] = static_cast<uint8_t>(dqt[5] + 7);  // the first table's DC quantiser
  const std::vector<uint8_t> p = progressive(1);
  const std::vector<uint8_t> q = progressive(2);
  const size_t size = std::max(a.size(), b.size());
  const size_t progressiveSize = std::max(p.size(), q.size());
  struct PAIR {
    const char* name;
    std::vector<uint8_t> first;
    std::vector<uint8_t> second;
  };
  const PAIR pairs[] = {
      {"other entropy-coded data", padded(a, size), padded(b, size)},
      {"another quantisation table", a, otherTable},
      {"progressive", padded(p, progressiveSize), padded(q, progressiveSize)},
  };
  const std::array<int32_t, 4> region{16, 16, 40, 40};
  for (const PAIR& pair : pairs) {
    SCOPED_TRACE(pair.name);
    ASSERT_EQ(pair.first.size(), pair.second.size());
    ASSERT_NE(pair.first, pair.second);
    const SOURCE second = makeSource(pair.second);
    RECORD fresh;
    const READ_RESULT expected = readOnce(fresh, {RMX_MODE_READ_IMAGE_BUFFER, &second, 24, 24, region});
    ASSERT_EQ(expected.status, RMX_STATUS_ROI_SUCCESS);
    // One buffer, first the one image, then the other.
    SOURCE shared = makeSource(pair.first);
    const READ_REQUEST regionRead{RMX_MODE_READ_IMAGE_BUFFER, &shared, 24, 24, region};
    RECORD r;
    ASSERT_EQ(readOnce(r, regionRead).status, RMX_STATUS_ROI_SUCCESS);
    std::copy(pair.second.begin(), pair.second.end(), shared.jpeg.begin());
    EXPECT_TRUE(readOnce(r, regionRead) == expected) << "a region read";

    // A stopped read: its region fields as reported, its buffer now the other image.
    SOURCE stopped = makeSource(pair.first);
    RECORD s;
    ASSERT_EQ(readOnce(s, {RMX_MODE_READ_IMAGE_BUFFER, &stopped, 48, 40, kWhole, true}).status,
              RMX_STATUS_INTERRUPT_SUCCESS);
    std::copy(pair.second.begin(), pair.second.end(), stopped.jpeg.begin());
    s.jp().interrupt_after_mcu = 1;
    EXPECT_EQ(rmxRead(&s.cp, RMX_MODE_READ_IMAGE_BUFFER), RMX_STATUS_INVALID_JPEG_PROPERTIES) << "a stopped read";
    EXPECT_EQ(s.jp().current_scan, nullptr);
  }
}

// A tables read of a stream of tables alone returns 0 whatever the record did
// before; one that finds no table at all is refused.
TEST(CallEntry, TablesReadStatusDependsOnItsStreamAlone) {
  const FIXTURES f;
  jpegbuild::BUILDER tables;
  tables.soi().dqt(0).dhtStandard(0).eoi();
  jpegbuild::BUILDER empty;
  empty.soi().eoi();
  const SOURCE tablesOnly = makeSource(tables.data(), 1, RMX_COLOR_GRAY);
  const SOURCE nothing = makeSource(empty.data(), 1, RMX_COLOR_GRAY);
  const READ_REQUEST image{RMX_MODE_READ_IMAGE_BUFFER, &f.a, 48, 40};
  for (const int32_t mode : {RMX_MODE_READ_TABLES_BUFFER, RMX_MODE_READ_TABLES_FILE}) {
    RECORD fresh;
    EXPECT_EQ(readOnce(fresh, {mode, &tablesOnly}).status, 0);
    expectAsFresh("tables after an image", {image}, {mode, &tablesOnly});
    expectAsFresh("no tables after an image", {image}, {mode, &nothing});
    RECORD none;
    EXPECT_EQ(readOnce(none, {mode, &nothing}).status, RMX_STATUS_DATA_ERROR);
  }
}

// With use_jpeg_properties a bottom-up buffer is moved to its last row for the
// call only: a second call on the record writes the same rows.
TEST(CallEntry, CallerMaintainedBottomUpBufferIsMovedOncePerCall) {
  std::vector<uint8_t> jpeg = jpegbuild::greyImage(16, 16);
  RECORD r;
  std::vector<uint8_t> guarded(16 * 16 * 3, 0xEE);
  r.source(jpeg);
  r.pixels(guarded, 16, -16, 1, RMX_COLOR_GRAY);
  r.cp.jpeg_channels = 1;
  r.cp.jpeg_color = RMX_COLOR_GRAY;
  ASSERT_EQ(rmxRead(&r.cp, RMX_MODE_READ_IMAGE_BUFFER), 0);
  JPEG_PROPERTIES& jp = r.jp();
  std::fill(guarded.begin(), guarded.end(), 0xEE);
  r.cp.use_jpeg_properties = 1;
  jp.pixel_buffer = guarded.data() + 256;
  for (int32_t call = 0; call < 3; ++call) {
    jp.stream.cursor = jp.stream.buffer_start = jpeg.data();
    jp.stream.buffer_end = jpeg.data() + jpeg.size();
    jp.stream.bytes_left = jp.stream.buffer_capacity = static_cast<int32_t>(jpeg.size());
    ASSERT_EQ(rmxRead(&r.cp, RMX_MODE_READ_IMAGE_BUFFER), 0) << call;
    EXPECT_EQ(jp.pixel_buffer, guarded.data() + 256) << call;
    for (size_t i = 0; i < guarded.size(); ++i) {
      ASSERT_EQ(guarded[i], i >= 256 && i < 512 ? 128 : 0xEE) << "call " << call << " byte " << i;
    }
  }
}

// A colour write without colour conversion after a grey read puts its second
// and third components on table 1, as on a fresh record (not on the table the
// read's frame left); so does one after a write that put them on table 0.
TEST(CallEntry, AWriteTakesNoFrameFromEarlierCalls) {
  WRITE_REQUEST colour = noiseWrite(32, 16, RMX_SUBSAMPLING_NONE, 7);
  colour.jpeg_color = RMX_COLOR_RGB;
  const WRITE_RESULT expected = rmxtest::writeJpeg(colour);
  ASSERT_EQ(expected.status, 0);
  {
    RECORD r;
    std::vector<uint8_t> jpeg = jpegbuild::greyImage(16, 16);
    std::vector<uint8_t> pixels;
    r.source(jpeg);
    r.pixels(pixels, 16, 16, 1, RMX_COLOR_GRAY);
    r.cp.jpeg_channels = 1;
    r.cp.jpeg_color = RMX_COLOR_GRAY;
    ASSERT_EQ(rmxRead(&r.cp, RMX_MODE_READ_IMAGE_BUFFER), 0);
    rmxtest::WRITE_BUFFERS buffers;
    EXPECT_EQ(rmxtest::writeWith(&r.cp, colour, buffers).jpeg, expected.jpeg) << "after a grey read";
  }
  {
    RECORD r;
    WRITE_REQUEST chromaOnZero = colour;
    chromaOnZero.jpeg_subsampling = RMX_SUBSAMPLING_420;
    chromaOnZero.color_conversion = 0;
    rmxtest::WRITE_BUFFERS first;
    ASSERT_EQ(rmxtest::writeWith(&r.cp, chromaOnZero, first).status, 0);
    rmxtest::WRITE_BUFFERS buffers;
    EXPECT_EQ(rmxtest::writeWith(&r.cp, colour, buffers).jpeg, expected.jpeg) << "after a write";
  }
}

// A read hands on to a write the fields it writes back: the JPEG description,
// color_conversion, pixel_channels and pixel_color, and in the working record
// restart_interval, progressive_scan_count and the JFIF and Adobe fields (and
// resampling, which a write works out itself). A write that states only its
// target writes the read's pixels as they describe (what a fresh record writes
// when told the same); one whose caller sets every such field again gives a
// fresh record's bytes, and leaving any one of them out shows in the bytes.
TEST(CallEntry, AWriteAfterAReadTakesWhatTheReadHandsOnUnlessSetAgain) {
  // What a write reads of the working record besides the public fields.
  struct INNER {
    int32_t restart_interval;
    int32_t progressive_scan_count;
    uint16_t jfif_version;
    uint8_t jfif_density_units;
    uint16_t jfif_x_density;
    uint16_t jfif_y_density;
    uint16_t adobe_version;
    uint16_t adobe_flags0;
    uint16_t adobe_flags1;
  };
  auto stateInner = [](JPEG_PROPERTIES& jp, const INNER& v) {
    jp.restart_interval = v.restart_interval;
    jp.progressive_scan_count = v.progressive_scan_count;
    jp.jfif_version = v.jfif_version;
    jp.jfif_density_units = v.jfif_density_units;
    jp.jfif_x_density = v.jfif_x_density;
    jp.jfif_y_density = v.jfif_y_density;
    jp.adobe_version = v.adobe_version;
    jp.adobe_flags0 = v.adobe_flags0;
    jp.adobe_flags1 = v.adobe_flags1;
  };
  // A write's inner fields as a caller sets them for a plain stream, as rmxInit leaves them.
  constexpr INNER kPlain{0, 0, 0x0101, 0, 1, 1, 100, 0, 0};
  // The JPEG a read takes, written with `inner` set.
  auto source = [&](WRITE_REQUEST w, const INNER& inner) {
    w.restart_interval = inner.restart_interval;
    w.progressive_scan_count = inner.progressive_scan_count;
    RECORD r;
    stateInner(r.jp(), inner);
    rmxtest::WRITE_BUFFERS buffers;
    const WRITE_RESULT result = rmxtest::writeWith(&r.cp, w, buffers);
    EXPECT_EQ(result.status, 0);
    return result.jpeg;
  };
  auto pixelsOf = [](int32_t width, int32_t height, int32_t channels, int32_t color, uint32_t seed) {
    WRITE_REQUEST w;
    w.pixels = rmxtest::noiseBytes(static_cast<size_t>(width * height * channels), seed);
    w.pixel_width = width;
    w.pixel_height = height;
    w.pixel_channels = channels;
    w.pixel_color = color;
    return w;
  };
  // A field a write takes, copied from the record as the read left it.
  struct FIELD {
    const char* name;
    void (*carry)(CODEC_PROPERTIES& to, const CODEC_PROPERTIES& read);
  };
  struct GROUP {
    const char* name;
    WRITE_REQUEST written;  // the read's source, as written
    INNER inner;           // with these
    int32_t pixel_channels;  // read into
    int32_t pixel_color;
    WRITE_REQUEST next;  // the write after the read, every field stated
    std::vector<FIELD> fields;
  };

  WRITE_REQUEST restarts = pixelsOf(32, 16, 3, RMX_COLOR_RGB, 41);
  restarts.jpeg_subsampling = RMX_SUBSAMPLING_420;
  WRITE_REQUEST colour = pixelsOf(40, 24, 3, RMX_COLOR_BGR, 42);
  WRITE_REQUEST grey = pixelsOf(32, 16, 1, RMX_COLOR_GRAY, 43);
  grey.jpeg_channels = 1;
  grey.jpeg_color = RMX_COLOR_GRAY;
  WRITE_REQUEST colour420 = pixelsOf(40, 24, 3, RMX_COLOR_RGB, 44);
  colour420.jpeg_subsampling = RMX_SUBSAMPLING_420;
  WRITE_REQUEST ycck = pixelsOf(16, 16, 4, RMX_COLOR_CMYK, 45);
  ycck.jpeg_channels = 4;
  ycck.jpeg_color = RMX_COLOR_YCCK;
  ycck.color_conversion = 0;
  WRITE_REQUEST ycckNext = pixelsOf(16, 16, 4, RMX_COLOR_CMYK, 46);
  ycckNext.jpeg_channels = 4;
  ycckNext.jpeg_color = RMX_COLOR_YCCK;
  ycckNext.color_conversion = 0;
  const GROUP groups[] = {
      {"4:2:0 with restart markers, JFIF 1.02 at 300 dpi",
       restarts,
       {2, 0, 0x0102, 1, 300, 300, 100, 0, 0},
       3,
       RMX_COLOR_BGR,
       colour,
       {
           {"jpeg_width, jpeg_height",
            [](CODEC_PROPERTIES& to, const CODEC_PROPERTIES& read) {
              to.jpeg_width = read.jpeg_width;
              to.jpeg_height = read.jpeg_height;
            }},
           {"jpeg_subsampling",
            [](CODEC_PROPERTIES& to, const CODEC_PROPERTIES& read) { to.jpeg_subsampling = read.jpeg_subsampling; }},
           {"restart_interval",
            [](CODEC_PROPERTIES& to, const CODEC_PROPERTIES& read) {
              to.jpeg_properties.restart_interval = read.jpeg_properties.restart_interval;
            }},
           {"jfif_version",
            [](CODEC_PROPERTIES& to, const CODEC_PROPERTIES& read) {
              to.jpeg_properties.jfif_version = read.jpeg_properties.jfif_version;
            }},
           {"jfif_density_units",
            [](CODEC_PROPERTIES& to, const CODEC_PROPERTIES& read) {
              to.jpeg_properties.jfif_density_units = read.jpeg_properties.jfif_density_units;
            }},
           {"jfif_x_density, jfif_y_density",
            [](CODEC_PROPERTIES& to, const CODEC_PROPERTIES& read) {
              to.jpeg_properties.jfif_x_density = read.jpeg_properties.jfif_x_density;
              to.jpeg_properties.jfif_y_density = read.jpeg_properties.jfif_y_density;
            }},
       }},
      {"progressive grey",
       grey,
       {0, 1, 0x0101, 0, 1, 1, 100, 0, 0},
       1,
       RMX_COLOR_GRAY,
       colour420,
       {
           {"jpeg_channels, jpeg_color",
            [](CODEC_PROPERTIES& to, const CODEC_PROPERTIES& read) {
              to.jpeg_channels = read.jpeg_channels;
              to.jpeg_color = read.jpeg_color;
            }},
           // 0 after a grey read: the chroma goes on table 0.
           {"color_conversion",
            [](CODEC_PROPERTIES& to, const CODEC_PROPERTIES& read) { to.color_conversion = read.color_conversion; }},
           {"progressive_scan_count",
            [](CODEC_PROPERTIES& to, const CODEC_PROPERTIES& read) {
              to.jpeg_properties.progressive_scan_count = read.jpeg_properties.progressive_scan_count;
            }},
       }},
      {"Adobe YCCK",
       ycck,
       {0, 0, 0x0101, 0, 1, 1, 101, 0x8000, 1},
       4,
       RMX_COLOR_CMYK,
       ycckNext,
       {
           {"adobe_version",
            [](CODEC_PROPERTIES& to, const CODEC_PROPERTIES& read) {
              to.jpeg_properties.adobe_version = read.jpeg_properties.adobe_version;
            }},
           {"adobe_flags0, adobe_flags1",
            [](CODEC_PROPERTIES& to, const CODEC_PROPERTIES& read) {
              to.jpeg_properties.adobe_flags0 = read.jpeg_properties.adobe_flags0;
              to.jpeg_properties.adobe_flags1 = read.jpeg_properties.adobe_flags1;
            }},
       }},
  };

  for (const GROUP& g : groups) {
    SCOPED_TRACE(g.name);
    const std::vector<uint8_t> jpeg = source(g.written, g.inner);
    std::vector<uint8_t> pixels;
    // A whole read of the source, its description stated.
    auto readSource = [&](RECORD& r) {
      r.cp.jpeg_buffer = const_cast<uint8_t*>(jpeg.data());
      r.cp.jpeg_buffer_size = static_cast<int32_t>(jpeg.size());
      r.cp.jpeg_channels = g.written.jpeg_channels;
      r.cp.jpeg_color = g.written.jpeg_color;
      r.pixels(pixels, g.written.pixel_width, g.written.pixel_height, g.pixel_channels, g.pixel_color);
      ASSERT_EQ(rmxRead(&r.cp, RMX_MODE_READ_IMAGE_BUFFER), 0);
    };

    // Carried: the read's pixels written back, only the target stated.
    RECORD r;
    readSource(r);
    const JPEG_PROPERTIES& jp = r.jp();
    EXPECT_EQ(r.cp.jpeg_width, g.written.pixel_width);
    EXPECT_EQ(r.cp.jpeg_subsampling, g.written.jpeg_subsampling);
    EXPECT_EQ(jp.restart_interval, g.inner.restart_interval);
    EXPECT_EQ(jp.progressive_scan_count != 0, g.inner.progressive_scan_count != 0);
    if (g.written.jpeg_color == RMX_COLOR_YCCK) {
      EXPECT_EQ(r.cp.pixel_channels, 4);
      EXPECT_EQ(r.cp.pixel_color, RMX_COLOR_CMYK);
      EXPECT_EQ(jp.adobe_version, g.inner.adobe_version);
      EXPECT_EQ(jp.adobe_flags0, g.inner.adobe_flags0);
    } else {
      EXPECT_EQ(jp.jfif_version, g.inner.jfif_version);
      EXPECT_EQ(jp.jfif_x_density, g.inner.jfif_x_density);
    }
    WRITE_REQUEST told;
    told.pixels = pixels;
    told.pixel_width = r.cp.pixel_width;
    told.pixel_height = r.cp.pixel_height;
    told.pixel_channels = r.cp.pixel_channels;
    told.pixel_color = r.cp.pixel_color;
    told.jpeg_channels = r.cp.jpeg_channels;
    told.jpeg_color = r.cp.jpeg_color;
    told.jpeg_subsampling = r.cp.jpeg_subsampling;
    told.color_conversion = r.cp.color_conversion;
    const INNER toldInner{jp.restart_interval, jp.progressive_scan_count, jp.jfif_version, jp.jfif_density_units,
                    jp.jfif_x_density, jp.jfif_y_density, jp.adobe_version, jp.adobe_flags0, jp.adobe_flags1};
    EXPECT_EQ(source(told, toldInner), [&] {
      std::vector<uint8_t> out(1 << 16);
      r.cp.jpeg_buffer = out.data();
      r.cp.jpeg_buffer_size = static_cast<int32_t>(out.size());
      EXPECT_EQ(rmxWrite(&r.cp, RMX_MODE_WRITE_IMAGE_BUFFER), 0);
      out.resize(static_cast<size_t>(std::max(r.cp.jpeg_buffer_size, 0)));
      return out;
    }());

    // Set again: the next write states every field, or all but one.
    const std::vector<uint8_t> fresh = source(g.next, kPlain);
    for (size_t left = 0; left <= g.fields.size(); ++left) {
      const char* name = left < g.fields.size() ? g.fields[left].name : "none";
      RECORD again;
      readSource(again);
      const CODEC_PROPERTIES afterRead = again.cp;
      rmxtest::WRITE_BUFFERS buffers;
      rmxtest::describeWrite(&again.cp, g.next, buffers.storage, buffers.output, buffers.name);
      stateInner(again.jp(), kPlain);
      if (left < g.fields.size()) g.fields[left].carry(again.cp, afterRead);
      const int32_t status = rmxWrite(&again.cp, RMX_MODE_WRITE_IMAGE_BUFFER);
      const std::vector<uint8_t> written(buffers.output.begin(),
                                         buffers.output.begin() + std::max(again.cp.jpeg_buffer_size, 0));
      if (left == g.fields.size()) {
        EXPECT_EQ(status, 0) << "every field set again";
        EXPECT_EQ(written, fresh) << "every field set again";
      } else {
        EXPECT_NE(written, fresh) << name << " left as the read handed it on";
      }
    }
  }
}

// A stopped write resumed with another description is refused before anything
// is written, and ends the stopped write.
TEST(CallEntry, AStoppedWriteWithAChangedDescriptionIsRefused) {
  const WRITE_REQUEST w = noiseWrite(48, 32, RMX_SUBSAMPLING_420, 9);
  const WRITE_RESULT expected = rmxtest::writeJpeg(w);
  struct CHANGE {
    const char* name;
    void (*apply)(CODEC_PROPERTIES&);
  };
  const CHANGE changes[] = {
      {"subsampling", [](CODEC_PROPERTIES& cp) { cp.jpeg_subsampling = RMX_SUBSAMPLING_422; }},
      {"progressive", [](CODEC_PROPERTIES& cp) { cp.jpeg_properties.progressive_scan_count = 1; }},
      {"quality", [](CODEC_PROPERTIES& cp) { cp.jpeg_quality = 30; }},
      {"restart interval", [](CODEC_PROPERTIES& cp) { cp.jpeg_properties.restart_interval = 2; }},
  };
  for (const CHANGE& change : changes) {
    RECORD r;
    rmxtest::WRITE_BUFFERS buffers;
    rmxtest::describeWrite(&r.cp, w, buffers.storage, buffers.output, buffers.name);
    r.jp().interrupt_after_mcu = 1;
    ASSERT_EQ(rmxWrite(&r.cp, RMX_MODE_WRITE_IMAGE_BUFFER), RMX_STATUS_INTERRUPT_SUCCESS) << change.name;
    const std::vector<uint8_t> before = buffers.output;
    const int32_t size = r.cp.jpeg_buffer_size;
    change.apply(r.cp);
    EXPECT_EQ(rmxWrite(&r.cp, RMX_MODE_WRITE_IMAGE_BUFFER), RMX_STATUS_INVALID_JPEG_PROPERTIES) << change.name;
    EXPECT_EQ(buffers.output, before) << change.name;
    EXPECT_EQ(r.cp.jpeg_buffer_size, size) << change.name;
    EXPECT_EQ(r.jp().current_scan, nullptr) << change.name;
    // The stopped write is over: the next call writes a new stream.
    rmxtest::WRITE_BUFFERS again;
    EXPECT_EQ(rmxtest::writeWith(&r.cp, w, again).jpeg, expected.jpeg) << change.name;
  }
}

// A write its own checks refuse leaves an existing target file as it was.
TEST(CallEntry, ARefusedWriteLeavesTheTargetFileUntouched) {
  uint8_t zeroTable[64] = {};
  struct CASE {
    const char* name;
    void (*apply)(CODEC_PROPERTIES&, uint8_t*);
  };
  const CASE cases[] = {
      {"pixels smaller than the image", [](CODEC_PROPERTIES& cp, uint8_t*) { cp.jpeg_width = 33; }},
      {"a caller table holding 0",
       [](CODEC_PROPERTIES& cp, uint8_t* table) {
         JPEG_PROPERTIES& jp = cp.jpeg_properties;
         jp.use_caller_quant_tables = 1;
         jp.quant_table_count = 1;
         jp.quant_table_specs[0] = {0, table};
         cp.jpeg_quality = 0;
       }},
      {"progressive scans for a layout without a script",
       [](CODEC_PROPERTIES& cp, uint8_t*) {
         cp.pixel_color = cp.jpeg_color = RMX_COLOR_OTHER;
         cp.jpeg_channels = 1;
         cp.jpeg_subsampling = RMX_SUBSAMPLING_NONE;
         cp.jpeg_properties.progressive_scan_count = 1;
       }},
      {"a caller-maintained line step against the height",
       [](CODEC_PROPERTIES& cp, uint8_t*) {
         cp.use_jpeg_properties = 1;
         cp.jpeg_properties.pixel_line_step = -96;
       }},
      {"a caller-maintained line step shorter than a row",
       [](CODEC_PROPERTIES& cp, uint8_t*) {
         cp.use_jpeg_properties = 1;
         cp.jpeg_properties.pixel_line_step = 95;
       }},
      {"a caller-maintained record without pixels",
       [](CODEC_PROPERTIES& cp, uint8_t*) {
         cp.use_jpeg_properties = 1;
         cp.jpeg_properties.pixel_buffer = nullptr;
       }},
  };
  const std::vector<uint8_t> existing(1000, 0x42);
  for (const CASE& c : cases) {
    TEMP_FILE target("refused");
    target.write(existing.data(), existing.size());
    WRITE_REQUEST w = noiseWrite(32, 16, RMX_SUBSAMPLING_420, 5);
    w.mode = RMX_MODE_WRITE_IMAGE_FILE;
    w.file = target.path();
    RECORD r;
    rmxtest::WRITE_BUFFERS buffers;
    // A first write fills the working fields a caller-maintained record starts from.
    ASSERT_EQ(rmxtest::writeWith(&r.cp, w, buffers).status, 0) << c.name;
    target.write(existing.data(), existing.size());
    c.apply(r.cp, zeroTable);
    EXPECT_LT(rmxWrite(&r.cp, RMX_MODE_WRITE_IMAGE_FILE), 0) << c.name;
    EXPECT_EQ(rmxtest::readFileBytes(target.path()), existing) << c.name;
  }
}

// After a file write fails, the size handed back is what reached the file.
TEST(CallEntry, AFailedFileWriteReportsTheBytesOnDisk) {
  WRITE_REQUEST w = noiseWrite(96, 64, RMX_SUBSAMPLING_420, 11);
  w.quality = 95;
  for (const bool shortWrite : {false, true}) {
    for (int32_t failing = 1; failing <= 3; ++failing) {
      TEMP_FILE target("failing");
      w.mode = RMX_MODE_WRITE_IMAGE_FILE;
      w.file = target.path();
      FAKE_PLATFORM_FILES files;
      if (shortWrite) {
        files.faults().short_write = true;
      } else {
        files.faults().fail_write_from = failing;
      }
      RECORD r;
      rmxtest::WRITE_BUFFERS buffers;
      const WRITE_RESULT result = rmxtest::writeWith(&r.cp, w, buffers);
      EXPECT_EQ(result.status, RMX_STATUS_FILE_ERROR) << failing;
      EXPECT_EQ(static_cast<size_t>(result.reported_size), result.jpeg.size()) << "short " << shortWrite << " from "
                                                                               << failing;
      if (shortWrite) break;
    }
  }
}
